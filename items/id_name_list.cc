/*
 * Collects one query's rows into vectors and copies them into nsMemory arrays only once the query
 * has run to its end. The three outputs are cleared first and filled together last, so each early
 * return leaves a count of 0 and null arrays.
 */
#include "items/id_name_list.h"

#include <vector>

#include "items/wryx_db_item_impl.h"
#include "platform/nsMemory.h"
#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/sql/statement.h"

namespace item_arrays {

nsresult ListIdsAndNames(Database* database, const std::string& sql, const int32_t* bound_id,
                         int32_t** ids, PRUnichar*** names, uint32_t* count) {
  *count = 0;
  *ids = nullptr;
  *names = nullptr;
  if (!database) return NS_ERROR_FAILURE;
  // Through the catalogue, so that a failure of the file is kept as the
  // store's.
  Statement statement(database->statements(), sql.c_str(), Statement::OnPrepareFailure::kQuiet);
  if (!statement.is_valid()) return NS_ERROR_FAILURE;
  std::vector<int32_t> found_ids;
  std::vector<std::string> found_names;
  if (bound_id && statement.BindInt(1, *bound_id) != sql_result::kOk) return NS_ERROR_FAILURE;
  while (statement.Step()) {
    found_ids.push_back(statement.ColumnInt(0));
    found_names.push_back(statement.ColumnText(1));
  }
  // Step returns false after the last row and on an error alike; done tells them apart, so a list
  // cut short is not returned.
  if (!statement.done()) return NS_ERROR_FAILURE;
  if (found_ids.empty()) return NS_OK;

  uint32_t id_count = 0;
  int32_t* id_block = nullptr;
  if (NS_FAILED(CopyIds(found_ids, &id_count, &id_block))) return NS_ERROR_OUT_OF_MEMORY;
  PRUnichar** name_array = NewTextArray(found_names);
  if (!name_array) {
    // The id block is not yet the caller's, so it is freed here.
    nsMemory::Free(id_block);
    return NS_ERROR_OUT_OF_MEMORY;
  }
  *ids = id_block;
  *names = name_array;
  *count = id_count;
  return NS_OK;
}

}  // namespace item_arrays

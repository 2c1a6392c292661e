#include "items/id_name_list.h"

#include <sqlite3.h>

#include <vector>

#include "items/wryx_db_item_impl.h"
#include "platform/nsMemory.h"

namespace item_arrays {

nsresult ListIdsAndNames(sqlite3* db, const std::string& sql, const int32_t* bound_id,
                         int32_t** ids, PRUnichar*** names, uint32_t* count) {
  *count = 0;
  *ids = nullptr;
  *names = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
    sqlite3_finalize(stmt);
    return NS_ERROR_FAILURE;
  }
  std::vector<int32_t> found_ids;
  std::vector<std::string> found_names;
  int rc = bound_id ? sqlite3_bind_int(stmt, 1, *bound_id) : SQLITE_OK;
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      found_ids.push_back(sqlite3_column_int(stmt, 0));
      const unsigned char* name = sqlite3_column_text(stmt, 1);
      found_names.emplace_back(name ? reinterpret_cast<const char*>(name) : "",
                               name ? static_cast<size_t>(sqlite3_column_bytes(stmt, 1)) : 0);
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return NS_ERROR_FAILURE;
  if (found_ids.empty()) return NS_OK;

  uint32_t id_count = 0;
  int32_t* id_block = nullptr;
  if (NS_FAILED(CopyIds(found_ids, &id_count, &id_block))) return NS_ERROR_OUT_OF_MEMORY;
  PRUnichar** name_array = NewTextArray(found_names);
  if (!name_array) {
    nsMemory::Free(id_block);
    return NS_ERROR_OUT_OF_MEMORY;
  }
  *ids = id_block;
  *names = name_array;
  *count = id_count;
  return NS_OK;
}

}  // namespace item_arrays

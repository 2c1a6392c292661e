// The pickers' lists of items by name: one query's rows handed to script as
// a counted array of local ids beside an array of UTF-16 names.
//
// User-interface thread, on that thread's account connection.
#ifndef ITEMS_ID_NAME_LIST_H_
#define ITEMS_ID_NAME_LIST_H_

#include <cstdint>
#include <string>

#include "platform/nsString.h"
#include "platform/nscore.h"

class Database;

namespace item_arrays {

// Runs |sql| on |database|'s account connection, binding |bound_id| to its
// one parameter when |bound_id| is not null, and hands the rows' first
// column (the local ids) and second (the names, NULL as an empty text) to
// script in row order: new nsMemory arrays, or count 0 and null arrays for
// no rows. NS_ERROR_FAILURE when |database| or its account connection is
// missing or the query cannot be prepared or run;
// NS_ERROR_OUT_OF_MEMORY, with nothing left allocated, when a copy fails.
// The outputs are 0 and null on every failure.
nsresult ListIdsAndNames(Database* database, const std::string& sql, const int32_t* bound_id,
                         int32_t** ids, PRUnichar*** names, uint32_t* count);

}  // namespace item_arrays

#endif  // ITEMS_ID_NAME_LIST_H_

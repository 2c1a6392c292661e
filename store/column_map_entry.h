// The grid-cell column map's records: the static row that describes a grid
// column, and the run-time entry that Statements builds from it.
//
// Statements owns the entries and their prepared statements; grids look
// entries up by column id and never own or change them. Used on the thread
// of the Statements that owns them.
#ifndef STORE_COLUMN_MAP_ENTRY_H_
#define STORE_COLUMN_MAP_ENTRY_H_

#include <cstdint>

struct sqlite3_stmt;

// One row of Statements::map_init_table; rows are listed in
// store/column_map_table.inc.
struct ColumnMapInitRow {
  const char16_t* column_id;  // the tree column's id
  const char* sql;            // the cell query
  int32_t level;              // item kind whose local id the query binds
  int32_t cell_type;          // how the first result column is displayed
  int32_t flags;              // column flags
  uint64_t field_mask;        // the item field the column shows, or 0
  const char16_t* default_text_key;  // bundle key for an empty cell, or null
};

// The run-time entry of one row. The column id is the key of the column map
// and the SQL stays in the static row.
struct ColumnMapEntry {
  sqlite3_stmt* statement;  // null until prepared
  int32_t level;
  int32_t cell_type;
  int32_t flags;
  uint64_t field_mask;
  const char16_t* default_text_key;
};

#endif  // STORE_COLUMN_MAP_ENTRY_H_

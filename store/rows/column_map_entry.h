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

// Column flags of a grid column.
enum ColumnFlag : int32_t {
  COLUMN_FLAG_ICON = 0x1,          // state icon: styled and explained by the row's state
  COLUMN_FLAG_VALIDATION = 0x2,    // the query gives the validity class 1 to 4
  COLUMN_FLAG_STATUS = 0x4,        // the query gives a status value
  COLUMN_FLAG_EDITABLE = 0x8,      // editable in the grid; other cells are "readonly"
  COLUMN_FLAG_STATISTIC = 0x10,    // second parameter is the statistics interval
  COLUMN_FLAG_COMMENT = 0x20,      // whether the item has a comment
  COLUMN_FLAG_QUIET_LOCAL = 0x40,  // a local change under a pending proposal is not marked
};

// How a cell shows the first column of its query.
enum CellDisplayType : int32_t {
  CELL_YES_NO = 0,
  CELL_ENUM = 1,
  CELL_ENUM_SHARED = 2,
  CELL_DATE = 3,
  CELL_MONEY = 4,
  CELL_MONEY_BLANK_ZERO = 5,
  CELL_MONEY_BID = 6,
  CELL_MONEY_CONTENT_BID = 7,
  CELL_COUNT = 8,
  CELL_DECIMAL = 9,
  CELL_PERCENT_HUNDREDTHS = 10,
  CELL_PERCENT_FRACTION = 11,
  CELL_NONE = 12,
  CELL_TEXT = 13,  // and every value above
};

// One row of Statements::map_init_table; rows are listed in
// store/column_map_table.inc.
struct ColumnMapInitRow {
  const char16_t* column_id;         // the tree column's id
  const char* sql;                   // the cell query
  int32_t level;                     // item kind whose local id the query binds
  int32_t cell_type;                 // how the first result column is displayed
  int32_t flags;                     // column flags
  uint64_t field_mask;               // the item field the column shows, or 0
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

// The SQL that code runs outside the numbered statement catalogue, as
// constants named by the catalogues store/sql/fixed_statements.inc (the
// statement machinery, grids, exports, host) and store/sql/upload_statements.inc
// (the post managers). Each is one inline definition for the whole program;
// SQL text lives in those catalogues and, for the columns of the item rows,
// in the kinds' column tables (store/items/item_columns.h). Any thread may read
// them.
#ifndef STORE_FIXED_STATEMENTS_H_
#define STORE_FIXED_STATEMENTS_H_

#define RYX_FIXED_SQL(name, text) inline constexpr char name[] = text;
#include "store/sql/fixed_statements.inc"
#include "store/sql/upload_statements.inc"
#undef RYX_FIXED_SQL

#endif  // STORE_FIXED_STATEMENTS_H_

// The column tables of the item kinds' rows and of the account rows
// (store/items/account_columns.h). A kind lists once the columns its row
// statements write and read (store/items/criterion_columns.h): each
// column's name, its declared type in the schema, its field bit, and how
// its value is bound from the item and read into it. From that one table
// come the insert, update and fill texts (made at compile time), the binds
// and the reads of the rows, and the kind's compared fields, so that a
// column added to the table reaches all of them at once. A reader returns
// the index after its last column, where a query's own trailing columns
// (a local id, say) are read.
//
// Failures: binds and reads report nothing; a bind that failed shows in the
// statement's step, a NULL reads as 0 or an empty text. Threads: any
// thread, on statements of a connection it owns.
//
// A text the item holds is bound in place, not copied (a download's writer
// would copy every text of a million rows once more): the caller steps the
// statement while the item stays as it is and clears the bindings after
// the step (Statement::Reset(true)).
#ifndef STORE_ITEM_COLUMNS_H_
#define STORE_ITEM_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "store/items/ryx_db_item.h"

struct sqlite3_stmt;

namespace item_columns {

// The values of one parameter or result column (store/items/item_columns.cc).
void BindInt(sqlite3_stmt* stmt, int index, int32_t value);
void BindInt64(sqlite3_stmt* stmt, int index, int64_t value);
void BindString(sqlite3_stmt* stmt, int index, const std::string& value);
// |value| read in place by the step that follows.
void BindStringInPlace(sqlite3_stmt* stmt, int index, const std::string& value);
int32_t ColumnInt(sqlite3_stmt* stmt, int index);
bool ColumnIsNull(sqlite3_stmt* stmt, int index);
int64_t ColumnInt64(sqlite3_stmt* stmt, int index);
std::string ColumnString(sqlite3_stmt* stmt, int index);

// A value as its column stores it: a flag as 0 or 1, an enumeration as
// its number, a text as UTF-8, an unsigned number as a 64-bit one (so that
// its high values stay positive).
template <class T>
void BindValue(sqlite3_stmt* stmt, int index, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    BindString(stmt, index, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    BindInt(stmt, index, value ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    BindInt(stmt, index, static_cast<int32_t>(value));
  } else if constexpr (sizeof(T) == sizeof(int64_t) || std::is_unsigned_v<T>) {
    BindInt64(stmt, index, static_cast<int64_t>(value));
  } else {
    BindInt(stmt, index, value);
  }
}

template <class T>
T ReadValue(sqlite3_stmt* stmt, int index) {
  if constexpr (std::is_same_v<T, std::string>) {
    return ColumnString(stmt, index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ColumnInt64(stmt, index) != 0;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(ColumnInt(stmt, index));
  } else if constexpr (sizeof(T) == sizeof(int64_t) || std::is_unsigned_v<T>) {
    return static_cast<T>(ColumnInt64(stmt, index));
  } else {
    return ColumnInt(stmt, index);
  }
}

}  // namespace item_columns

// Which of a kind's whole-row statements write a column.
enum class ColumnWrite : uint8_t {
  kInsertAndUpdate,
  kUpdateOnly,  // an insert leaves the schema's default
  kInsertOnly,  // an update leaves it to a statement of its own
  kNever,       // only read: it has a statement of its own
};

constexpr bool Writes(ColumnWrite write, bool update) {
  return write == ColumnWrite::kInsertAndUpdate ||
         (update ? write == ColumnWrite::kUpdateOnly : write == ColumnWrite::kInsertOnly);
}

// One column of a kind's rows.
template <class Item>
struct ItemColumn {
  using item_type = Item;

  const char* name;  // as the schema names it
  const char* type;  // its declared type: "integer", or "" where it has none
  // What a fill reads in place of the column (a value the store derives
  // from the row), or null for the column itself.
  const char* select;
  FieldMask bit;  // the field's bit, or 0 for a column without one
  ColumnWrite write;
  void (*bind)(sqlite3_stmt* stmt, int index, const Item& item);
  void (*read)(sqlite3_stmt* stmt, int index, Item* item);
  // Whether two items hold the same value, and the copy from one to the
  // other through the setter; the kinds use them for the columns with a
  // bit. Null for a custom column.
  bool (*same)(const Item& a, const Item& b);
  void (*copy)(const Item& from, Item* to);
};

// The column of the field that |Get| reads and |Set| writes, written and
// read; |bit| its field bit (0: none).
template <class Item, auto Get, auto Set>
constexpr ItemColumn<Item> FieldColumn(const char* name, const char* type, FieldMask bit = 0) {
  using Got = decltype((std::declval<const Item&>().*Get)());
  using T = std::decay_t<Got>;
  return {name,
          type,
          nullptr,
          bit,
          ColumnWrite::kInsertAndUpdate,
          [](sqlite3_stmt* stmt, int index, const Item& item) {
            // Only a text the item holds outlives the bind; a made one is
            // copied.
            if constexpr (std::is_same_v<T, std::string> && std::is_reference_v<Got>) {
              item_columns::BindStringInPlace(stmt, index, (item.*Get)());
            } else {
              item_columns::BindValue<T>(stmt, index, (item.*Get)());
            }
          },
          [](sqlite3_stmt* stmt, int index, Item* item) {
            (item->*Set)(item_columns::ReadValue<T>(stmt, index));
          },
          [](const Item& a, const Item& b) { return (a.*Get)() == (b.*Get)(); },
          [](const Item& from, Item* to) { (to->*Set)((from.*Get)()); }};
}

// A column that the rows' statements read but do not write (the comment,
// which has a statement of its own).
template <class Item, auto Get, auto Set>
constexpr ItemColumn<Item> ReadOnlyColumn(const char* name, const char* type) {
  ItemColumn<Item> column = FieldColumn<Item, Get, Set>(name, type);
  column.write = ColumnWrite::kNever;
  return column;
}

// A column that the update writes and the insert leaves to the schema's
// default.
template <class Item, auto Get, auto Set>
constexpr ItemColumn<Item> UpdateOnlyColumn(const char* name, const char* type, FieldMask bit) {
  ItemColumn<Item> column = FieldColumn<Item, Get, Set>(name, type, bit);
  column.write = ColumnWrite::kUpdateOnly;
  return column;
}

// A column that the insert writes and the update leaves to a statement of
// its own.
template <class Item, auto Get, auto Set>
constexpr ItemColumn<Item> InsertOnlyColumn(const char* name, const char* type) {
  ItemColumn<Item> column = FieldColumn<Item, Get, Set>(name, type);
  column.write = ColumnWrite::kInsertOnly;
  return column;
}

// A written column whose fill reads |select|, an expression over the row,
// in place of the column.
template <class Item, auto Get, auto Set>
constexpr ItemColumn<Item> DerivedReadColumn(const char* name, const char* type, FieldMask bit,
                                             const char* select) {
  ItemColumn<Item> column = FieldColumn<Item, Get, Set>(name, type, bit);
  column.select = select;
  return column;
}

// A written column with a bind and read of its own and no bit (a parent id
// that depends on the item's level).
template <class Item>
constexpr ItemColumn<Item> CustomColumn(const char* name, const char* type,
                                        void (*bind)(sqlite3_stmt*, int, const Item&),
                                        void (*read)(sqlite3_stmt*, int, Item*)) {
  return {name, type, nullptr, 0, ColumnWrite::kInsertAndUpdate, bind, read, nullptr, nullptr};
}

namespace item_columns {

// Binds the columns of |columns| that an insert (or, with |update|, an
// update) writes, from parameter |index| on; the index of the next
// parameter.
template <class Item, size_t N>
int BindColumns(const ItemColumn<Item> (&columns)[N], sqlite3_stmt* stmt, int index,
                const Item& item, bool update) {
  for (const ItemColumn<Item>& column : columns) {
    if (Writes(column.write, update)) column.bind(stmt, index++, item);
  }
  return index;
}

// Reads every column of |columns| from result column |index| on, in the
// table's order; the index of the next result column.
template <class Item, size_t N>
int ReadColumns(const ItemColumn<Item> (&columns)[N], sqlite3_stmt* stmt, int index, Item* item) {
  for (const ItemColumn<Item>& column : columns) column.read(stmt, index++, item);
  return index;
}

// The number of columns an insert (or, with |update|, an update) writes.
template <class Item, size_t N>
constexpr int WrittenCount(const ItemColumn<Item> (&columns)[N], bool update) {
  int count = 0;
  for (const ItemColumn<Item>& column : columns) count += Writes(column.write, update) ? 1 : 0;
  return count;
}

constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The result column of |name| in a fill of |columns|; -1 when absent.
template <class Item, size_t N>
constexpr int ReadIndex(const ItemColumn<Item> (&columns)[N], const char* name) {
  for (size_t i = 0; i < N; ++i) {
    if (SameName(columns[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The bits of the columns of |columns| that have one.
template <class Item, size_t N>
constexpr FieldMask ColumnBits(const ItemColumn<Item> (&columns)[N]) {
  FieldMask bits = 0;
  for (const ItemColumn<Item>& column : columns) bits |= column.bit;
  return bits;
}

// ---- The texts ------------------------------------------------------------

// The alias of a query that reads one table.
inline constexpr char kNoAlias[] = "";

// What a text begins with to run on the main file, or on the account file
// (store/items/statement_catalogue.inc); each writer below writes it first.
inline constexpr char kOnMainFile[] = "*";
inline constexpr char kOnAccountFile[] = "";

// A statement's text in an array of its own size, made at compile time.
template <size_t N>
struct SqlText {
  char text[N] = {};
  size_t length = 0;
  constexpr void Append(const char* part) {
    while (*part) text[length++] = *part++;
  }
  constexpr const char* c_str() const { return text; }
};

// Counts what a text would hold, to size its array.
struct SqlLength {
  size_t length = 0;
  constexpr void Append(const char* part) {
    while (*part++) ++length;
  }
};

// "insert into TABLE (a, b) values (?, ?);" over the written columns.
template <class Out, class Item, size_t N>
constexpr void WriteInsert(Out& out, const char* file, const char* table,
                           const ItemColumn<Item> (&columns)[N]) {
  out.Append(file);
  out.Append("insert into ");
  out.Append(table);
  out.Append(" (");
  const char* separator = "";
  for (const ItemColumn<Item>& column : columns) {
    if (!Writes(column.write, false)) continue;
    out.Append(separator);
    out.Append(column.name);
    separator = ", ";
  }
  out.Append(") values (");
  separator = "";
  for (const ItemColumn<Item>& column : columns) {
    if (!Writes(column.write, false)) continue;
    out.Append(separator);
    out.Append("?");
    separator = ", ";
  }
  out.Append(");");
}

// "update TABLE set a = ?, b = ? where localid = ?;" over the written
// columns.
template <class Out, class Item, size_t N>
constexpr void WriteUpdate(Out& out, const char* file, const char* table,
                           const ItemColumn<Item> (&columns)[N]) {
  out.Append(file);
  out.Append("update ");
  out.Append(table);
  out.Append(" set ");
  const char* separator = "";
  for (const ItemColumn<Item>& column : columns) {
    if (!Writes(column.write, true)) continue;
    out.Append(separator);
    out.Append(column.name);
    out.Append(" = ?");
    separator = ", ";
  }
  out.Append(" where localid = ?;");
}

// "select a, b" over every column, each prefixed "ALIAS." where |alias| is
// not empty (a column's select expression as it stands), then |rest| (the
// query's own trailing columns, its from and where).
template <class Out, class Item, size_t N>
constexpr void WriteSelect(Out& out, const char* file, const char* alias,
                           const ItemColumn<Item> (&columns)[N], const char* rest) {
  out.Append(file);
  out.Append("select ");
  const char* separator = "";
  for (const ItemColumn<Item>& column : columns) {
    out.Append(separator);
    separator = ", ";
    if (column.select) {
      out.Append(column.select);
      continue;
    }
    if (*alias) {
      out.Append(alias);
      out.Append(".");
    }
    out.Append(column.name);
  }
  out.Append(rest);
}

// Each text runs on the account file unless |kFile| is kOnMainFile.
template <const char* kTable, const auto& kColumns, const char* kFile = kOnAccountFile>
constexpr auto InsertSql() {
  constexpr size_t size = [] {
    SqlLength out;
    WriteInsert(out, kFile, kTable, kColumns);
    return out.length + 1;
  }();
  SqlText<size> text;
  WriteInsert(text, kFile, kTable, kColumns);
  return text;
}

template <const char* kTable, const auto& kColumns, const char* kFile = kOnAccountFile>
constexpr auto UpdateSql() {
  constexpr size_t size = [] {
    SqlLength out;
    WriteUpdate(out, kFile, kTable, kColumns);
    return out.length + 1;
  }();
  SqlText<size> text;
  WriteUpdate(text, kFile, kTable, kColumns);
  return text;
}

template <const char* kAlias, const auto& kColumns, const char* kRest,
          const char* kFile = kOnAccountFile>
constexpr auto SelectSql() {
  constexpr size_t size = [] {
    SqlLength out;
    WriteSelect(out, kFile, kAlias, kColumns, kRest);
    return out.length + 1;
  }();
  SqlText<size> text;
  WriteSelect(text, kFile, kAlias, kColumns, kRest);
  return text;
}

}  // namespace item_columns

#endif  // STORE_ITEM_COLUMNS_H_

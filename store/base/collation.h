// The case-insensitive collation "_UTF8_INSENSITIVE" that the schemas name.
//
// It must be registered on a connection before any table declared with it is
// written or sorted. Any thread may call these, on its own connections.
#ifndef STORE_COLLATION_H_
#define STORE_COLLATION_H_

struct sqlite3;

// The collation's name as the schemas spell it.
extern const char kInsensitiveCollationName[];

// Compares two UTF-8 texts case-insensitively: ASCII byte by byte with
// 'A'-'Z' folded; as soon as a non-ASCII byte is met before a difference,
// the whole texts unit by unit as UTF-16, each unit in its simple lower
// case. A byte that is no valid UTF-8 compares by its value, after every
// unit. Returns <0, 0 or >0.
int CollateInsensitive(void* unused, int length1, const void* text1, int length2,
                       const void* text2);

// Registers the collation for UTF-8 text on |db|. Returns SQLite's result;
// SQLITE_MISUSE for a null connection.
int RegisterInsensitiveCollation(sqlite3* db);

#endif  // STORE_COLLATION_H_

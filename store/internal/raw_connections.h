// The SQLite connections under a store, for the store's own sources: the
// rest of the program reaches the files through Statement, the Statements
// catalogue and Database, whose steps keep a failure of the file as the
// store's. Only store/ includes this folder (the layer check refuses it
// elsewhere); tests and benchmarks that build fixtures in SQL take these
// through store/test_support/raw_connections.h.
//
// Each returns the connection as the store holds it now: null while the
// file is not open (no account file attached, a main file that could not
// be opened). The thread of the store.
#ifndef STORE_INTERNAL_RAW_CONNECTIONS_H_
#define STORE_INTERNAL_RAW_CONNECTIONS_H_

#include "store/database.h"
#include "store/items/statements.h"
#include "store/sql/internal/registry_connections.h"

struct sqlite3;

class RawConnections {
 public:
  static sqlite3* Account(const Database& db) { return db.account_db_; }
  static sqlite3* Main(const Database& db) { return db.main_db_; }
  static sqlite3* Account(const Statements& statements) {
    return RegistryConnections::Account(statements);
  }
  static sqlite3* Main(const Statements& statements) {
    return RegistryConnections::Main(statements);
  }
};

#endif  // STORE_INTERNAL_RAW_CONNECTIONS_H_

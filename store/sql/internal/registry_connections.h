// The SQLite connections under a statement registry, for the store's own
// sources below its top (the catalogue's row operations, the main file's
// transaction scope); the top's RawConnections hands the same to the rest
// of the store. Only store/ includes this folder.
//
// Each returns the connection as the registry holds it now: null while the
// file is not open. The thread of the registry.
#ifndef STORE_SQL_INTERNAL_REGISTRY_CONNECTIONS_H_
#define STORE_SQL_INTERNAL_REGISTRY_CONNECTIONS_H_

#include "store/sql/statement_registry.h"

struct sqlite3;

class RegistryConnections {
 public:
  static sqlite3* Account(const StatementRegistry& registry) { return registry.account_db_; }
  static sqlite3* Main(const StatementRegistry& registry) { return registry.main_db_; }
};

#endif  // STORE_SQL_INTERNAL_REGISTRY_CONNECTIONS_H_

// The store's SQLite connections for tests and benchmarks that build their
// fixtures, or measure SQLite's own steps, in SQL beside the store. No
// production source includes this folder (the layer check refuses it
// outside tests, fuzzers and benchmarks). See store/internal/raw_connections.h.
#ifndef STORE_TEST_SUPPORT_RAW_CONNECTIONS_H_
#define STORE_TEST_SUPPORT_RAW_CONNECTIONS_H_

#include "store/internal/raw_connections.h"

#endif  // STORE_TEST_SUPPORT_RAW_CONNECTIONS_H_

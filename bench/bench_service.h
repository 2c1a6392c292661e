// The loopback test service of the benchmarks that cross the network, with
// the runtime services the proxies read; started once for the run and
// pointed at by the application's endpoint. Body recording is off, so a
// large account's requests do not fill the service's memory.
//
// Threads: the benchmark's main thread.
#ifndef BENCH_BENCH_SERVICE_H_
#define BENCH_BENCH_SERVICE_H_

#include "testing/fake_service.h"

namespace bench {

// The running service; exits the process when it cannot start.
FakeService* SharedService();

// A second service over HTTPS, with certificates made for the run: their
// authority becomes the resource folder's "cacerts.pem", which the proxies
// verify it with. Bodies are not recorded. Started on first use (after
// SharedService, whose runtime services it shares); exits the process when
// it cannot start. The endpoint stays as it was: callers point it here.
FakeService* SharedTlsService();

}  // namespace bench

#endif  // BENCH_BENCH_SERVICE_H_

// The loopback test service of the benchmarks that cross the network, with
// the runtime services the proxies read; started once for the run and
// pointed at by the application's endpoint, stopped (its folder removed)
// at exit. Body recording is off, so a large account's requests do not
// fill the service's memory. The resource folder is one made for the run,
// whose "cacerts.pem" is the authority of certificates made for the run:
// every context installs it as the application's contexts install theirs.
//
// Threads: the benchmark's main thread.
#ifndef BENCH_BENCH_SERVICE_H_
#define BENCH_BENCH_SERVICE_H_

#include "testing/fake_service.h"

namespace bench {

// The running service; exits the process when it cannot start.
FakeService* SharedService();

// A second service over HTTPS, with a server certificate made for the run
// by the authority of the resource folder's "cacerts.pem", which the
// proxies verify it with. Bodies are not recorded. Started on first use
// (after SharedService, whose runtime services and resource folder it
// shares) and stopped at exit; exits the process when it cannot start. The
// endpoint stays as it was: callers point it here.
FakeService* SharedTlsService();

}  // namespace bench

#endif  // BENCH_BENCH_SERVICE_H_

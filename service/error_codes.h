// Turns the outcome of a service call (the SOAP runtime's status and, for a
// SOAP fault, the service's fault detail) into the program's result code:
//   -1       the call succeeded
//   0..131   the service's fault code, canonicalized (65: the login ticket
//            expired; 87: the service asks the caller to slow down)
//   199      the service's fault code was above 131
//   200      the connection failed (stream ended, TCP failure, proxy 407)
//   202      any other failure, also a fault without the service's detail
//   210-214  a failure of the local store, never the service's (below)
// Failures reach the user interface as NS_ERROR_GENERATE_RYX(code).
#ifndef SERVICE_ERROR_CODES_H_
#define SERVICE_ERROR_CODES_H_

#include <map>

struct soap;

class ErrorCodes {
 public:
  static constexpr int kSuccess = -1;
  static constexpr int kRetryableFault = 0;
  static constexpr int kItemNotOnServer = 5;
  static constexpr int kBatchStopFault = 17;
  static constexpr int kTicketExpired = 65;
  static constexpr int kThrottled = 87;
  static constexpr int kPolicyViolation = 121;
  static constexpr int kItemErrors = 122;
  static constexpr int kMaxServiceCode = 131;
  static constexpr int kUnknownFault = 199;
  static constexpr int kConnectionFailure = 200;
  static constexpr int kSoapFailure = 202;
  static constexpr int kNoServerTime = 203;
  // The local store failed: in general, the disk is full, the account file
  // (or its folder) is read-only, another program holds it, or it is not a
  // readable database of ours. StoreErrorCode (store/) picks one from
  // SQLite's result.
  static constexpr int kStoreFailure = 210;
  static constexpr int kStoreDiskFull = 211;
  static constexpr int kStoreReadOnly = 212;
  static constexpr int kStoreBusy = 213;
  static constexpr int kStoreDamaged = 214;
  static constexpr int kExportSqlError = 302;
  static constexpr int kExportFailed = 400;
  static constexpr int kImportFailed = 500;
  static constexpr int kImportXmlError = 501;
  static constexpr int kImportVersionTooNew = 502;
  static constexpr int kImportBadContent = 503;
  static constexpr int kImportAccountMismatch = 504;
  static constexpr int kSyncErrorProposalsOlder = 505;
  static constexpr int kSyncErrorProposalsNewer = 506;
  // Proposals of an earlier file wait for review, and the import would not
  // keep them all as they are.
  static constexpr int kImportProposalsWaiting = 507;

  // HTTP "Proxy Authentication Required", which the runtime reports as the
  // call's status.
  static constexpr int kProxyAuthenticationRequired = 407;

  static constexpr int kErrorTableSize = 76;
  // {service fault code, canonical code}, grouped by canonical code.
  static const int error_table[kErrorTableSize][2];

  // Fills the error map from the table. Called once by the application
  // object before any service call, on the user-interface thread; every
  // thread only reads the map afterwards.
  static void Init();

  // A code above 131 gives 199; a code in the map its canonical code; every
  // other code (before Init, all of them) is returned unchanged. Any thread.
  static int CanonicalizeFaultCode(int fault_code);

  // The result code of a call that ended with |status| on |soap|, the
  // context whose call produced it (may be null: a fault then gives 202).
  // Never fails. Called on the thread that owns |soap|.
  static int TranslateSoapResult(int status, const struct soap* soap);

  // True for the codes after which the upload does not count the items of a
  // failed batch as failed. Any thread.
  static bool PostBailout(int code);

 private:
  static std::map<int, int>& error_map();
};

#endif  // SERVICE_ERROR_CODES_H_

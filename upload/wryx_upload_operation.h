// The scriptable face of an account's upload or validation, handed to the
// user interface by the application object (a new one on every request).
// It forwards to the account's one UploadOperation and keeps its own
// observers: the operation knows the wrapper while it has any, and each
// observer is told "status" and "progress" with this wrapper as subject.
//
// User-interface thread only; the reference count is not atomic. Created
// with a count of 0. Getters return NS_ERROR_NULL_POINTER for a null out
// pointer and NS_OK otherwise, unless said below.
#ifndef UPLOAD_WRYX_UPLOAD_OPERATION_H_
#define UPLOAD_WRYX_UPLOAD_OPERATION_H_

#include <cstdint>
#include <vector>

#include "interfaces/WIRyxUploadOperation.h"
#include "platform/nsCOMPtr.h"
#include "upload/upload_operation.h"

class WRyxUploadOperation : public WIRyxUploadOperation, public UploadOperationWrapper {
  NS_DECL_ISUPPORTS

 public:
  // |operation| (held) is the account's; |login_id| the local id of the
  // login whose credentials a run uses.
  WRyxUploadOperation(UploadOperation* operation, int32_t login_id);

  // 2 for validation, 1 for upload.
  NS_IMETHOD GetType(int16_t* type) override;
  NS_IMETHOD GetStatus(int16_t* status) override;
  NS_IMETHOD GetError(uint32_t* error) override;
  // A new account object holding a copy of the login's account;
  // NS_ERROR_FAILURE when the login is no longer stored.
  NS_IMETHOD GetAccount(WIRyxAccountInfo** account) override;
  // The same observer added twice is told twice.
  NS_IMETHOD AddObserver(nsIObserver* observer) override;
  // Removes one occurrence; one never added is ignored.
  NS_IMETHOD RemoveObserver(nsIObserver* observer) override;
  // UploadOperation::Start with the login; its result.
  NS_IMETHOD Start() override;
  NS_IMETHOD Pause() override;
  // Drops this wrapper's observers first, so they are not told of the
  // close, then closes the operation.
  NS_IMETHOD Finish() override;
  NS_IMETHOD GetUpdateSuggested(int32_t* suggested) override;
  NS_IMETHOD GetKeptAsEdits(int32_t* kept) override;
  NS_IMETHOD GetTotalToProcess(int32_t* total) override;
  NS_IMETHOD GetTotalProcessed(int32_t* total) override;
  // UploadOperation::GetReport and GetProgress; their results.
  NS_IMETHOD GetReport(uint32_t* count, WIRyxUploadReportLine*** lines) override;
  NS_IMETHOD GetProgress(uint32_t* count, WIRyxUploadReportLine*** lines) override;

  // Calls each observer (of a copy of the list) with this wrapper.
  void NotifyObservers(const char* topic, const PRUnichar* data) override;

 private:
  ~WRyxUploadOperation() override;

  const int32_t login_id_;
  nsCOMPtr<UploadOperation> operation_;
  std::vector<nsCOMPtr<nsIObserver>> observers_;
};

#endif  // UPLOAD_WRYX_UPLOAD_OPERATION_H_

// An account's upload or validation as the user interface sees it: the
// network operation with its counts and report lines.
#ifndef INTERFACES_WIRYXUPLOADOPERATION_H_
#define INTERFACES_WIRYXUPLOADOPERATION_H_

#include <cstdint>

#include "interfaces/WIRyxNetworkOperation.h"
#include "interfaces/WIRyxUploadReportLine.h"

class WIRyxUploadOperation : public WIRyxNetworkOperation {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXUPLOADOPERATION_IID)

  // Getters return NS_ERROR_NULL_POINTER for a null out pointer.
  // User-interface thread only. Arrays are allocated with nsMemory and
  // belong, with the AddRef'ed lines in them, to the caller.
  NS_IMETHOD GetUpdateSuggested(int32_t* suggested) = 0;
  NS_IMETHOD GetTotalToProcess(int32_t* total) = 0;
  NS_IMETHOD GetTotalProcessed(int32_t* total) = 0;
  // What a run would do now. NS_ERROR_UNEXPECTED while running or finished.
  NS_IMETHOD GetReport(uint32_t* count, WIRyxUploadReportLine*** lines) = 0;
  // What the live or last run counted.
  NS_IMETHOD GetProgress(uint32_t* count, WIRyxUploadReportLine*** lines) = 0;
  // The adds the last run that ended found on the service already (sent by
  // another copy) with other values than this copy's: they were taken as
  // the service's items, and this copy's values wait as their edits for the
  // next run; 0 before any run ended.
  NS_IMETHOD GetKeptAsEdits(int32_t* kept) = 0;
};

#endif  // INTERFACES_WIRYXUPLOADOPERATION_H_

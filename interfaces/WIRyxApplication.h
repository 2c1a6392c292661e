// The application service's scriptable interface. User-interface thread
// only. Arrays returned are allocated with nsMemory and belong to the
// caller.
#ifndef INTERFACES_WIRYXAPPLICATION_H_
#define INTERFACES_WIRYXAPPLICATION_H_

#include <cstdint>

#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxRegExp.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsISupports.h"
#include "platform/nsString.h"
#include "platform/nscore.h"

// Forward declarations are enough for these types because the signatures below use them only
// through pointers; code that calls their methods must include their own headers.
class nsIFile;
class nsIObserver;
class nsIPropertyBag2;
class nsITreeView;
class WIRyxFormatter;
class WIRyxUploadOperation;

// The order of the methods is part of the binary contract: nsISupports takes slots 0 to 2, so
// GetIsInternal is slot 3 and FindDuplicateKeywords slot 38. A method inserted between them shifts
// the later ones, and callers not rebuilt would then reach the wrong method.
class WIRyxApplication : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(WIRYXAPPLICATION_IID)

  // Kinds of download.
  static constexpr int16_t DOWNLOAD_NEW_ACCOUNT = 0;
  static constexpr int16_t DOWNLOAD_REFRESH = 1;
  static constexpr int16_t DOWNLOAD_UPDATES = 2;

  // Slots 3 to 38, in this order.
  NS_IMETHOD GetIsInternal(bool* internal) = 0;
  NS_IMETHOD GetCurrentAccount(WIRyxAccountInfo** account) = 0;
  NS_IMETHOD SetCurrentAccount(WIRyxAccountInfo* account) = 0;
  NS_IMETHOD GetRegExp(WIRyxRegExp** regexp) = 0;
  NS_IMETHOD SetRegExp(WIRyxRegExp* regexp) = 0;
  NS_IMETHOD GetCampaignFlavor(nsACString& flavor) = 0;
  NS_IMETHOD GetAdGroupFlavor(nsACString& flavor) = 0;
  NS_IMETHOD GetKeywordFlavor(nsACString& flavor) = 0;
  NS_IMETHOD GetWebsiteFlavor(nsACString& flavor) = 0;
  NS_IMETHOD GetNegativeFlavor(nsACString& flavor) = 0;
  NS_IMETHOD GetCreativeFlavor(nsACString& flavor) = 0;
  NS_IMETHOD Download(WIRyxAccountInfo* account, int16_t kind) = 0;
  NS_IMETHOD CancelDownload(int16_t kind) = 0;
  // Each call hands over its own |values| block of |count| numbers, so a caller that polls must
  // free it every time.
  NS_IMETHOD CheckDownloadProgress(int16_t kind, bool* done, uint32_t* count, int32_t** values) = 0;
  NS_IMETHOD CompleteDownload(int16_t kind, bool* result) = 0;
  NS_IMETHOD GetUploadOperation(WIRyxAccountInfo* account, int16_t kind,
                                WIRyxUploadOperation** operation) = 0;
  NS_IMETHOD PrepareAccountView(nsITreeView** view) = 0;
  // |item| is untyped, so the compiler cannot check it against |iid|; the caller must pass the
  // address of a pointer to the interface that |iid| names.
  NS_IMETHOD CreateDbItem(const nsIID& iid, void** item) = 0;
  NS_IMETHOD GetCampaignLocalIds(nsIPropertyBag2* filter, int32_t** ids, PRUnichar*** names,
                                 uint32_t* count) = 0;
  // EndBatchUpdate or RollBackBatchUpdate closes the batch; an interval set meanwhile with
  // MakeStatsInterval shares its outcome.
  NS_IMETHOD BeginBatchUpdate() = 0;
  NS_IMETHOD EndBatchUpdate() = 0;
  NS_IMETHOD RollBackBatchUpdate() = 0;
  NS_IMETHOD StatsRefresh(bool* more, bool* written) = 0;
  NS_IMETHOD GetAccounts(uint32_t* count, WIRyxAccountInfo*** accounts) = 0;
  NS_IMETHOD RemoveAccount(WIRyxAccountInfo* account) = 0;
  NS_IMETHOD RemoveAllAccounts() = 0;
  NS_IMETHOD ExportSnapshot(int16_t format, nsIFile* file, int32_t context_kind, int32_t context_id,
                            bool honour_preferences) = 0;
  // Runs to its end on the calling thread, so another thread can follow it only through
  // WIRyxExchangeProgress, which this object answers QueryInterface for.
  NS_IMETHOD ImportSnapshot(nsIFile* file, nsIObserver* observer) = 0;
  NS_IMETHOD AuthenticateUser(const nsAString& user, const nsAString& password,
                              nsAString& message) = 0;
  NS_IMETHOD AuthenticateAccount(const nsAString& login_email, const nsAString& password,
                                 const nsAString& client_email, char*** client_names,
                                 uint32_t* count, WIRyxAccountInfo** account) = 0;
  NS_IMETHOD ClassifyValidationCode(int32_t code, int16_t* classification) = 0;
  NS_IMETHOD GetDisplayWidth(const nsAString& text, int32_t* width) = 0;
  NS_IMETHOD IsTextRtl(const nsAString& text, bool* rtl) = 0;
  // The new formatter needs Init with a stream before WriteItem, which otherwise fails with
  // NS_ERROR_UNEXPECTED.
  NS_IMETHOD CreateFormatter(int16_t format, WIRyxFormatter** formatter) = 0;
  NS_IMETHOD CheckConnectivity(bool* reachable) = 0;
  // There is no out-parameter, so the result code is all the caller gets back directly.
  NS_IMETHOD FindDuplicateKeywords(int16_t scope, bool word_order_matters, bool by_match_type,
                                   bool negatives_apart) = 0;
};

#endif  // INTERFACES_WIRYXAPPLICATION_H_

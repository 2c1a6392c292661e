// The application object: the door through which the user interface
// reaches the core. It holds the user-interface thread's store over the
// main file and the update object, acts on the command line of the initial
// launch, and sets the process-wide settings (settings/ryx_settings.h,
// named through this class too) that other subsystems read.
//
// Everything runs on the user-interface thread.
#ifndef APP_WRYX_APPLICATION_H_
#define APP_WRYX_APPLICATION_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "exchange/exchange_progress.h"
#include "exchange/import_summary.h"
#include "interfaces/WIRyxApplication.h"
#include "interfaces/WIRyxExchangeProgress.h"
#include "interfaces/WIRyxRegExpHolder.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsICommandLineHandler.h"
#include "platform/nsString.h"
#include "settings/ryx_settings.h"

class Database;
class RyxAutoUpdate;

class WRyxApplication : public WIRyxApplication,
                        public nsICommandLineHandler,
                        public WIRyxRegExpHolder,
                        public WIRyxExchangeProgress,
                        public RyxSettings {
  NS_DECL_THREADSAFE_ISUPPORTS

 public:
  // The drag and clipboard flavours.
  static const char kCampaignFlavor[];
  static const char kAdGroupFlavor[];
  static const char kKeywordFlavor[];
  static const char kWebsiteFlavor[];
  static const char kNegativeFlavor[];
  static const char kCreativeFlavor[];

  // What ExportSnapshot writes: the levels of the account tree's rows.
  static constexpr int32_t kContextAccount = 0;
  static constexpr int32_t kContextCampaign = 1;
  static constexpr int32_t kContextAdGroup = 2;

  // The exact help text of the endpoint flag.
  static const char kHelpInfo[];
  // The whole-transfer limit of the connectivity check, in seconds.
  static constexpr long kConnectivityTimeoutSeconds = 30;

  // Opens (or creates) the main store "ryx.db" in the profile root and
  // makes the update object. The first object of the process also fills
  // the service error table, registers the error-message bundle and sets
  // the SOAP user agent; later ones leave those alone, since worker
  // threads read them unlocked.
  WRyxApplication();

  // The native path of |file_name| in the local profile root ("DefProfLRt"
  // of the directory service); |file_name| itself when there is none.
  static nsCString GetDbPathName(const char* file_name);
  // The main file's name for |endpoint| (StoreFileName::ForEndpoint).
  static nsCString EndpointDbFileName(const nsCString& endpoint);

  // ---- WIRyxApplication (see interfaces/WIRyxApplication.h for the order) ----
  NS_IMETHOD GetIsInternal(bool* internal) override;
  NS_IMETHOD GetCurrentAccount(WIRyxAccountInfo** account) override;
  // Makes |account| (null: none) the current one. NS_ERROR_INVALID_ARG for
  // a record the store does not hold; NS_ERROR_NOT_AVAILABLE when its
  // account file cannot be opened or created (the account is current
  // without its file; setting it again retries).
  NS_IMETHOD SetCurrentAccount(WIRyxAccountInfo* account) override;
  // NS_ERROR_NULL_POINTER for a null output; NS_ERROR_UNEXPECTED while none
  // was set. Serves WIRyxRegExpHolder too.
  NS_IMETHOD GetRegExp(WIRyxRegExp** regexp) override;
  // NS_ERROR_INVALID_ARG for null.
  NS_IMETHOD SetRegExp(WIRyxRegExp* regexp) override;
  NS_IMETHOD GetCampaignFlavor(nsACString& flavor) override;
  NS_IMETHOD GetAdGroupFlavor(nsACString& flavor) override;
  NS_IMETHOD GetKeywordFlavor(nsACString& flavor) override;
  NS_IMETHOD GetWebsiteFlavor(nsACString& flavor) override;
  NS_IMETHOD GetNegativeFlavor(nsACString& flavor) override;
  NS_IMETHOD GetCreativeFlavor(nsACString& flavor) override;
  // Starts a download of |kind| and returns at once: DOWNLOAD_NEW_ACCOUNT
  // of |account| (one not stored yet by its e-mails), DOWNLOAD_REFRESH and
  // DOWNLOAD_UPDATES of the current account (|account| null or the current
  // one, else NS_ERROR_INVALID_ARG); other kinds do nothing. NS_ERROR_NULL_POINTER
  // for a new-account download without an account; NS_ERROR_INVALID_ARG
  // for a login that is not stored, the store's code (StoreErrorCode) for
  // one it failed to read; NS_ERROR_UNEXPECTED, starting nothing
  // and leaving a running one alone, while one of its kind runs or no
  // account is current.
  NS_IMETHOD Download(WIRyxAccountInfo* account, int16_t kind) override;
  // Asks the change download (DOWNLOAD_UPDATES) or the full download to stop.
  // NS_OK.
  NS_IMETHOD CancelDownload(int16_t kind) override;
  // DOWNLOAD_UPDATES: one value, the change download's status, done at 5.
  // Other kinds: campaigns done and total, ad groups done and total,
  // keywords, websites and creatives stored; done once the download ended.
  // |values| is a new nsMemory block. NS_ERROR_NULL_POINTER;
  // NS_ERROR_OUT_OF_MEMORY with count 0 and a null block.
  NS_IMETHOD CheckDownloadProgress(int16_t kind, bool* done, uint32_t* count,
                                   int32_t** values) override;
  // After the end showed: re-attaches the account file; |result| is whether
  // updates were found (true unless the run says otherwise). NS_OK when the
  // run knew no failure, else 0x810D0000 plus its code; NS_ERROR_NULL_POINTER.
  NS_IMETHOD CompleteDownload(int16_t kind, bool* result) override;
  // The account's running or resumable upload (|kind| UPLOAD_OP_POST) or
  // validation (UPLOAD_OP_VALIDATE), or, for UPLOAD_OP_ANY, whichever it
  // has, in a new scriptable object. UPLOAD_OP_ANY: NS_OK with null when
  // there is none or the account is not stored. Otherwise
  // NS_ERROR_INVALID_ARG for an account that is not stored or a kind
  // outside 0-2, NS_ERROR_UNEXPECTED when the account has an operation of
  // the other kind or none could be made. NS_ERROR_NULL_POINTER,
  // NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD GetUploadOperation(WIRyxAccountInfo* account, int16_t kind,
                                WIRyxUploadOperation** operation) override;
  NS_IMETHOD PrepareAccountView(nsITreeView** view) override;
  // A new unsaved keyword, website, text ad, ad group or campaign object for
  // |iid|; NS_ERROR_INVALID_ARG for any other interface (the base ones
  // included), NS_ERROR_NULL_POINTER, NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD CreateDbItem(const nsIID& iid, void** item) override;
  // The current account's campaigns in the listed states by shown name
  // (case-insensitive), narrowed by the "exclude_..." flags of |filter|
  // (null: none); count 0 and null arrays for none. NS_ERROR_NULL_POINTER,
  // NS_ERROR_FAILURE when the query cannot run (no account file included),
  // NS_ERROR_OUT_OF_MEMORY leaving nothing allocated.
  NS_IMETHOD GetCampaignLocalIds(nsIPropertyBag2* filter, int32_t** ids, PRUnichar*** names,
                                 uint32_t* count) override;
  // One more level of the store's transactions (shared with its own edits).
  // NS_OK.
  NS_IMETHOD BeginBatchUpdate() override;
  // One level less; the outermost commits and rebuilds the account tree.
  // When the commit failed and was rolled back, the store's code of the
  // failure (StoreErrorCode), NS_ERROR_FAILURE when the store kept none;
  // NS_OK with no level open (the store writes why).
  NS_IMETHOD EndBatchUpdate() override;
  // Rolls the batch back at depth 1; NS_OK at depth 0 (nothing open, the
  // store writes why). NS_ERROR_UNEXPECTED at depth 2 or more: nothing is
  // undone and every level stays open.
  NS_IMETHOD RollBackBatchUpdate() override;
  // One hand-back step of the grids' statistics: |written| whether any were
  // stored, |more| whether statistics jobs remain. NS_ERROR_NULL_POINTER;
  // the first step that finds no job left after a statistics request
  // failed returns that request's code (NS_ERROR_GENERATE_RYX), |more| and
  // |written| set as on success; a write the store failed returns the
  // store's code (StoreErrorCode) at once.
  NS_IMETHOD StatsRefresh(bool* more, bool* written) override;
  // Every stored login, ordered by display text then manager; count 0 and
  // a null array for none. NS_ERROR_OUT_OF_MEMORY; NS_ERROR_NOT_AVAILABLE
  // when the main file could not be opened or created.
  NS_IMETHOD GetAccounts(uint32_t* count, WIRyxAccountInfo*** accounts) override;
  // Deletes the login (and its account when it was the last); a password no
  // remaining login shares is forgotten. NS_ERROR_NULL_POINTER,
  // NS_ERROR_INVALID_ARG for a login not stored.
  NS_IMETHOD RemoveAccount(WIRyxAccountInfo* account) override;
  // Forgets every account, file and remembered password. NS_OK.
  NS_IMETHOD RemoveAllAccounts() override;
  // Writes the current account (kContextAccount), one campaign
  // (kContextCampaign, |context_id| its local id) or one ad group
  // (kContextAdGroup) to |file| in |format| (1 bulk sheet, 2 archive, 3
  // sharing file), synchronously. NS_ERROR_INVALID_ARG for another kind or
  // an ad group that is not stored; else the exporter's result.
  NS_IMETHOD ExportSnapshot(int16_t format, nsIFile* file, int32_t context_kind, int32_t context_id,
                            bool honour_preferences) override;
  // Imports an archive or sharing file into the current account as
  // proposals, synchronously; the importer's result.
  NS_IMETHOD ImportSnapshot(nsIFile* file, nsIObserver* observer) override;
  // Internal mode only (else NS_ERROR_UNEXPECTED, |message| untouched):
  // signs in to the internal system; NS_OK, a failure told by a non-empty
  // message ("Login failed" when the handler gave none).
  NS_IMETHOD AuthenticateUser(const nsAString& user, const nsAString& password,
                              nsAString& message) override;
  // Signs in to the service: a manager login gives its client names, an
  // account its record. A service failure gives 0x810D0000 plus its code
  // and remembers nothing; NS_ERROR_NULL_POINTER; NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD AuthenticateAccount(const nsAString& login_email, const nsAString& password,
                                 const nsAString& client_email, char*** client_names,
                                 uint32_t* count, WIRyxAccountInfo** account) override;
  // The class 0-4 of |code|; NS_ERROR_INVALID_ARG for a null output.
  NS_IMETHOD ClassifyValidationCode(int32_t code, int16_t* classification) override;
  // Columns |text| takes in an ad (wide characters count 2); whether it
  // reads right to left. NS_ERROR_NULL_POINTER for a null output.
  NS_IMETHOD GetDisplayWidth(const nsAString& text, int32_t* width) override;
  NS_IMETHOD IsTextRtl(const nsAString& text, bool* rtl) override;
  // A new scriptable bulk-sheet formatter; NS_ERROR_INVALID_ARG for any
  // other format, NS_ERROR_NULL_POINTER, NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD CreateFormatter(int16_t format, WIRyxFormatter** formatter) override;
  // Whether the connectivity address answered 200 within the time limit;
  // false when nothing could be sent. Always NS_OK (NS_ERROR_NULL_POINTER
  // for a null output). Blocks the calling thread for the request.
  NS_IMETHOD CheckConnectivity(bool* reachable) override;
  // Marks the current account's duplicate keywords: |scope| 0 account, 1
  // campaign, 2 ad group, and the finder's three options. NS_OK.
  NS_IMETHOD FindDuplicateKeywords(int16_t scope, bool word_order_matters, bool by_match_type,
                                   bool negatives_apart) override;

  // ---- WIRyxExchangeProgress ----
  // The counts of the last ExportSnapshot or ImportSnapshot; any thread.
  NS_IMETHOD GetExchangeCounts(uint32_t* count, int32_t** values) override;
  // User-interface thread; see interfaces/WIRyxExchangeProgress.h.
  NS_IMETHOD CountProposals(uint32_t* count, int32_t** values) override;
  NS_IMETHOD CountRestoringProposals(uint32_t* count, int32_t** values) override;
  NS_IMETHOD GetMatchedAdditions(uint32_t* count, char*** texts) override;
  NS_IMETHOD GetPassedOverCount(int32_t* count) override;
  NS_IMETHOD GetRefusedItem(nsACString& text) override;

  // ---- nsICommandLineHandler ----
  // Acts on the initial launch's flags; a later launch's line is only
  // marked prevent-default. Returns NS_OK, a failing flag look-up's result,
  // NS_ERROR_INVALID_ARG for an endpoint with user-information or a
  // plain-http endpoint whose host is not loopback, or NS_ERROR_FAILURE when the script number
  // format is unreachable.
  NS_IMETHOD Handle(nsICommandLine* command_line) override;
  NS_IMETHOD GetHelpInfo(nsACString& text) override;

  // The store of the user-interface thread; never null.
  Database* database() const { return database_; }

  // Test hooks: the statics back to their initial values, the process-wide
  // start-up work and the internal mode undone; the folder scanned for a
  // locale by country; the connectivity check's limit.
  static void ResetForTesting();
  static void SetLocaleFolderForTesting(const std::string& folder);
  static void SetConnectivityTimeoutForTesting(long seconds);
  // Lets only the next |count| account records be allocated (-1: no limit,
  // as ResetForTesting leaves it), so that the failure paths can be reached.
  static void LimitAccountInfoAllocationsForTesting(int count);

 private:
  ~WRyxApplication() override;

  // The process-wide start-up work, once.
  static void InitProcessOnce();
  // The steps of Handle. The endpoint: "endpoint" read, checked and given a
  // main database of its own, or the internal service's address; returns
  // the look-up's failure or NS_ERROR_INVALID_ARG for a refused address.
  nsresult HandleEndpointFlag(nsICommandLine* command_line);
  // The download and upload tuning flags, in order; returns the first
  // failing look-up's result.
  static nsresult HandleTuningFlags(nsICommandLine* command_line);
  // Forgets the remembered password of (|account_email|, |lun_email|) when
  // no stored login uses its key any more.
  void ForgetUnusedPassword(const std::string& account_email, const std::string& lun_email);

  Database* database_;
  RyxAutoUpdate* update_;
  nsCOMPtr<WIRyxRegExp> regexp_;
  // Written by the running export or import, read by any thread.
  ExchangeProgress exchange_progress_;
  // What the last ImportSnapshot found beside its proposals.
  ImportSummary import_summary_;
  // The (account, manager) pairs whose passwords this object remembered.
  std::set<std::pair<std::string, std::string>> remembered_;
};

#endif  // APP_WRYX_APPLICATION_H_

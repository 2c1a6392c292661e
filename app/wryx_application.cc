/*
 * Implements the application object that the user interface calls: it owns the store and the
 * updater and turns requests into store, service and exchange calls whose outcome comes back as an
 * nsresult. Handle runs at the initial launch and may replace the store, so anything still holding
 * the earlier database pointer would dangle. Sign-in yields account objects, which the download
 * and upload methods map back to stored rows through their local id. Lists go out in nsMemory
 * blocks, with the outputs cleared before the work starts. Import leaves its summary in a member
 * that later getters read.
 */
#include "app/wryx_application.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "asAccountProxy.h"
#include "service/proxy_wrapper.h"

#include "download/stats_controller.h"
#include "exchange/csv_formatter.h"
#include "exchange/proposal_counts.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/wryx_formatter.h"
#include "items/id_name_list.h"
#include "items/wryx_account_info.h"
#include "items/wryx_ad_group_item.h"
#include "items/wryx_campaign_item.h"
#include "items/wryx_creative_item.h"
#include "items/wryx_keyword_item.h"
#include "items/wryx_website_item.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsIErrorService.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsIPropertyBag2.h"
#include "platform/nsIScriptRuntimeService.h"
#include "platform/nsIXULAppInfo.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/system_locale.h"
#include "service/certificates.h"
#include "service/endpoint_address.h"
#include "service/error_codes.h"
#include "service/login_ticket_holder.h"
#include "service/ryx_soap_header.h"
#include "store/base/local_validation.h"
#include "store/base/store_error.h"
#include "store/base/string_printf.h"
#include "store/database.h"
#include "store/download_progress.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/statements.h"
#include "store/items/upload_state.h"
#include "store/schema/store_file_name.h"
#include "store/sql/fixed_statements.h"
#include "store/update_progress.h"
#include "update/http_request.h"
#include "update/ryx_auto_update.h"
#include "upload/upload_operation.h"
#include "upload/wryx_upload_operation.h"
#include "views/wryx_account_view.h"

// One type name per kind of item, returned unchanged by the flavour getters further down.
const char WRyxApplication::kCampaignFlavor[] = "text/x-ryx-campaigns";
const char WRyxApplication::kAdGroupFlavor[] = "text/x-ryx-adgroups";
const char WRyxApplication::kKeywordFlavor[] = "text/x-ryx-keywords";
const char WRyxApplication::kWebsiteFlavor[] = "text/x-ryx-websites";
const char WRyxApplication::kNegativeFlavor[] = "text/x-ryx-negatives";
const char WRyxApplication::kCreativeFlavor[] = "text/x-ryx-creatives";
const char WRyxApplication::kHelpInfo[] =
    "  -endpoint <server:port>        Use an ads api server at the specified location, "
    "instead of using the default";

namespace {

// InitProcessOnce registers this bundle for NS_ERROR_MODULE_RYX, so that the error service can
// find texts for the results made with NS_ERROR_GENERATE_RYX.
const char kErrorBundle[] = "chrome://ryx/locale/errormessages.properties";
// Handle appends this to the base address, so CheckConnectivity asks for a service path and not
// merely for the host.
const char kConnectivityPath[] = "/api/brovant/v7/CriterionService";
// Stays in the user agent when the application-info service is absent.
const char kDefaultVersion[] = "generic_RYX";
const char kHideDeletedCampaignsPref[] = "application.settings.hideDeletedCampaigns";
// The identifier must fit a buffer of this size, as it always has.
const size_t kLocaleBufferSize = 50;

// Belongs to the process, not to one object: a second application object finds it set and skips
// the set-up. It is a plain bool, so application objects are to be made on one thread.
bool g_process_initialised = false;
// AlignNumericLocale searches the entry names of this folder when the C library refuses the
// system's own identifier.
std::string g_locale_folder = "/usr/share/locale";
// In seconds, for the whole connectivity request and not only for the connection.
long g_connectivity_timeout = WRyxApplication::kConnectivityTimeoutSeconds;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// How many account records may still be made; -1 for no limit (tests
// limit it to reach the paths of a failed allocation).
std::atomic<int> g_account_info_allowance{-1};

// A new account record, or null when it cannot be allocated.
WRyxAccountInfo* NewAccountInfo(Database* database, const AccountItem* record) {
  // With an allowance of 2, two calls return a record and leave 1 and then 0, and the third
  // returns null. A negative value passes both tests and is never counted down.
  const int left = g_account_info_allowance.load();
  if (left == 0) return nullptr;
  if (left > 0) g_account_info_allowance.store(left - 1);
  // nothrow turns exhausted memory into the same null as a used-up allowance, so callers have one
  // failure to test for.
  return new (std::nothrow) WRyxAccountInfo(database, record);
}

// A whole decimal number of at least 1 that fits 32 bits, strtol's way
// (leading blanks and a sign allowed); false otherwise.
bool ParsePositive(const nsString& value, int32_t* out) {
  // strtol reads narrow text, hence the conversion. On false the caller's value is left untouched,
  // which HandleTuningFlags relies on.
  NS_ConvertUTF16toUTF8 text(value);
  if (text.empty()) return false;
  // strtol reports overflow through errno but does not clear it on success, so an ERANGE left by
  // an earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  // The end pointer tells how far the number reached: for "12x" it stops at the x and the value is
  // refused, for "abc" it stays at the start. " 7" gives 7, while "0" and "-3" fail the lower
  // bound. Where long has 32 bits, ERANGE catches a number that is too large; where it has 64, the
  // INT32_MAX test does.
  long parsed = std::strtol(text.c_str(), &end, 10);
  // Narrowed only when it fits: "4294967304" must not become 8.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || parsed < 1 || parsed > INT32_MAX)
    return false;
  *out = static_cast<int32_t>(parsed);
  return true;
}

// Sets the numeric locale to the system's; false when it could not be
// aligned.
bool AlignNumericLocale() {
  // Two attempts are made: the full identifier first, then an installed locale whose name ends in
  // the country code.
  std::string id = SystemLocale::Identifier();
  // The added 1 counts the terminating zero: 49 characters still pass. With 50 the alignment ends
  // here, without an attempt by country.
  if (id.empty() || id.size() + 1 > kLocaleBufferSize) return false;
  // setlocale returns null for a name it does not know, which leads on to the search by country.
  // Only LC_NUMERIC changes; the other categories keep their locale.
  if (std::setlocale(LC_NUMERIC, id.c_str())) return true;

  std::string country = SystemLocale::CountryCode();
  if (country.empty() || country.size() + 1 > kLocaleBufferSize) return false;
  DIR* folder = opendir(g_locale_folder.c_str());
  if (!folder) return false;
  // The names are copied into strings, since the next readdir may reuse an entry's memory and
  // closedir releases it.
  std::vector<std::string> names;
  while (dirent* entry = readdir(folder)) names.push_back(entry->d_name);
  closedir(folder);
  // Sorted, since the listing's own order differs between file systems.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Keeps the subtraction below from wrapping: for the name "." and a two-letter country, 1 - 2
    // in size_t would be a huge offset, and compare would throw.
    if (name.size() < country.size()) continue;
    // The match is on the end of the name: for "DE", "de_DE" fits and "de_DE.utf8" does not. The
    // first fit in sorted order ends the search, so "de_DE" is taken before "nds_DE".
    if (name.compare(name.size() - country.size(), country.size(), country) != 0) continue;
    std::setlocale(LC_NUMERIC, name.c_str());
    return true;
  }
  // Nothing in the folder ends in the country code; Handle then leaves the script engine's number
  // format alone.
  return false;
}

// Gives the script engine the process's numeric conventions.
nsresult AlignScriptNumberFormat() {
  // Both the service and a live script context are required. Without either one nothing is set,
  // and Handle passes the failure on.
  nsCOMPtr<nsIScriptRuntimeService> runtime =
      do_GetService<nsIScriptRuntimeService>(NS_SCRIPTRUNTIMESERVICE_CONTRACTID);
  bool has_context = false;
  if (!runtime || NS_FAILED(runtime->HasContext(&has_context)) || !has_context)
    return NS_ERROR_FAILURE;
  // The structure belongs to the C library and may be overwritten by a later localeconv or
  // setlocale, so its strings are used at once. It reflects the LC_NUMERIC that AlignNumericLocale
  // has just set, which is why that has to run first.
  const lconv* conventions = std::localeconv();
  const char* thousands = conventions->thousands_sep ? conventions->thousands_sep : "'";
  const char* decimal = conventions->decimal_point ? conventions->decimal_point : ".";
  // In this format each byte is a group size and the last one repeats, so "\3" with the fallback
  // separator writes 1234567 as 1'234'567.
  const char* grouping = conventions->grouping ? conventions->grouping : "\3";
  return NS_SUCCEEDED(runtime->SetNumberFormat(thousands, decimal, grouping)) ? NS_OK
                                                                              : NS_ERROR_FAILURE;
}

// Starts the update watcher when the scope is left, unless Launch ran
// first: every return of Handle after the flags were read starts it, and
// the normal path starts it only once the numeric locale is set.
class WatcherLaunch {
 public:
  // The updater is borrowed: it has to outlive this object, which holds in Handle because the
  // application object deletes it only in its own destructor.
  explicit WatcherLaunch(RyxAutoUpdate* update) : update_(update) {}
  ~WatcherLaunch() { Launch(); }
  // Only stores the address. Without this call, as when updates are switched off by a flag,
  // neither Launch nor the destructor starts anything.
  void Arm(const nsString& url) {
    armed_ = true;
    url_ = url;
  }
  void Launch() {
    if (!armed_) return;
    // Cleared before the call, so that the destructor running after an explicit Launch finds
    // nothing to do and the watcher is started once.
    armed_ = false;
    // The internal flag is read at this moment and not in Arm, so the launch sees whatever the
    // command line has made of it by then.
    if (update_) update_->LaunchUpdateWatcher(RyxSoapHeader::IsInternal(), url_);
  }

 private:
  RyxAutoUpdate* update_;
  bool armed_ = false;
  nsString url_;
};

// Takes the codes that service calls return. Store failures have their own numbering and go
// through StoreErrorCode instead.
nsresult ToRyxResult(int code) {
  return code == ErrorCodes::kSuccess ? NS_OK : NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(code));
}

// The key under which the store remembers a password.
const std::string& PasswordKey(const std::string& account_email, const std::string& lun_email) {
  // Accounts reached through the same manager share one key: "shop" and "branch" under the manager
  // "boss" both give "boss", while "shop" without a manager gives "shop". The result refers to one
  // of the arguments, so it must be copied if it is to outlive them.
  return lun_email.empty() ? account_email : lun_email;
}

}  // namespace

// QueryInterface answers only for the interfaces listed here; a newly implemented one must be
// added to the list before callers can ask for it.
NS_IMPL_QUERY_INTERFACE(WRyxApplication, WIRyxApplication, nsICommandLineHandler, WIRyxRegExpHolder,
                        WIRyxExchangeProgress)

WRyxApplication::WRyxApplication()
    : database_(new Database(GetDbPathName(StoreFileName::kDefaultMain).get())),
      update_(new RyxAutoUpdate()) {
  InitProcessOnce();
}

// database_ points at one live store at a time, also after HandleEndpointFlag has exchanged it, so
// a single delete is enough.
WRyxApplication::~WRyxApplication() {
  regexp_ = nullptr;
  delete update_;
  delete database_;
}

void WRyxApplication::InitProcessOnce() {
  // Worker threads read the error table and the user agent without a lock:
  // written once, by the first application object of the process.
  if (g_process_initialised) return;
  // Set before the work and not afterwards, so a service found missing below is not tried again by
  // a later object.
  g_process_initialised = true;
  ErrorCodes::Init();

  // A missing error service is tolerated: the results stay the same and only the registration of
  // their texts is left out.
  nsCOMPtr<nsIErrorService> errors = do_GetService<nsIErrorService>(NS_ERRORSERVICE_CONTRACTID);
  if (errors) errors->RegisterErrorStringBundle(NS_ERROR_MODULE_RYX, kErrorBundle);

  nsCString version(kDefaultVersion);
  nsCOMPtr<nsIXULAppInfo> info = do_GetService<nsIXULAppInfo>(XULAPPINFO_SERVICE_CONTRACTID);
  if (info) info->GetVersion(version);
  RyxSoapHeader::SetUserAgentVersion(version.get());
}

nsCString WRyxApplication::GetDbPathName(const char* file_name) {
  nsCOMPtr<nsIDirectoryService> directories =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  nsCString dir;
  // Without a profile folder the bare file name is returned, which the system resolves against the
  // working directory.
  if (!directories || NS_FAILED(directories->GetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, dir)) ||
      dir.empty())
    return nsCString(file_name);
  // back() needs a text that is not empty, which the test above ensures. "/data" and "/data/" both
  // lead to "/data/main.db" for the file "main.db".
  if (dir.back() != '/') dir.push_back('/');
  dir.Append(file_name);
  return dir;
}

nsCString WRyxApplication::EndpointDbFileName(const nsCString& endpoint) {
  return StoreFileName::ForEndpoint(endpoint);
}

// ---- Command line ----------------------------------------------------------

NS_IMETHODIMP WRyxApplication::Handle(nsICommandLine* command_line) {
  if (!command_line) return NS_ERROR_NULL_POINTER;
  uint32_t state = 0;
  nsresult rv = command_line->GetState(&state);
  // Only the initial launch is handled. For a command line arriving in another state the default
  // action is suppressed and rv, a success at that point, is returned; a state that could not be
  // read takes the same way out with its error.
  if (NS_FAILED(rv) || state != nsICommandLine::STATE_INITIAL_LAUNCH) {
    command_line->SetPreventDefault(true);
    return rv;
  }

  bool found = false;
  // Read ahead of everything else, because the endpoint default and the update watcher both ask
  // IsInternal.
  if (NS_SUCCEEDED(command_line->HandleFlag(u"novosk", false, &found)) && found) {
    RyxSoapHeader::SetInternal(false);
  }

  // Declared before the endpoint and tuning flags are read, so that its destructor also covers
  // their early error returns.
  WatcherLaunch watcher(update_);
  found = false;
  // A flag that cannot be read counts as not given: updates are left out only on an explicit
  // request.
  if (NS_FAILED(command_line->HandleFlag(u"noupdate", false, &found)) || !found) {
    nsString update_url;
    command_line->HandleFlagWithParam(u"updateurl", false, update_url);
    watcher.Arm(update_url);
  }

  // Has to precede the connectivity address, which is built from endpoint_, and it may exchange
  // database_.
  rv = HandleEndpointFlag(command_line);
  if (NS_FAILED(rv)) return rv;
  // Without an endpoint the address keeps the base it already had; the service path is appended in
  // both cases.
  if (!endpoint_.IsEmpty()) check_connectivity_url_ = endpoint_;
  check_connectivity_url_.Append(kConnectivityPath);

  rv = HandleTuningFlags(command_line);
  if (NS_FAILED(rv)) return rv;

  // setlocale changes the whole process and is not made to run beside threads that read the
  // locale, hence its place before the watcher's start.
  bool aligned = AlignNumericLocale();
  // The watcher's thread starts only now that the process locale is set.
  watcher.Launch();
  // Start-up does not depend on the locale: the script engine keeps its own number format and the
  // launch counts as handled.
  if (!aligned) return NS_OK;
  return AlignScriptNumberFormat();
}

nsresult WRyxApplication::HandleEndpointFlag(nsICommandLine* command_line) {
  nsString value;
  nsresult rv = command_line->HandleFlagWithParam(u"endpoint", false, value);
  if (NS_FAILED(rv)) return rv;
  if (value.IsEmpty()) {
    // No flag was given: internal use gets its fixed base address, other use leaves endpoint_ as
    // it is. Either way the store opened by the constructor stays in use.
    if (RyxSoapHeader::IsInternal()) endpoint_ = RYX_INTERNAL_SERVICE_BASE;
    return NS_OK;
  }
  nsCString endpoint;
  CopyUTF16toUTF8(value, endpoint);
  // Requests carry the password: without a scheme the endpoint is https,
  // and plain http is only for a service on this machine.
  if (!StartsWith(endpoint, "http://") && !StartsWith(endpoint, "https://")) {
    // A bare "server:8443" is thereby turned into an https address. It happens before the check
    // below, so IsAllowed judges the address as it will be used.
    endpoint.insert(0, "https://");
  }
  std::string reason;
  // A refusal ends Handle with an error while endpoint_ and the store are still the earlier ones,
  // so no later request goes to the refused address.
  if (!EndpointAddress::IsAllowed(endpoint, &reason)) {
    // User-information may be a password: such an address is not shown.
    fprintf(stderr, "Refusing endpoint %s: %s\n",
            EndpointAddress::HasUserInformation(endpoint) ? "(not shown)" : endpoint.get(),
            reason.c_str());
    return NS_ERROR_INVALID_ARG;
  }
  endpoint_ = endpoint;
  // The file name is derived from the endpoint, which lets accounts of different servers live in
  // different main files.
  nsCString path = GetDbPathName(EndpointDbFileName(endpoint_).get());
  // An unchanged path keeps the open store, so the same file is not opened a second time beside
  // itself.
  if (path != database_->db_path()) {
    // The new store is made before the old one is deleted: should its construction throw,
    // database_ still points at a live object.
    Database* replacement = new Database(path.get());
    delete database_;
    database_ = replacement;
  }
  return NS_OK;
}

nsresult WRyxApplication::HandleTuningFlags(nsICommandLine* command_line) {
  struct TuningFlag {
    const char16_t* name;
    int32_t* target;
    // Decides what a missing or unusable value does: with true the setting falls to 0, with false
    // it keeps its value. Given "abc", the thread count becomes 0 while the update batch size
    // stays as it was.
    bool reset;
  } const flags[] = {
      {u"dlthreads", &download_threads_, true},
      {u"dladgroups", &adgroups_per_request_, true},
      {u"updatebatchsize", &update_batch_size_, false},
  };
  nsString value;
  for (const TuningFlag& flag : flags) {
    // An unreadable flag ends the loop and the launch; the flags that precede it in the table have
    // been applied by then.
    nsresult rv = command_line->HandleFlagWithParam(flag.name, false, value);
    if (NS_FAILED(rv)) return rv;
    if (flag.reset) *flag.target = 0;
    int32_t parsed = 0;
    if (ParsePositive(value, &parsed)) *flag.target = parsed;
  }
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::GetHelpInfo(nsACString& text) {
  text.Assign(kHelpInfo);
  return NS_OK;
}

// ---- Accounts and sign-in --------------------------------------------------

NS_IMETHODIMP WRyxApplication::GetIsInternal(bool* internal) {
  if (!internal) return NS_ERROR_NULL_POINTER;
  *internal = RyxSoapHeader::IsInternal();
  return NS_OK;
}

// The caller receives one reference on each account and the block that holds them, and has to
// release both. Any failure part of the way gives everything back and leaves a count of 0.
NS_IMETHODIMP WRyxApplication::GetAccounts(uint32_t* count, WIRyxAccountInfo*** accounts) {
  if (!count || !accounts) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *accounts = nullptr;
  // A main file that could not be opened is no empty store.
  if (!database_->main_file_open()) return NS_ERROR_NOT_AVAILABLE;
  std::vector<int32_t> ids;
  // A listing that failed to read is the store's failure, not a store
  // without accounts.
  const int listed = database_->statements()->GetAccountLoginIds(&ids);
  if (listed != 0) return NS_ERROR_GENERATE_RYX(StoreErrorCode(listed));
  // A store without accounts is a success with a null array, so callers have to go by the count.
  if (ids.empty()) return NS_OK;
  auto** array =
      static_cast<WIRyxAccountInfo**>(nsMemory::Alloc(ids.size() * sizeof(WIRyxAccountInfo*)));
  if (!array) return NS_ERROR_OUT_OF_MEMORY;
  for (size_t i = 0; i < ids.size(); ++i) {
    AccountItem record;
    record.set_login_id(ids[i]);
    // The store's failure is kept from earlier work, so it is noted before the read: only one that
    // appears during this read is blamed on it.
    const int before = database_->statements()->store_failure();
    // A row that is merely not found, with no new failure, does not end the listing; the account
    // object is then made from a record in which this loop has set just the login id.
    if (!database_->statements()->FillAccountFromLoginId(&record) && !before &&
        database_->statements()->store_failure()) {
      // Only the entries before i hold references. Entry i has not been written yet and must not
      // be touched.
      for (size_t j = 0; j < i; ++j) array[j]->Release();
      nsMemory::Free(array);
      return NS_ERROR_GENERATE_RYX(StoreErrorCode(database_->statements()->store_failure()));
    }
    array[i] = NewAccountInfo(database_, &record);
    if (!array[i]) {
      for (size_t j = 0; j < i; ++j) array[j]->Release();
      nsMemory::Free(array);
      return NS_ERROR_OUT_OF_MEMORY;
    }
    // This reference is the one handed to the caller; the array itself is plain memory and counts
    // nothing.
    array[i]->AddRef();
  }
  *count = static_cast<uint32_t>(ids.size());
  *accounts = array;
  return NS_OK;
}

// An object is handed out whether or not an account is current, so success says nothing about a
// selection.
NS_IMETHODIMP WRyxApplication::GetCurrentAccount(WIRyxAccountInfo** account) {
  if (!account) return NS_ERROR_NULL_POINTER;
  *account = nullptr;
  if (!database_) return NS_ERROR_UNEXPECTED;
  // No record is passed, unlike in the other places that make account objects, which describe one
  // particular account.
  nsCOMPtr<WIRyxAccountInfo> live = NewAccountInfo(database_, nullptr);
  if (!live) return NS_ERROR_OUT_OF_MEMORY;
  *account = live.forget();
  return NS_OK;
}

// A null account is valid and passes -1 to the store, which is how the selection is taken back.
NS_IMETHODIMP WRyxApplication::SetCurrentAccount(WIRyxAccountInfo* account) {
  if (!database_) return NS_ERROR_UNEXPECTED;
  int32_t id = -1;
  if (account) {
    account->GetLocalId(&id);
    // An object made at sign-in may lack an id although its account has been stored since, so the
    // store is asked by e-mail before the account is refused.
    if (id < 0) {
      nsString email;
      account->GetAccountEmail(email);
      AccountItem record;
      record.Init(NS_ConvertUTF16toUTF8(email).get());
      if (database_->statements()->FillAccountFromLogin(&record)) id = record.login_id();
    }
    if (id < 0) return NS_ERROR_INVALID_ARG;
  }
  // The account's file must not read as an empty account.
  if (!database_->SetCurrentAccount(id)) {
    // A damaged file was moved aside: the caller names where its bytes are.
    if (!database_->set_aside_path().empty())
      return NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreDamaged);
    // Nothing was moved aside, so there is no path for the caller to show and the account merely
    // counts as unavailable.
    return NS_ERROR_NOT_AVAILABLE;
  }
  return NS_OK;
}

void WRyxApplication::ForgetUnusedPassword(const std::string& account_email,
                                           const std::string& lun_email) {
  // Copied into a string of its own, because it is compared with the keys of other records
  // throughout the loop.
  const std::string key = PasswordKey(account_email, lun_email);
  std::vector<int32_t> ids;
  // RemoveAccount deletes the account's row first; otherwise the account would find itself here
  // and its password would always be kept. Of two accounts under one manager, removing the first
  // keeps the shared password, and removing the second reaches the end of the loop.
  database_->statements()->GetAccountLoginIds(&ids);
  for (int32_t id : ids) {
    AccountItem other;
    other.set_login_id(id);
    if (database_->statements()->FillAccountFromLoginId(&other) &&
        PasswordKey(other.account_email(), other.lun_email()) == key)
      return;
  }
  database_->AddPassword(account_email, lun_email, "");
}

NS_IMETHODIMP WRyxApplication::RemoveAccount(WIRyxAccountInfo* account) {
  if (!account) return NS_ERROR_NULL_POINTER;
  int32_t id = -1;
  account->GetLocalId(&id);
  if (id < 0) return NS_ERROR_INVALID_ARG;
  AccountItem record;
  record.set_login_id(id);
  // Read before the deletion, since the e-mails that form the password key can no longer be looked
  // up afterwards. If the row cannot be read, the password is left alone.
  bool stored = database_->statements()->FillAccountFromLoginId(&record);
  database_->DeleteAccount(id);
  // A removed account must not sign in again on the password it left.
  if (stored) ForgetUnusedPassword(record.account_email(), record.lun_email());
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::RemoveAllAccounts() {
  database_->ForgetAllData();
  // These pairs were collected by AuthenticateAccount. They include sign-ins that never led to a
  // stored account, such as a manager who only received the list of clients.
  for (const auto& pair : remembered_) database_->AddPassword(pair.first, pair.second, "");
  remembered_.clear();
  return NS_OK;
}

// NS_OK means only that the attempt was made. The outcome is in the message, and outside internal
// use the method refuses to run.
NS_IMETHODIMP WRyxApplication::AuthenticateUser(const nsAString& user, const nsAString& password,
                                                nsAString& message) {
  if (!RyxSoapHeader::IsInternal()) return NS_ERROR_UNEXPECTED;
  nsresult rv = RyxSoapHeader::AuthenticateUser(user, password, message);
  // Guarantees that a failed sign-in has a text, since the method's result will not reveal the
  // failure.
  if (NS_FAILED(rv) && message.IsEmpty()) message.AssignASCII("Login failed");
  return NS_OK;
}

// A success has two forms. Either the service names client accounts, and the list is returned
// without an account, or it names none, and the account itself is returned. The caller tells them
// apart by the count; after a list it can call again with the chosen client's e-mail.
NS_IMETHODIMP WRyxApplication::AuthenticateAccount(const nsAString& login_email,
                                                   const nsAString& password,
                                                   const nsAString& client_email,
                                                   char*** client_names, uint32_t* count,
                                                   WIRyxAccountInfo** account) {
  if (!client_names || !count || !account) return NS_ERROR_NULL_POINTER;
  *client_names = nullptr;
  *count = 0;
  *account = nullptr;

  NS_ConvertUTF16toUTF8 login(login_email);
  NS_ConvertUTF16toUTF8 client(client_email);
  nsCString secret;
  CopyUTF16toUTF8(password, secret);
  // With the login "boss" and the client "shop", the account is "shop" and its manager "boss".
  // With the login "shop" alone, the account is "shop" and the manager is empty.
  const std::string account_email = client.empty() ? login : client;
  const std::string lun_email = client.empty() ? std::string() : std::string(login);
  // Leaving the password out asks for the remembered one, which is looked up under the same pair
  // of e-mails that is used when it is stored below.
  if (secret.empty()) secret = database_->GetPassword(account_email, lun_email);

  RyxSoapHeader header(nsCString(account_email), nsCString(lun_email), secret);
  ProxyWrapper<as::Account> proxy;
  as::_ns1__getClientAccounts clients_request;
  as::_ns1__getClientAccountsResponse clients_response;
  // This one call tests the credentials and fetches the clients, so nothing is stored before the
  // service has accepted the sign-in.
  int code = proxy.Call(header, &as::Account::__ns1__getClientAccounts, &clients_request,
                        &clients_response);
  if (code != ErrorCodes::kSuccess) return ToRyxResult(code);

  // Only a password the service has accepted gets here, and with internal use none is kept. The
  // pair is noted as well, so that RemoveAllAccounts can reach it.
  if (!RyxSoapHeader::IsInternal()) {
    database_->AddPassword(account_email, lun_email, secret);
    remembered_.emplace(account_email, lun_email);
  }

  // The pointer may be null, which means the same as an empty list: the login is an account of its
  // own.
  const std::vector<std::string>* names = clients_response.getClientAccountsReturn;
  if (names && !names->empty()) {
    auto** array = static_cast<char**>(nsMemory::Alloc(names->size() * sizeof(char*)));
    if (!array) return NS_ERROR_OUT_OF_MEMORY;
    for (size_t i = 0; i < names->size(); ++i) {
      array[i] = ToNewCString(nsCString((*names)[i]));
      if (!array[i]) {
        // Frees the names copied so far and then the block; the outputs still hold their null and
        // 0.
        for (size_t j = 0; j < i; ++j) nsMemory::Free(array[j]);
        nsMemory::Free(array);
        return NS_ERROR_OUT_OF_MEMORY;
      }
    }
    *client_names = array;
    *count = static_cast<uint32_t>(names->size());
    return NS_OK;
  }

  AccountItem record;
  record.Init(account_email.c_str());
  record.set_lun_email(lun_email);
  Statements* statements = database_->statements();
  // A known login needs no second service call, since the stored row supplies the details.
  if (statements->FillAccountFromLogin(&record)) {
    // The login row is unique by e-mail: it now belongs to the manager who
    // signed in, so that downloads act as that manager.
    if (record.lun_email() != lun_email &&
        statements->UpdateLoginManager(record.login_id(), lun_email)) {
      // The record follows only after the row was changed, so the object handed out agrees with
      // the store even when the update fails.
      record.set_lun_email(lun_email);
    }
  } else {
    as::_ns1__getAccountInfo info_request;
    as::_ns1__getAccountInfoResponse info_response;
    code = proxy.Call(header, &as::Account::__ns1__getAccountInfo, &info_request, &info_response);
    if (code != ErrorCodes::kSuccess) return ToRyxResult(code);
    record.SetFromSoap(info_response.getAccountInfoReturn);
    // If the customer is already stored, this adds the new login to it. If not, nothing is written
    // here: the account object goes out unstored, and a DOWNLOAD_NEW_ACCOUNT run stores it later.
    if (statements->FillAccountFromCustomerId(&record)) statements->InsertAccountLogin(&record);
  }
  // Made from the record in both cases, whether it was filled from the store or from the service.
  nsCOMPtr<WIRyxAccountInfo> result = NewAccountInfo(database_, &record);
  if (!result) return NS_ERROR_OUT_OF_MEMORY;
  *account = result.forget();
  return NS_OK;
}

// Sends one blocking request. An unreachable server is an answer and not an error: the method
// returns NS_OK and reports false.
NS_IMETHODIMP WRyxApplication::CheckConnectivity(bool* reachable) {
  if (!reachable) return NS_ERROR_NULL_POINTER;
  // Uses the address completed by Handle and the updater's proxy setting, so the probe goes out
  // the way the update requests do.
  HttpRequest request(check_connectivity_url_, GetCacerts(), RyxAutoUpdate::GetProxyString());
  // This request alone is limited as a whole: the user-interface thread
  // waits for it.
  request.set_transfer_timeout_seconds(g_connectivity_timeout);
  std::string body;
  // Without a transfer handle nothing was sent, so nothing was reached.
  *reachable = request.has_transfer_handle() && request.RetrieveToString(&body);
  return NS_OK;
}

// ---- Regular expression and flavours ---------------------------------------

NS_IMETHODIMP WRyxApplication::GetRegExp(WIRyxRegExp** regexp) {
  if (!regexp) return NS_ERROR_NULL_POINTER;
  *regexp = nullptr;
  // There is no default expression object: SetRegExp has to be called first.
  if (!regexp_) return NS_ERROR_UNEXPECTED;
  // QueryInterface adds the reference the caller receives; regexp_ keeps its own.
  return regexp_->QueryInterface(NS_GET_IID(WIRyxRegExp), reinterpret_cast<void**>(regexp));
}

NS_IMETHODIMP WRyxApplication::SetRegExp(WIRyxRegExp* regexp) {
  if (!regexp) return NS_ERROR_INVALID_ARG;
  // Takes a reference to the new object and releases the one set before.
  regexp_ = regexp;
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::GetCampaignFlavor(nsACString& flavor) {
  flavor.Assign(kCampaignFlavor);
  return NS_OK;
}
NS_IMETHODIMP WRyxApplication::GetAdGroupFlavor(nsACString& flavor) {
  flavor.Assign(kAdGroupFlavor);
  return NS_OK;
}
NS_IMETHODIMP WRyxApplication::GetKeywordFlavor(nsACString& flavor) {
  flavor.Assign(kKeywordFlavor);
  return NS_OK;
}
NS_IMETHODIMP WRyxApplication::GetWebsiteFlavor(nsACString& flavor) {
  flavor.Assign(kWebsiteFlavor);
  return NS_OK;
}
NS_IMETHODIMP WRyxApplication::GetNegativeFlavor(nsACString& flavor) {
  flavor.Assign(kNegativeFlavor);
  return NS_OK;
}
NS_IMETHODIMP WRyxApplication::GetCreativeFlavor(nsACString& flavor) {
  flavor.Assign(kCreativeFlavor);
  return NS_OK;
}

// ---- Downloads, uploads and the account tree -------------------------------

NS_IMETHODIMP WRyxApplication::Download(WIRyxAccountInfo* account, int16_t kind) {
  // The account may be left out for the other kinds, because they work on the store's current
  // account.
  if (kind == DOWNLOAD_NEW_ACCOUNT && !account) return NS_ERROR_NULL_POINTER;
  int32_t id = -1;
  if (account) account->GetLocalId(&id);

  if (kind != DOWNLOAD_NEW_ACCOUNT) {
    // A refresh or an update check cannot be aimed at another account: a given one has to be the
    // current one.
    if (account && id != database_->account().login_id()) return NS_ERROR_INVALID_ARG;
    // A refused start (no current account, or one of its kind still
    // running) must not look started: the user interface would poll a
    // block that another run owns.
    if (kind == DOWNLOAD_REFRESH)
      return database_->Populate(nullptr, true) ? NS_OK : NS_ERROR_UNEXPECTED;
    if (kind == DOWNLOAD_UPDATES) return database_->GetUpdates() ? NS_OK : NS_ERROR_UNEXPECTED;
    return NS_OK;
  }

  AccountItem record;
  if (id < 0) {
    // Found by the sign-in but not stored yet: the download stores it.
    nsString email;
    nsString lun_email;
    account->GetAccountEmail(email);
    account->GetLunEmail(lun_email);
    // The e-mails are all there is to describe the account, and without an account e-mail there is
    // nothing to fetch, hence the refusal below.
    record.Init(NS_ConvertUTF16toUTF8(email).get());
    record.set_lun_email(NS_ConvertUTF16toUTF8(lun_email));
    if (record.account_email().empty()) return NS_ERROR_INVALID_ARG;
  } else {
    record.set_login_id(id);
    // A login the store failed to read is no unknown login.
    if (!database_->statements()->FillAccountFromLoginId(&record)) {
      // Tells a store failure from a login that does not exist: the first keeps its store code,
      // the second is the caller's bad argument.
      const int failure = database_->statements()->store_failure();
      return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_ERROR_INVALID_ARG;
    }
  }
  // The record names the account to fetch, whereas a refresh passes null for the current one.
  // False here also means refused and not started.
  return database_->Populate(&record, false) ? NS_OK : NS_ERROR_UNEXPECTED;
}

NS_IMETHODIMP WRyxApplication::CancelDownload(int16_t kind) {
  // Any kind other than DOWNLOAD_UPDATES stops the full download.
  database_->StopDownload(kind == DOWNLOAD_UPDATES);
  return NS_OK;
}

// Meant to be called repeatedly while a download runs. The caller owns the block: an update check
// fills one value, any other kind fills the counters listed in kShown.
NS_IMETHODIMP WRyxApplication::CheckDownloadProgress(int16_t kind, bool* done, uint32_t* count,
                                                     int32_t** values) {
  if (!done || !count || !values) return NS_ERROR_NULL_POINTER;
  *done = false;
  *count = 0;
  *values = nullptr;
  if (kind == DOWNLOAD_UPDATES) {
    // One element is enough here, as the state of an update check is also its only figure.
    auto* block = static_cast<int32_t*>(nsMemory::Alloc(sizeof(int32_t)));
    if (!block) return NS_ERROR_OUT_OF_MEMORY;
    block[0] = database_->CheckGetUpdatesProgress();
    *done = block[0] == UPDATE_CHECK_DONE;
    *values = block;
    *count = 1;
    return NS_OK;
  }

  // The counters handed out, in their order; the found counters and the
  // result stay inside.
  static constexpr DownloadProgress::Field kShown[] = {
      DownloadProgress::kCampaignsDone,     DownloadProgress::kCampaignsTotal,
      DownloadProgress::kAdGroupsDone,      DownloadProgress::kAdGroupsTotal,
      DownloadProgress::kKeywordsStored,    DownloadProgress::kWebsitesStored,
      DownloadProgress::kCreativesStored,   DownloadProgress::kRecoveredPending,
      DownloadProgress::kRecoveredProposed, DownloadProgress::kRecoveredLeft,
      DownloadProgress::kRecoveredFrom,
  };
  // Derived from the table, so a further counter enlarges the block by itself. The callers depend
  // on the order, so new entries belong at the end.
  constexpr size_t kShownCount = sizeof(kShown) / sizeof(kShown[0]);
  auto* block = static_cast<int32_t*>(nsMemory::Alloc(kShownCount * sizeof(int32_t)));
  if (!block) return NS_ERROR_OUT_OF_MEMORY;
  const DownloadProgress* progress = database_->CheckProgress();
  // Read before the counters, so that a finished state goes with counts taken after the end. The
  // other way round, the last poll could report done together with figures from before it.
  const int32_t state = progress->state();
  for (size_t i = 0; i < kShownCount; ++i)
    block[i] = progress->values[kShown[i]].load(std::memory_order_relaxed);
  *done = state == DOWNLOAD_DONE || state == DOWNLOAD_CANCEL_DONE;
  *values = block;
  *count = static_cast<uint32_t>(kShownCount);
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::CompleteDownload(int16_t kind, bool* result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // The store sets the flag only for a run that was neither stopped nor
  // failed; any other run found no updates.
  bool flag = false;
  int32_t code = database_->CompleteDownload(kind == DOWNLOAD_UPDATES, &flag);
  *result = flag;
  // Here -1 is the store's sign for no error, and any other value is the error code itself.
  return code == -1 ? NS_OK : NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(code));
}

// An absent operation is judged by the kind asked for: for UPLOAD_OP_ANY, a mere look-up, it is a
// success with null; for a definite kind it is an error.
NS_IMETHODIMP WRyxApplication::GetUploadOperation(WIRyxAccountInfo* account, int16_t kind,
                                                  WIRyxUploadOperation** operation) {
  if (!account || !operation) return NS_ERROR_NULL_POINTER;
  *operation = nullptr;
  // Any other value would be saved as the account's operation.
  if (kind < UPLOAD_OP_ANY || kind > UPLOAD_OP_VALIDATE) return NS_ERROR_INVALID_ARG;
  int32_t login_id = -1;
  account->GetLocalId(&login_id);
  AccountItem record;
  record.set_login_id(login_id);
  // An account that is not stored has nothing to upload; a store that
  // failed to read its row says so.
  if (login_id < 0) return kind == UPLOAD_OP_ANY ? NS_OK : NS_ERROR_INVALID_ARG;
  if (!database_->statements()->FillAccountFromLoginId(&record)) {
    // The look-up returns false both for a missing row and for a failed read; the failure code
    // separates them.
    if (const int failure = database_->statements()->store_failure())
      return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
    return kind == UPLOAD_OP_ANY ? NS_OK : NS_ERROR_INVALID_ARG;
  }

  // Receives the store's code, where 0 means no failure.
  int failure = 0;
  UploadOperation* found = UploadOperation::FromJob(
      database_->GetUploadOperation(record.local_id(), record.customer_id(), kind, &failure));
  // Tested before the null below, since a failed read of the saved state would otherwise pass for
  // an account without an operation.
  if (failure != 0) return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  // For a definite kind, null means the store refused it, for instance an upload while a
  // validation is live or saved.
  if (!found) return kind == UPLOAD_OP_ANY ? NS_OK : NS_ERROR_UNEXPECTED;
  WRyxUploadOperation* wrapper = new (std::nothrow) WRyxUploadOperation(found, login_id);
  if (!wrapper) return NS_ERROR_OUT_OF_MEMORY;
  // Keeps the wrapper alive during QueryInterface. On success the caller's reference remains when
  // this one goes; on failure the wrapper is destroyed with it.
  nsCOMPtr<WRyxUploadOperation> hold = wrapper;
  return hold->QueryInterface(NS_GET_IID(WIRyxUploadOperation),
                              reinterpret_cast<void**>(operation));
}
NS_IMETHODIMP WRyxApplication::PrepareAccountView(nsITreeView** view) {
  if (!view) return NS_ERROR_NULL_POINTER;
  *view = nullptr;
  // The view works on the store's present object, so it has to be made after Handle may have
  // exchanged the store.
  nsCOMPtr<WRyxAccountView> tree = new (std::nothrow) WRyxAccountView(database_);
  if (!tree) return NS_ERROR_OUT_OF_MEMORY;
  return tree->QueryInterface(NS_GET_IID(nsITreeView), reinterpret_cast<void**>(view));
}

// ---- New items and the campaign list ---------------------------------------

namespace {

// A new unsaved item of one kind and its scriptable object, handed out as
// |iid|.
template <class Raw, class Object>
nsresult MakeDbItem(Database* database, const nsIID& iid, void** item) {
  // Until the scriptable object exists, the raw item belongs to this function, so the failure path
  // below deletes it. Afterwards it is not deleted here, even if the requested interface is
  // refused.
  Raw* raw = new (std::nothrow) Raw();
  if (!raw) return NS_ERROR_OUT_OF_MEMORY;
  Object* object = new (std::nothrow) Object(raw, database, false, false);
  if (!object) {
    delete raw;
    return NS_ERROR_OUT_OF_MEMORY;
  }
  nsCOMPtr<Object> hold = object;
  return hold->QueryInterface(iid, item);
}

// A campaign-list filter key that is missing or unreadable counts as false.
bool CampaignFilterFlag(nsIPropertyBag2* filter, const char* key) {
  if (!filter) return false;
  bool value = false;
  nsString name;
  name.AssignASCII(key);
  // The value counts only after a successful read, so a key of another type cannot switch a filter
  // on.
  return NS_SUCCEEDED(filter->GetPropertyAsBool(name, &value)) && value;
}

// Hiding deleted campaigns is the default: only an explicit false shows
// them.
bool HideDeletedCampaigns() {
  // Preset to the default, so a missing preference service or branch also hides them.
  bool hide = true;
  nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
  nsCOMPtr<nsIPrefBranch> branch;
  // A null root gives the branch of the whole preference tree, which is why the preference is
  // named in full.
  if (prefs && NS_SUCCEEDED(prefs->GetBranch(nullptr, getter_AddRefs(branch))) && branch)
    branch->GetBoolPref(kHideDeletedCampaignsPref, &hide);  // untouched when unreadable
  return hide;
}

// The text of the campaign list's query over the current account file:
// the campaign's local id and its shown name, narrowed by |filter|.
std::string BuildCampaignsQuery(nsIPropertyBag2* filter, bool blending) {
  // The text grows clause by clause, so the order below is the order of the SQL: source, fixed
  // conditions, conditions from the filter, and the sorting last.
  std::string sql = kCampaignsSelect;
  if (blending) {
    StringAppendF(&sql, kCampaignsFromBlended, IS_EDIT);
  } else {
    sql.append(kCampaignsFromPlain);
  }
  // The states fill the placeholders of the fixed condition by position, so a change to that text
  // needs the same change in number and order here.
  StringAppendF(&sql, kCampaignsWhere, NORMAL, IS_EDIT, DELETED, NEW, MOVED_FROM, MOVED_TO,
                MOVED_FROM_EDITED, MOVED_TO_IS_EDIT, PROPOSED_NEW);
  // The stronger filter wins: with exclude_deleted set, neither exclude_hidden nor the preference
  // is looked at.
  if (CampaignFilterFlag(filter, "exclude_deleted")) {
    StringAppendF(&sql, kCampaignsNotDeleted, RyxCampaignItem::kStatusDeleted,
                  RyxCampaignItem::kStatusEnded);
  } else if (CampaignFilterFlag(filter, "exclude_hidden") && HideDeletedCampaigns()) {
    StringAppendF(&sql, kCampaignsNotHidden, RyxCampaignItem::kStatusDeleted,
                  RyxCampaignItem::kStatusEnded, NORMAL);
  }
  // The two filters are independent, and with both set both conditions apply.
  if (CampaignFilterFlag(filter, "exclude_cpm")) sql.append(kCampaignsNotCpm);
  if (CampaignFilterFlag(filter, "exclude_cpc")) sql.append(kCampaignsNotCpc);
  if (CampaignFilterFlag(filter, "exclude_no_adgroups") ||
      CampaignFilterFlag(filter, "exclude_no_positive_keywords") ||
      CampaignFilterFlag(filter, "exclude_no_creatives")) {
    // The three ad group filters share one inner query, which receives the whole filter and picks
    // out its own keys. The campaign is given as a column and not as a number, so that the
    // condition can follow the row being tested.
    std::string ad_groups =
        WRyxCampaignItem::BuildAdGroupsQuery(filter, blending, "*", "pr.localid");
    StringAppendF(&sql, kCampaignsWithAdGroups, ad_groups.c_str());
  }
  sql.append(kCampaignsByShownName);
  return sql;
}

}  // namespace

NS_IMETHODIMP WRyxApplication::CreateDbItem(const nsIID& iid, void** item) {
  if (!item) return NS_ERROR_NULL_POINTER;
  *item = nullptr;
  // Compared for the exact interface: each branch pairs the plain item class with the scriptable
  // class that wraps it.
  if (iid.Equals(NS_GET_IID(WIRyxKeywordItem)))
    return MakeDbItem<RyxKeywordItem, WRyxKeywordItem>(database_, iid, item);
  if (iid.Equals(NS_GET_IID(WIRyxWebsiteItem)))
    return MakeDbItem<RyxWebsiteItem, WRyxWebsiteItem>(database_, iid, item);
  if (iid.Equals(NS_GET_IID(WIRyxCreativeItem)))
    return MakeDbItem<RyxCreativeItem, WRyxCreativeItem>(database_, iid, item);
  if (iid.Equals(NS_GET_IID(WIRyxAdGroupItem)))
    return MakeDbItem<RyxAdGroupItem, WRyxAdGroupItem>(database_, iid, item);
  if (iid.Equals(NS_GET_IID(WIRyxCampaignItem)))
    return MakeDbItem<RyxCampaignItem, WRyxCampaignItem>(database_, iid, item);
  // The base interfaces name no kind to make.
  return NS_ERROR_INVALID_ARG;
}

NS_IMETHODIMP WRyxApplication::GetCampaignLocalIds(nsIPropertyBag2* filter, int32_t** ids,
                                                   PRUnichar*** names, uint32_t* count) {
  if (!ids || !names || !count) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *ids = nullptr;
  *names = nullptr;

  // Proposals are blended into the list only while the account has some; any other update state
  // uses the plain source.
  const bool blending = database_->account().has_updates() == UPDATES_PROPOSALS;
  return item_arrays::ListIdsAndNames(database_, BuildCampaignsQuery(filter, blending), nullptr,
                                      ids, names, count);
}

// ---- Batch updates and statistics ------------------------------------------

NS_IMETHODIMP WRyxApplication::BeginBatchUpdate() {
  if (!database_) return NS_ERROR_UNEXPECTED;
  // Levels nest, so each call needs its own EndBatchUpdate or RollBackBatchUpdate.
  database_->Begin();
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::EndBatchUpdate() {
  if (!database_) return NS_ERROR_UNEXPECTED;
  // With no level open the store only says so: nothing was lost.
  if (database_->transaction_depth() == 0) {
    database_->TryEnd(true);
    return NS_OK;
  }
  // A failed commit was rolled back: the batch's edits are gone, and the
  // user interface must not show them as saved, nor blame anything but the
  // store.
  if (database_->TryEnd(true)) return NS_OK;
  // The store's code is preferred; the general failure is only for a failed commit that left none.
  const int failure = database_->store_failure();
  return failure ? NS_ERROR_GENERATE_RYX(StoreErrorCode(failure)) : NS_ERROR_FAILURE;
}

NS_IMETHODIMP WRyxApplication::RollBackBatchUpdate() {
  if (!database_) return NS_ERROR_UNEXPECTED;
  // Taken before the rollback, which may change it. Depth 1 is undone and gives NS_OK, depth 0 has
  // nothing to undo and gives NS_OK too, and depth 2 gives the error.
  const int32_t depth = database_->transaction_depth();
  database_->Rollback();
  // An inner level cannot be undone alone: nothing was undone, which the
  // caller must learn.
  return depth >= 2 ? NS_ERROR_UNEXPECTED : NS_OK;
}

NS_IMETHODIMP WRyxApplication::StatsRefresh(bool* more, bool* written) {
  if (!more || !written) return NS_ERROR_NULL_POINTER;
  // Noted first, as in GetAccounts, so that a failure from earlier work is not reported again on
  // every refresh.
  const int before = database_->store_failure();
  *written = database_->PushNewStats(more);
  // Figures the store failed to write are no figures shown as stored.
  if (const int failure = database_->store_failure(); failure && !before) {
    return NS_ERROR_GENERATE_RYX(StoreErrorCode(failure));
  }
  // Once every job ended, a request that failed is told (once): the grid
  // would otherwise show its rows blank as if they had no statistics.
  if (!*more) {
    // Taking the failure also clears it, so it is not asked for while jobs still run. A negative
    // value means no request failed.
    const int32_t failure = StatsController::TakeFailure();
    if (failure >= 0) return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(failure));
  }
  return NS_OK;
}

// ---- Export, import and the formatter --------------------------------------

NS_IMETHODIMP WRyxApplication::ExportSnapshot(int16_t format, nsIFile* file, int32_t context_kind,
                                              int32_t context_id, bool honour_preferences) {
  if (!database_) return NS_ERROR_UNEXPECTED;
  // The exporter takes a campaign and an ad group: an ad group alone would
  // export every campaign, each with that one ad group.
  int32_t campaign_id = -1;
  int32_t ad_group_id = -1;
  // Turns the context into the pair of ids the exporter expects, where -1 means no restriction;
  // the account context leaves both at -1.
  switch (context_kind) {
    case kContextAccount: break;
    case kContextCampaign: campaign_id = context_id; break;
    case kContextAdGroup: {
      RyxAdGroupItem ad_group;
      ad_group.set_local_id(context_id);
      // The ad group has to be read because its campaign is known only from its row. An id that is
      // negative or not found is refused before any export starts.
      if (context_id < 0 || !ad_group.FillFromLocalId(database_->statements()))
        return NS_ERROR_INVALID_ARG;
      campaign_id = ad_group.local_campaign_id();
      ad_group_id = context_id;
      break;
    }
    default: return NS_ERROR_INVALID_ARG;
  }
  // The progress object is shared with the import, and GetExchangeCounts reads it.
  return RyxExport::Export(format, file, database_, campaign_id, ad_group_id, honour_preferences,
                           &exchange_progress_);
}

NS_IMETHODIMP WRyxApplication::ImportSnapshot(nsIFile* file, nsIObserver* observer) {
  if (!database_) return NS_ERROR_UNEXPECTED;
  // The summary filled here is what GetMatchedAdditions, GetPassedOverCount and GetRefusedItem
  // return afterwards, so they are to be called after the import.
  return RyxImport::Import(file, observer, database_, &exchange_progress_, &import_summary_);
}

NS_IMETHODIMP WRyxApplication::GetExchangeCounts(uint32_t* count, int32_t** values) {
  if (!count || !values) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *values = nullptr;
  constexpr int kKinds = ExchangeProgress::kKindCount;
  auto* block = static_cast<int32_t*>(nsMemory::Alloc(kKinds * sizeof(int32_t)));
  if (!block) return NS_ERROR_OUT_OF_MEMORY;
  for (int i = 0; i < kKinds; ++i) {
    // The position in the block is the number of the kind, so callers depend on the order of that
    // enumeration.
    block[i] = exchange_progress_.Get(static_cast<ExchangeProgress::Kind>(i));
  }
  *values = block;
  *count = kKinds;
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::CountProposals(uint32_t* count, int32_t** values) {
  if (!count || !values) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *values = nullptr;
  // Counted into a local array first, so that a failed count leaves no block to free.
  int32_t counts[ProposalCounts::kStateCount];
  // A negative local id means that no account is current, and the count is then not attempted.
  if (database_->account().local_id() < 0 || !ProposalCounts::Count(database_, counts)) {
    return NS_ERROR_UNEXPECTED;
  }
  auto* block = static_cast<int32_t*>(nsMemory::Alloc(sizeof(counts)));
  if (!block) return NS_ERROR_OUT_OF_MEMORY;
  for (int i = 0; i < ProposalCounts::kStateCount; ++i) block[i] = counts[i];
  *values = block;
  *count = ProposalCounts::kStateCount;
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::CountRestoringProposals(uint32_t* count, int32_t** values) {
  if (!count || !values) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *values = nullptr;
  // One figure for each kind of item, whereas CountProposals returns one for each state; the two
  // blocks differ in length and meaning.
  int32_t counts[ProposalCounts::kKindCount];
  if (database_->account().local_id() < 0 || !ProposalCounts::CountRestoring(database_, counts)) {
    return NS_ERROR_UNEXPECTED;
  }
  auto* block = static_cast<int32_t*>(nsMemory::Alloc(sizeof(counts)));
  if (!block) return NS_ERROR_OUT_OF_MEMORY;
  for (int i = 0; i < ProposalCounts::kKindCount; ++i) block[i] = counts[i];
  *values = block;
  *count = ProposalCounts::kKindCount;
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::GetMatchedAdditions(uint32_t* count, char*** texts) {
  if (!count || !texts) return NS_ERROR_NULL_POINTER;
  *count = 0;
  *texts = nullptr;
  const std::vector<ImportSummary::Difference>& found = import_summary_.matched_additions;
  if (found.empty()) return NS_OK;
  // The list is flat, with six texts for each difference: two differences give 12 entries, and the
  // second begins at index 6.
  const size_t total = found.size() * 6;
  auto** array = static_cast<char**>(nsMemory::Alloc(total * sizeof(char*)));
  if (!array) return NS_ERROR_OUT_OF_MEMORY;
  size_t made = 0;
  for (const ImportSummary::Difference& difference : found) {
    // Named outside the inner loop because the loop takes its address; it has to live until the
    // text is copied.
    const std::string id = std::to_string(difference.own_id);
    // Callers take the entries apart by position, so this order is part of the interface: kind,
    // own id, text, field, value in the file, own value.
    for (const std::string* text : {&difference.kind, &id, &difference.text, &difference.field,
                                    &difference.file_value, &difference.own_value}) {
      array[made] = ToNewCString(nsCString(*text));
      if (!array[made]) {
        // made counts the copies that succeeded, across all differences, so exactly those are
        // freed.
        for (size_t i = 0; i < made; ++i) nsMemory::Free(array[i]);
        nsMemory::Free(array);
        return NS_ERROR_OUT_OF_MEMORY;
      }
      ++made;
    }
  }
  *texts = array;
  *count = static_cast<uint32_t>(total);
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::GetPassedOverCount(int32_t* count) {
  if (!count) return NS_ERROR_NULL_POINTER;
  *count = import_summary_.passed_over;
  return NS_OK;
}

// Comes from the latest import's summary, like the count above.
NS_IMETHODIMP WRyxApplication::GetRefusedItem(nsACString& text) {
  text.Assign(import_summary_.refused_item);
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::CreateFormatter(int16_t format, WIRyxFormatter** formatter) {
  // Only the bulk sheet writes single items.
  if (format != RyxExport::FORMAT_BULKSHEET) return NS_ERROR_INVALID_ARG;
  if (!formatter) return NS_ERROR_NULL_POINTER;
  *formatter = nullptr;
  CSVFormatter* csv = new (std::nothrow) CSVFormatter();
  if (!csv) return NS_ERROR_OUT_OF_MEMORY;
  WRyxFormatter* object = new (std::nothrow) WRyxFormatter(csv);
  if (!object) {
    // The wrapper that would have taken the formatter over was not made, so it is deleted here.
    delete csv;
    return NS_ERROR_OUT_OF_MEMORY;
  }
  nsCOMPtr<WRyxFormatter> hold = object;
  return hold->QueryInterface(NS_GET_IID(WIRyxFormatter), reinterpret_cast<void**>(formatter));
}

// ---- Text, validation and duplicates ---------------------------------------

NS_IMETHODIMP WRyxApplication::ClassifyValidationCode(int32_t code, int16_t* classification) {
  // The leading :: in the next statement picks the free function of the same name; without it the
  // method would name itself.
  if (!classification) return NS_ERROR_INVALID_ARG;
  *classification = static_cast<int16_t>(::ClassifyValidationCode(code));
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::GetDisplayWidth(const nsAString& text, int32_t* width) {
  if (!width) return NS_ERROR_NULL_POINTER;
  *width = ::DisplayWidth(text, nullptr);
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::IsTextRtl(const nsAString& text, bool* rtl) {
  if (!rtl) return NS_ERROR_NULL_POINTER;
  *rtl = ::IsTextRtl(text);
  return NS_OK;
}

NS_IMETHODIMP WRyxApplication::FindDuplicateKeywords(int16_t scope, bool word_order_matters,
                                                     bool by_match_type, bool negatives_apart) {
  // The store returns 0 for success and otherwise its own failure code, which is translated like
  // the others.
  const int failure =
      database_->FindDuplicateKeywords(scope, word_order_matters, by_match_type, negatives_apart);
  if (failure == 0) return NS_OK;
  return NS_ERROR_GENERATE_RYX(static_cast<uint32_t>(StoreErrorCode(failure)));
}

// ---- Test hooks ------------------------------------------------------------

void WRyxApplication::ResetForTesting() {
  // Resets what the process shares and not objects that already exist: the next application object
  // made runs InitProcessOnce again.
  RyxSettings::ResetForTesting();
  g_process_initialised = false;
  g_locale_folder = "/usr/share/locale";
  g_connectivity_timeout = kConnectivityTimeoutSeconds;
  g_account_info_allowance.store(-1);
  login_ticket_holder.ResetForTesting();
}

void WRyxApplication::LimitAccountInfoAllocationsForTesting(int count) {
  // Takes effect for the next record made: 0 fails at once, 1 allows one more, and -1 lifts the
  // limit.
  g_account_info_allowance.store(count);
}

void WRyxApplication::SetLocaleFolderForTesting(const std::string& folder) {
  // Read whenever AlignNumericLocale falls back to the folder search, so it has to be set before
  // Handle.
  g_locale_folder = folder;
}

void WRyxApplication::SetConnectivityTimeoutForTesting(long seconds) {
  g_connectivity_timeout = seconds;
}

#include "host/item_commands.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "host/accept_all.h"
#include "host/account_grid.h"
#include "host/command_support.h"
#include "host/host_runtime.h"
#include "host/output_text.h"
#include "host/proposal_sides.h"
#include "host/validation_texts.h"
#include "interfaces/WIRyxAccountInfo.h"
#include "interfaces/WIRyxAdGroupItem.h"
#include "interfaces/WIRyxCampaignItem.h"
#include "interfaces/WIRyxCreativeItem.h"
#include "interfaces/WIRyxKeywordItem.h"
#include "interfaces/WIRyxWebsiteItem.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIDirectoryService.h"
#include "platform/nsServiceManagerUtils.h"
#include "service/error_codes.h"
#include "store/base/xml_text.h"
#include "store/items/account_item.h"
#include "store/items/ryx_db_item.h"
#include "store/rows/item_state.h"
#include "store/schema/store_file_writer.h"
#include "store/sql/fixed_statements.h"

namespace {

const char kUsage[] =
    "new KIND [--parent ID] FIELD=VALUE... | edit KIND ID FIELD=VALUE... | "
    "move KIND ID --to PARENT_ID | delete KIND ID | "
    "revert KIND ID [--creations-only] | reject KIND ID [--merge] | accept KIND ID | "
    "accept --all   (KIND: campaign adgroup keyword website textad negative "
    "negative-website; every command takes --account ID|E-MAIL)";

enum class ValueType { kText, kMoney, kDate, kBool, kChoice };

// A value as its setter takes it.
struct Value {
  std::string text;
  int64_t number = 0;
};

struct Choice {
  const char* name;
  int16_t value;
};

using Setter = std::function<nsresult(nsISupports* item, const Value& value)>;

struct Field {
  const char* name;
  ValueType type;
  std::vector<Choice> choices;  // kChoice: the names it takes
  Setter set;
  // kDate: a word standing for the stored 0 ("today", "none"), or null.
  const char* zero_word = nullptr;
};

enum class Parent { kNone, kCampaign, kAdGroup };

struct Kind {
  const char* name;
  const char* label;  // as messages name it
  nsIID iid;
  Parent parent;
  // Campaign negatives of either criterion kind.
  bool negative;
  std::vector<Field> fields;
};

template <class I>
Setter TextSetter(nsresult (I::*set)(const nsAString&)) {
  return [set](nsISupports* item, const Value& value) {
    nsCOMPtr<I> typed = do_QueryInterface<I>(item);
    return typed ? (typed.get()->*set)(Utf16(value.text)) : NS_ERROR_NO_INTERFACE;
  };
}

// |M| is the interface that declares the setter: |I| or one it extends.
template <class I, class M, class N>
Setter NumberSetter(nsresult (M::*set)(N)) {
  return [set](nsISupports* item, const Value& value) {
    nsCOMPtr<I> typed = do_QueryInterface<I>(item);
    return typed ? (typed.get()->*set)(static_cast<N>(value.number)) : NS_ERROR_NO_INTERFACE;
  };
}

// The comment, which every kind has.
Field CommentField() {
  return {"comment", ValueType::kText, {}, [](nsISupports* item, const Value& value) {
            nsCOMPtr<WIRyxDbItem> typed = do_QueryInterface<WIRyxDbItem>(item);
            return typed ? typed->SetComment(nsCString(value.text)) : NS_ERROR_NO_INTERFACE;
          }};
}

const std::vector<Kind>& Kinds() {
  using C = WIRyxCampaignItem;
  using A = WIRyxAdGroupItem;
  using K = WIRyxKeywordItem;
  using W = WIRyxWebsiteItem;
  using T = WIRyxCreativeItem;
  static const std::vector<Kind> kinds = {
      {"campaign",
       "campaign",
       NS_GET_IID(C),
       Parent::kNone,
       false,
       {{"name", ValueType::kText, {}, TextSetter<C>(&C::SetName)},
        {"budget", ValueType::kMoney, {}, NumberSetter<C>(&C::SetDailyBudget)},
        {"start", ValueType::kDate, {}, NumberSetter<C>(&C::SetStartDate), "today"},
        {"end", ValueType::kDate, {}, NumberSetter<C>(&C::SetEndDate), "none"},
        {"content", ValueType::kBool, {}, NumberSetter<C>(&C::SetOptInContent)},
        {"content-bids", ValueType::kBool, {}, NumberSetter<C>(&C::SetEnableContentBids)},
        {"search",
         ValueType::kChoice,
         {{"own", 0}, {"network", 1}, {"none", 2}},
         NumberSetter<C>(&C::SetOptInSearch)},
        {"status",
         ValueType::kChoice,
         {{"active", 0},
          {"pending", 1},
          {"ended", 2},
          {"paused", 3},
          {"deleted", 4},
          {"suspended", 5},
          {"scratchpad", 50}},
         NumberSetter<C>(&C::SetStatus)},
        {"targeting",
         ValueType::kChoice,
         {{"cpc", 0}, {"cpm", 1}},
         NumberSetter<C>(&C::SetTargeting)},
        {"languages", ValueType::kText, {}, TextSetter<C>(&C::SetLanguages)},
        {"countries", ValueType::kText, {}, TextSetter<C>(&C::SetCountries)},
        CommentField()}},
      {"adgroup",
       "ad group",
       NS_GET_IID(A),
       Parent::kCampaign,
       false,
       {{"name", ValueType::kText, {}, TextSetter<A>(&A::SetName)},
        {"cpc", ValueType::kMoney, {}, NumberSetter<A>(&A::SetMaxCpc)},
        {"content-cpc", ValueType::kMoney, {}, NumberSetter<A>(&A::SetMaxContentCpc)},
        {"cpm", ValueType::kMoney, {}, NumberSetter<A>(&A::SetMaxCpm)},
        {"status",
         ValueType::kChoice,
         {{"enabled", 0}, {"paused", 1}, {"deleted", 2}},
         NumberSetter<A>(&A::SetStatus)},
        CommentField()}},
      {"keyword",
       "keyword",
       NS_GET_IID(K),
       Parent::kAdGroup,
       false,
       {{"text", ValueType::kText, {}, TextSetter<K>(&K::SetText)},
        {"match",
         ValueType::kChoice,
         {{"broad", 0}, {"exact", 1}, {"phrase", 2}},
         NumberSetter<K>(&K::SetMatchType)},
        {"cpc", ValueType::kMoney, {}, NumberSetter<K>(&K::SetMaxCpc)},
        {"url", ValueType::kText, {}, TextSetter<K>(&K::SetDestinationUrl)},
        {"paused", ValueType::kBool, {}, NumberSetter<K>(&K::SetPaused)},
        {"exemption", ValueType::kText, {}, TextSetter<K>(&K::SetExemptionRequest)},
        CommentField()}},
      {"website",
       "website",
       NS_GET_IID(W),
       Parent::kAdGroup,
       false,
       {{"url", ValueType::kText, {}, TextSetter<W>(&W::SetUrl)},
        {"cpm", ValueType::kMoney, {}, NumberSetter<W>(&W::SetMaxCpm)},
        {"destination", ValueType::kText, {}, TextSetter<W>(&W::SetDestinationUrl)},
        {"paused", ValueType::kBool, {}, NumberSetter<W>(&W::SetPaused)},
        {"exemption", ValueType::kText, {}, TextSetter<W>(&W::SetExemptionRequest)},
        CommentField()}},
      {"textad",
       "text ad",
       NS_GET_IID(T),
       Parent::kAdGroup,
       false,
       {{"headline", ValueType::kText, {}, TextSetter<T>(&T::SetHeadline)},
        {"line1", ValueType::kText, {}, TextSetter<T>(&T::SetDescription1)},
        {"line2", ValueType::kText, {}, TextSetter<T>(&T::SetDescription2)},
        {"display-url", ValueType::kText, {}, TextSetter<T>(&T::SetDisplayUrl)},
        {"url", ValueType::kText, {}, TextSetter<T>(&T::SetDestinationUrl)},
        {"status",
         ValueType::kChoice,
         {{"enabled", 0}, {"disabled", 1}, {"paused", 2}},
         NumberSetter<T>(&T::SetStatus)},
        {"exemption", ValueType::kText, {}, TextSetter<T>(&T::SetExemptionRequest)},
        CommentField()}},
      {"negative",
       "campaign negative",
       NS_GET_IID(K),
       Parent::kCampaign,
       true,
       {{"text", ValueType::kText, {}, TextSetter<K>(&K::SetText)},
        {"match",
         ValueType::kChoice,
         {{"broad", 0}, {"exact", 1}, {"phrase", 2}},
         NumberSetter<K>(&K::SetMatchType)},
        CommentField()}},
      {"negative-website",
       "campaign negative website",
       NS_GET_IID(W),
       Parent::kCampaign,
       true,
       {{"url", ValueType::kText, {}, TextSetter<W>(&W::SetUrl)}, CommentField()}},
  };
  return kinds;
}

const Kind* FindKind(const std::string& name) {
  for (const Kind& kind : Kinds()) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

int UnknownKind(const std::string& name) { return CommandUsage("unknown kind " + name, kUsage); }

// One FIELD=VALUE, read and checked against its field.
struct Assignment {
  const Field* field;
  Value value;
  std::string word;  // as given, for messages
};

// A text value as the setters take it: UTF-8 (a byte that is not would be
// turned into U+FFFD unseen), and, but for the local comment, without a
// character the service's XML cannot carry. False, after the usage line,
// for one that is not, with 2 in |*status|.
bool CheckText(const Kind& kind, const Field& field, const std::string& text, int* status) {
  size_t bad = 0;
  uint32_t c = 0;
  if (!IsUtf8(text, &bad)) {
    *status = CommandUsage(std::string("the ") + field.name + " of the " + kind.label +
                               " is not UTF-8 text: byte " + std::to_string(bad + 1) + " (0x" +
                               CharName(static_cast<unsigned char>(text[bad])).substr(4) +
                               ") begins no character",
                           kUsage);
    return false;
  }
  if (std::string(field.name) != "comment" && FindNonXmlChar(text, &c)) {
    *status = CommandUsage(std::string("the ") + field.name + " of the " + kind.label + " holds " +
                               CharName(c) + ", a control character the service's XML cannot carry",
                           kUsage);
    return false;
  }
  return true;
}

// Reads |word| for |kind|. False, after the usage line, for a word that is
// no FIELD=VALUE, an unknown field or a malformed value; |*status| is then
// the exit status.
bool ReadAssignment(const Kind& kind, const std::string& word, Assignment* out, int* status) {
  const size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0) {
    *status = CommandUsage("expected FIELD=VALUE, not " + word, kUsage);
    return false;
  }
  const std::string name = word.substr(0, equals);
  const std::string text = word.substr(equals + 1);
  const Field* field = nullptr;
  for (const Field& candidate : kind.fields) {
    if (name == candidate.name) field = &candidate;
  }
  if (!field) {
    std::string known;
    for (const Field& candidate : kind.fields)
      known += std::string(known.empty() ? "" : ", ") + candidate.name;
    *status = CommandUsage(
        "unknown field " + name + " of a " + kind.label + " (fields: " + known + ")", kUsage);
    return false;
  }
  out->field = field;
  out->word = word;
  out->value.text = text;
  bool ok = true;
  std::string expected;
  switch (field->type) {
    case ValueType::kText: return CheckText(kind, *field, text, status);
    case ValueType::kMoney:
      ok = ParseMoney(text, &out->value.number);
      expected = "an amount such as 1.25";
      break;
    case ValueType::kDate: {
      int32_t date = 0;
      if (field->zero_word && text == field->zero_word) {
        out->value.number = 0;
      } else {
        ok = ParseDate(text, &date);
        out->value.number = date;
      }
      expected = std::string("a date YYYY-MM-DD") +
                 (field->zero_word ? std::string(" or ") + field->zero_word : "");
      break;
    }
    case ValueType::kBool:
      ok = text == "yes" || text == "no" || text == "true" || text == "false";
      out->value.number = text == "yes" || text == "true";
      expected = "yes or no";
      break;
    case ValueType::kChoice:
      ok = false;
      for (const Choice& choice : field->choices) {
        expected += std::string(expected.empty() ? "one of " : ", ") + choice.name;
        if (text == choice.name) {
          out->value.number = choice.value;
          ok = true;
        }
      }
      break;
  }
  if (!ok) {
    *status = CommandUsage("bad value for " + name + ": " + text + " (expected " + expected + ")",
                           kUsage);
    return false;
  }
  return true;
}

// The most a daily budget and a bid may be, in units of the account's
// currency: far above anything an account spends, so that a slip of the
// keyboard (cpc=99999999) is refused here rather than sent.
constexpr int64_t kMaxBudgetUnits = 1000000000;
constexpr int64_t kMaxBidUnits = 1000000;

// The money values of |assignments| against |account|'s currency: every
// grid shows money rounded to the currency's unit, so a finer value would
// be sent other than shown. 0, or 2 after the usage line naming the field
// and the unit (or the bound of an absurd amount).
int CheckMoney(WIRyxAccountInfo* account, const Kind& kind,
               const std::vector<Assignment>& assignments) {
  nsString code;
  account->GetCurrencyCode(code);
  const std::string currency = Utf8(code);
  const int32_t decimals = AccountItem::CurrencyDecimals(currency);
  int64_t unit = 1000000;
  for (int32_t i = 0; i < decimals; ++i) unit /= 10;
  const std::string named =
      currency.empty() ? "the account's currency" : "the account's currency " + currency;
  for (const Assignment& assignment : assignments) {
    if (assignment.field->type != ValueType::kMoney) continue;
    const int64_t micros = assignment.value.number;
    if (micros % unit != 0) {
      return CommandUsage(assignment.word + " is finer than the smallest unit of " + named + ", " +
                              FormatMoney(unit).substr(0, decimals ? 2 + decimals : 1) + ": give " +
                              (decimals ? "at most " + std::to_string(decimals) + " decimals"
                                        : std::string("a whole amount")) +
                              " for the " + assignment.field->name + " of the " + kind.label,
                          kUsage);
    }
    const bool budget = std::string(assignment.field->name) == "budget";
    const int64_t most = budget ? kMaxBudgetUnits : kMaxBidUnits;
    if (micros / 1000000 > most || (micros / 1000000 == most && micros % 1000000 != 0)) {
      return CommandUsage(assignment.word + " is more than " + (budget ? "a budget" : "a bid") +
                              " can be: the " + assignment.field->name + " of the " + kind.label +
                              " is at most " + std::to_string(most) +
                              (currency.empty() ? "" : " " + currency),
                          kUsage);
    }
  }
  return 0;
}

bool ReadId(const std::string& text, int32_t* id) {
  int64_t value = 0;
  if (!ParseInteger(text, 1, INT32_MAX, &value)) return false;
  *id = static_cast<int32_t>(value);
  return true;
}

// A new object of |kind| from the application; null after a failure line.
nsCOMPtr<nsISupports> MakeItem(WIRyxApplication* application, const Kind& kind) {
  // CreateDbItem hands out the requested interface with a reference; each
  // kind's interface begins with nsISupports, so one pointer serves both.
  nsCOMPtr<nsISupports> item;
  nsresult rv =
      application->CreateDbItem(kind.iid, reinterpret_cast<void**>(item.StartAssignment()));
  if (NS_FAILED(rv) || !item) {
    CommandFailed(std::string("cannot make a ") + kind.label + ": " +
                  HostRuntime::DescribeFailure(rv));
    return nullptr;
  }
  return item;
}

// |kind|'s object pointed at row |id|; null after a failure line.
nsCOMPtr<WIRyxDbItem> LoadItem(WIRyxApplication* application, const Kind& kind, int32_t id) {
  nsCOMPtr<nsISupports> made = MakeItem(application, kind);
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(made);
  if (!made) return nullptr;
  const nsresult rv = item ? item->SetLocalId(id) : NS_ERROR_FAILURE;
  if (NS_IS_RYX_ERROR(rv)) {
    CommandFailed(std::string("cannot read the ") + kind.label + " " + std::to_string(id) + ": " +
                  HostRuntime::DescribeFailure(rv));
    return nullptr;
  }
  if (NS_FAILED(rv)) {
    CommandFailed(std::string("no ") + kind.label + " has the id " + std::to_string(id));
    return nullptr;
  }
  // Campaign negatives share their table with the ad groups' criteria: the
  // id alone would let one kind's command change the other's row.
  if (nsCOMPtr<WIRyxCriterionItem> criterion = do_QueryInterface<WIRyxCriterionItem>(item)) {
    bool campaign_negative = false;
    criterion->GetCampaignNegative(&campaign_negative);
    if (campaign_negative != kind.negative) {
      const bool website = kind.iid.Equals(NS_GET_IID(WIRyxWebsiteItem));
      const std::string criterion_kind = website ? "website" : "keyword";
      const std::string text =
          "the id " + std::to_string(id) +
          (campaign_negative ? " is a campaign negative, not an ad group's " + criterion_kind
                             : " is not a campaign negative but an ad group's " + criterion_kind) +
          ": name it as " +
          (campaign_negative ? (website ? "negative-website" : "negative") : criterion_kind) + " " +
          std::to_string(id);
      CommandFailed(text);
      return nullptr;
    }
  }
  return item;
}

// The store's failure of the last ReadBack that could not read its row.
nsresult read_back_failure = NS_OK;

// Row |id| of |kind| as the store holds it now; null when it is gone (or
// the store failed to read it: read_back_failure).

nsCOMPtr<WIRyxDbItem> ReadBack(WIRyxApplication* application, const Kind& kind, int32_t id) {
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(MakeItem(application, kind));
  if (!item || id < 0) return nullptr;
  const nsresult rv = item->SetLocalId(id);
  if (NS_IS_RYX_ERROR(rv)) read_back_failure = rv;
  return NS_FAILED(rv) ? nullptr : item;
}

// The state the store gave the row behind |item|.
int32_t StateOf(WIRyxDbItem* item) { return item->GetRawItem()->state(); }

// The run whose mark shows beside one of |account|'s files: a download (a
// full one, a refresh or the change history) or an upload or validation;
// every endpoint keeps its own file of the account in the profile folder,
// each named after the account's customer id. A change made then would
// wait for the whole run and be refused. Another program that merely
// holds the lock is no such run: the store's busy wait and its refusal
// tell that case.
StoreFileWriter::Writer MarkedRun(WIRyxAccountInfo* account) {
  int64_t customer = -1;
  if (!account || NS_FAILED(account->GetCustomerId(&customer)) || customer < 0)
    return StoreFileWriter::kNone;
  nsCOMPtr<nsIDirectoryService> dirs =
      do_GetService<nsIDirectoryService>(NS_DIRECTORY_SERVICE_CONTRACTID);
  nsCString folder;
  if (!dirs || NS_FAILED(dirs->GetPath(NS_APP_USER_PROFILES_LOCAL_ROOT_DIR, folder)))
    return StoreFileWriter::kNone;
  return StoreFileWriter::MarkOfAccount(folder, customer);
}

// SelectAccount for a command that changes the store: fails at once, before
// anything is tried, while a download or an upload writes the account.
int SelectWritableAccount(WIRyxApplication* application, const std::string& wanted,
                          nsCOMPtr<WIRyxAccountInfo>* account) {
  int status = SelectAccount(application, wanted, account);
  if (status != 0) return status;
  return RefuseMarkedRun(MarkedRun(*account));
}

// The failure of a change the store did not take: the line of a download
// or upload that took the file meanwhile, else |what|.
int NotTaken(WIRyxAccountInfo* account, const std::string& what) {
  if (const int marked = RefuseMarkedRun(MarkedRun(account))) return marked;
  // A row the store failed to read back is no refusal: whether the change
  // was kept is unknown, and the store's cause is what the user can act on.
  if (NS_FAILED(read_back_failure)) {
    return CommandFailed("the change could not be read back from the store: " +
                         HostRuntime::DescribeFailure(read_back_failure));
  }
  return CommandFailed(what);
}

// The end of a refusal line: |known| (": it is deleted", or empty) and the
// store's own words, on one line.
std::string StoreReason(const std::string& said, const std::string& known) {
  std::string words;
  for (char c : said) {
    if (c == '\n') {
      if (!words.empty() && words.back() != ' ') words += "; ";
    } else {
      words += c;
    }
  }
  while (!words.empty() && (words.back() == ' ' || words.back() == ';')) words.pop_back();
  if (words.empty()) return known;
  return known.empty() ? ": " + words : known + " (the store: " + words + ")";
}

// The store writes some of its refusals on standard error without a line
// end, as they were always written; the host's own line starts a line.
void EndStoreDiagnostic(const std::string& said) {
  if (!said.empty() && said.back() != '\n') fputc('\n', stderr);
}

// The failure line of a change the store gave up with |rv|: a busy file
// that a download's or upload's mark shows is that run's, any other
// failure the store's own cause in words, with what it said about the
// change.
int StoreRefused(WIRyxAccountInfo* account, const std::string& what, nsresult rv,
                 const std::string& said) {
  if (rv == NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreBusy)) {
    if (const int marked = RefuseMarkedRun(MarkedRun(account))) return marked;
  }
  return CommandFailed(what + ": " + HostRuntime::DescribeFailure(rv) + StoreReason(said, ""));
}

// Why the store leaves a row in |state| alone, as the end of a refusal
// line; empty when the state tells nothing.
std::string RefusalReason(int32_t state) {
  switch (state) {
    case DELETED: return ": it is deleted";
    case EDITED: return ": it is the service's version of an edited item";
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return ": it is the old place of a moved item";
    case NO_LONGER_ON_SERVER: return ": it is no longer on the service";
    default: return IsUpdateState(state) ? ": it is a proposal or a superseded version" : "";
  }
}

// Runs every setter. False after a failure line naming the refused one.
bool ApplyAll(nsISupports* item, const Kind& kind, const std::vector<Assignment>& assignments) {
  for (const Assignment& assignment : assignments) {
    nsresult rv = assignment.field->set(item, assignment.value);
    if (NS_FAILED(rv)) {
      CommandFailed(std::string("the ") + kind.label + " refused " + assignment.word + ": " +
                    HostRuntime::DescribeFailure(rv));
      return false;
    }
  }
  return true;
}

// Hangs a new |kind| item under parent row |parent_id|, as the editors do:
// the parent's local and service ids, and its campaign's for a criterion.
// False after a failure line.
bool SetParent(WIRyxApplication* application, const Kind& kind, nsISupports* item,
               int32_t parent_id) {
  const Kind* parent_kind = FindKind(kind.parent == Parent::kCampaign ? "campaign" : "adgroup");
  nsCOMPtr<WIRyxDbItem> parent = LoadItem(application, *parent_kind, parent_id);
  if (!parent) return false;
  int32_t campaign_local = -1, campaign_id = -1, ad_group_id = -1;
  if (kind.parent == Parent::kCampaign) {
    campaign_local = parent_id;
    nsCOMPtr<WIRyxCampaignItem> campaign = do_QueryInterface<WIRyxCampaignItem>(parent);
    campaign->GetCampaignId(&campaign_id);
  } else {
    nsCOMPtr<WIRyxAdGroupItem> ad_group = do_QueryInterface<WIRyxAdGroupItem>(parent);
    ad_group->GetLocalCampaignId(&campaign_local);
    ad_group->GetCampaignId(&campaign_id);
    ad_group->GetAdGroupId(&ad_group_id);
  }
  nsresult rv = NS_OK;
  if (nsCOMPtr<WIRyxAdGroupItem> ad_group = do_QueryInterface<WIRyxAdGroupItem>(item)) {
    rv = ad_group->SetLocalCampaignId(campaign_local);
    if (NS_SUCCEEDED(rv)) rv = ad_group->SetCampaignId(campaign_id);
  } else if (nsCOMPtr<WIRyxCreativeItem> creative = do_QueryInterface<WIRyxCreativeItem>(item)) {
    rv = creative->SetLocalAdGroupId(parent_id);
    if (NS_SUCCEEDED(rv)) rv = creative->SetAdGroupId(ad_group_id);
  } else if (nsCOMPtr<WIRyxCriterionItem> criterion = do_QueryInterface<WIRyxCriterionItem>(item)) {
    // The campaign first: setting it marks a campaign negative, which the
    // ad group then clears.
    rv = criterion->SetLocalCampaignId(campaign_local);
    if (NS_SUCCEEDED(rv)) rv = criterion->SetCampaignId(campaign_id);
    if (kind.negative) {
      if (NS_SUCCEEDED(rv)) rv = criterion->SetNegative(true);
    } else {
      if (NS_SUCCEEDED(rv)) rv = criterion->SetLocalAdGroupId(parent_id);
      if (NS_SUCCEEDED(rv)) rv = criterion->SetAdGroupId(ad_group_id);
    }
  }
  if (NS_FAILED(rv)) {
    CommandFailed(std::string("cannot put the ") + kind.label + " under " + parent_kind->label +
                  " " + std::to_string(parent_id) + ": " + HostRuntime::DescribeFailure(rv));
    return false;
  }
  return true;
}

// The lines that follow "accepted KIND ID": what accepting the proposal
// did beyond applying it, one step a kind of note. |id| is the row that
// holds the item now, |state_before| its row's state before the accept.
std::vector<std::string> AcceptNotes(WIRyxApplication* application, const Kind& kind, int32_t id,
                                     int32_t state_before) {
  std::vector<std::string> notes;
  nsCOMPtr<WIRyxDbItem> now = ReadBack(application, kind, id);
  // An edit or a move proposed over a row this copy deleted brings it back.
  if (state_before == DELETED && now && StateOf(now) != DELETED) {
    notes.push_back("this restores the " + std::string(kind.label) + " " + std::to_string(id) +
                    ", which this copy deleted");
  }
  return notes;
}

// The lines that follow "every proposal accepted", gathered before the
// accept from the proposals that wait: one step a kind of note.
std::vector<std::string> AcceptAllNotes(WIRyxApplication* application) {
  std::vector<std::string> notes;
  const std::string restoring = RestoringProposals(application);
  if (!restoring.empty()) notes.push_back("restored what this copy deleted: " + restoring);
  for (const AccountGrid::Tab& tab : AccountGrid::Tabs()) {
    for (const std::string& line : ReplacedOwnValues(application, tab, -1)) {
      notes.push_back("replaced this copy's unsent edit of " + line);
    }
  }
  return notes;
}

// accept KIND ID and reject KIND ID [--merge]: the store's Accept or Reject
// of the stored row of |id|, then the grid asked whether the proposal went.
int ReviewOne(WIRyxApplication* application, FILE* out, bool accept, bool merge, const Kind& kind,
              int32_t id, WIRyxAccountInfo* account) {
  const std::string what = std::string(kind.label) + " " + std::to_string(id);
  // The store is handed the stored row: the grid's object of a row holds
  // the proposal's values over the stored id, so a merge would compare the
  // proposal with itself. The grid tells whether a proposal is shown.
  nsCOMPtr<WIRyxDbItem> stored = LoadItem(application, kind, id);
  if (!stored) return 1;
  nsCOMPtr<WIRyxDbItem> shown;
  if (!AccountGrid(application).FindShownItem(kind.name, id, &shown)) return 1;
  const std::string command = accept ? "accept" : "reject";
  if (StateOf(shown) == MOVED_FROM || StateOf(shown) == MOVED_FROM_EDITED) {
    // A moved item's proposal is reviewed at the row it has now.
    return CommandFailed("cannot " + command + " the proposal of the " + what +
                         RefusalReason(StateOf(shown)) + "; " + command +
                         " it at the moved item, which `grid " +
                         AccountGrid::TabOfKind(kind.name)->name + " --updates` lists");
  }
  bool has_proposal = false;
  nsresult rv = shown->GetHasProposal(&has_proposal);
  if (NS_SUCCEEDED(rv) && !has_proposal) return CommandFailed("the " + what + " has no proposal");
  if (accept && StateOf(stored) == NO_LONGER_ON_SERVER) {
    return CommandFailed("cannot accept the proposal of the " + what +
                         ": it was removed on the service by another user, so nothing can "
                         "accept its proposal; reject " +
                         kind.name + " " + std::to_string(id) + " drops it");
  }
  const int32_t state_before = StateOf(stored);
  const int32_t waiting_before = WaitingProposals(application);
  // Read before: accepted, the proposal's values are this copy's edit.
  const std::vector<std::string> replaced =
      accept ? ReplacedOwnValues(application, *AccountGrid::TabOfKind(kind.name), id)
             : std::vector<std::string>();
  int32_t remains = -1;
  if (NS_SUCCEEDED(rv)) rv = accept ? stored->Accept(&remains) : stored->Reject(merge, &remains);
  const std::string said = stored->GetRawItem()->refusal();
  EndStoreDiagnostic(said);
  if (NS_FAILED(rv)) {
    return StoreRefused(account, "cannot " + command + " the proposal of the " + what, rv, said);
  }
  // Neither result tells a refusal apart (an accepted proposal of a new
  // item makes no new row), so the grid is asked again. A merge keeps the
  // proposal, with this copy's changes in it, unless the store refused.
  nsCOMPtr<WIRyxDbItem> after;
  const int32_t now = remains < 0 ? id : remains;
  const bool kept = AccountGrid(application).FindShownItem(kind.name, now, &after, true) &&
                    NS_SUCCEEDED(after->GetHasProposal(&has_proposal)) && has_proposal;
  if (kept && !(merge && said.empty())) {
    return NotTaken(account, "the store kept the proposal of the " + what + StoreReason(said, ""));
  }
  if (kept) {
    // Only an edit in place is folded in: a row as the service has it, a
    // deleted or a moved one keeps the proposal as it came.
    if (state_before == IS_EDIT) {
      fprintf(out, "merged %s %d: its proposal waits with this copy's changes in it\n", kind.name,
              now);
    } else {
      fprintf(out,
              "merged %s %d: its proposal waits (this copy has no field edit of it to "
              "fold in)\n",
              kind.name, now);
    }
    return 0;
  }
  fprintf(out, "%s %s %d\n", accept ? "accepted" : "rejected", kind.name, now);
  // A rejected proposal takes the proposals hung under it (what a proposed
  // new or moved item brought, or another item's move into it).
  const int32_t waiting_after = WaitingProposals(application);
  if (!accept && waiting_before > 0 && waiting_after >= 0 && waiting_before - waiting_after > 1) {
    const int32_t went = waiting_before - waiting_after - 1;
    fprintf(out, "with it went %d proposal%s under it, new or moved there\n", went,
            went == 1 ? "" : "s");
  }
  if (accept) {
    for (const std::string& note : AcceptNotes(application, kind, now, state_before)) {
      fprintf(out, "%s\n", note.c_str());
    }
    for (const std::string& line : replaced) {
      fprintf(out, "this replaces this copy's unsent edit of %s\n", TerminalText(line).c_str());
    }
  }
  return 0;
}

// The proposal rows no grid lists that accept --all leaves, named on a line
// of their own: no count of waiting proposals holds them; nothing for none.
void TellUnlistedRowsLeft(FILE* out, const std::vector<std::string>& names, int32_t total) {
  if (total <= 0) return;
  static const char* const kVerbs[2] = {" is left", " are left"};
  const bool one = total == 1;
  fprintf(out,
          "%s; no item of this copy takes %s any more; a full download (download "
          "--discard-changes) drops %s, nothing else does\n",
          UnlistedProposalRows(names, total, kVerbs).c_str(), one ? "it" : "them",
          one ? "it" : "them");
}

// Why accept --all left |removed| of its |left| proposals: another user
// removed their items on the service, so nothing can accept them; each of
// |names| (the first of them) with the reject that drops it.
std::string RemovedItemsLeft(const std::vector<std::string>& names, int32_t removed, int32_t left) {
  const bool one = removed == 1;
  std::string text;
  if (removed == left) {
    text = std::string(one ? "its item was" : "their items were") +
           " removed on the service by another user, so nothing can accept " +
           (one ? "it" : "them");
  } else {
    text = std::to_string(removed) + (one ? " is of an item" : " are of items") +
           " removed on the service by another user, which nothing can accept";
  }
  for (size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? ": " : ", ") + names[i] + " (reject " + names[i] + " drops it)";
  }
  const int32_t more = removed - static_cast<int32_t>(names.size());
  if (!names.empty() && more > 0) {
    text += ", and " + std::to_string(more) + " more (reject KIND ID drops each)";
  }
  return text;
}

// accept --all's words when waiting proposals are left after it: how many
// it accepted (with |notes|, gathered before), the proposal rows no grid
// lists that are left (|unlisted| of them, |names| the first), and the
// waiting ones left by state and where they are listed, or, when the
// account is not |marked| as holding proposals, why none was taken; exit
// 1. |before| and |left| count the waiting ones.
int TellLeftProposals(WIRyxApplication* application, FILE* out, WIRyxAccountInfo* account,
                      int32_t before, int32_t left, bool marked,
                      const std::vector<std::string>& notes, const std::vector<std::string>& names,
                      int32_t unlisted) {
  if (const int marked = RefuseMarkedRun(MarkedRun(account))) return marked;
  if (left < 0) {
    return CommandFailed("the proposals were accepted, but whether any is left cannot be read");
  }
  // Without the count from before, only what is left can be told.
  if (before >= 0) {
    const int32_t accepted = before > left ? before - left : 0;
    fprintf(out, "accepted %d of %d proposals\n", accepted, before);
    if (accepted > 0) {
      for (const std::string& note : notes) fprintf(out, "%s\n", TerminalText(note).c_str());
    }
  }
  TellUnlistedRowsLeft(out, names, unlisted);
  std::vector<std::string> removed_names;
  int32_t removed = 0;
  if (!NameProposalsOfRemovedItems(account, kNamedUnlistedRows, &removed_names, &removed)) return 1;
  removed = std::min(removed, left);
  const std::string states = WaitingByState(application);
  const bool one = left == 1;
  std::string why;
  if (removed > 0) why = RemovedItemsLeft(removed_names, removed, left);
  const int32_t others = left - removed;
  if (others > 0) {
    why += why.empty() ? std::string("the store did not accept ") + (one ? "it" : "them")
                       : "; the store did not accept the other " + std::to_string(others);
    // Under another mark the review takes no proposal, and no grid shows one.
    why += marked ? std::string("; grid TAB --updates lists ") + (others == 1 ? "it" : "them")
                  : std::string(
                        ": the account is marked as holding recent updates, not "
                        "proposals; a full download (download --discard-changes) "
                        "drops ") +
                        (others == 1 ? "it" : "them");
  }
  return CommandFailed(std::to_string(left) + (one ? " proposal is" : " proposals are") +
                       " left (" + (states.empty() ? "of unknown kinds" : states) + "): " + why);
}

}  // namespace

bool ItemCommands::Handles(const std::string& command) {
  return command == "new" || command == "edit" || command == "move" || command == "delete" ||
         command == "revert" || command == "reject" || command == "accept";
}

int ItemCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  if (command == "new") return New(args);
  if (command == "edit") return Edit(args);
  if (command == "move") return Move(args);
  if (command == "accept" || command == "reject") return Proposal(command, args);
  return ChangeState(command, args);
}

int ItemCommands::New(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name, parent_text;
  options.TakeValue("--account", &account_name);
  const bool has_parent = options.TakeValue("--parent", &parent_text);
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  if (words.empty()) return CommandUsage("new needs a kind", kUsage);
  const Kind* kind = FindKind(words[0]);
  if (!kind) return UnknownKind(words[0]);
  int32_t parent_id = -1;
  if (kind->parent == Parent::kNone && has_parent) {
    return CommandUsage(std::string("a ") + kind->label + " takes no --parent", kUsage);
  }
  if (kind->parent != Parent::kNone && !(has_parent && ReadId(parent_text, &parent_id))) {
    return CommandUsage(std::string("a new ") + kind->label + " needs --parent ID of its " +
                            (kind->parent == Parent::kCampaign ? "campaign" : "ad group"),
                        kUsage);
  }
  std::vector<Assignment> assignments(words.size() - 1);
  int status = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!ReadAssignment(*kind, words[i], &assignments[i - 1], &status)) return status;
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  if ((status = SelectWritableAccount(application_, account_name, &account)) != 0) return status;
  if ((status = CheckMoney(account, *kind, assignments)) != 0) return status;
  nsCOMPtr<nsISupports> made = MakeItem(application_, *kind);
  if (!made) return 1;
  if (kind->parent != Parent::kNone && !SetParent(application_, *kind, made, parent_id)) return 1;
  if (!ApplyAll(made, *kind, assignments)) return 1;
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(made);
  int32_t id = -1;
  nsresult rv = item->Add(&id);
  const std::string said = item->GetRawItem()->refusal();
  EndStoreDiagnostic(said);
  if (NS_FAILED(rv)) {
    return StoreRefused(account, std::string("the store refused the new ") + kind->label, rv, said);
  }
  // A failed write leaves no row behind the id.
  nsCOMPtr<WIRyxDbItem> stored = ReadBack(application_, *kind, id);
  if (!stored || StateOf(stored) != NEW) {
    return NotTaken(
        account, std::string("the store refused the new ") + kind->label + StoreReason(said, ""));
  }
  fprintf(out_, "added %s %d\n", kind->name, id);
  // A new campaign takes defaults the local checks flag (no network, every
  // country): say what the checks say and which fields clear it.
  if (kind->parent == Parent::kNone) {
    const std::string flagged = ValidationTextsOf(application_, stored);
    if (!flagged.empty()) {
      fprintf(out_, "the local checks flag %s %d: %s\n", kind->name, id,
              TerminalText(flagged).c_str());
    }
  }
  return 0;
}

int ItemCommands::Edit(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name;
  options.TakeValue("--account", &account_name);
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  if (words.size() < 3) return CommandUsage("edit needs a kind, an id and FIELD=VALUE", kUsage);
  const Kind* kind = FindKind(words[0]);
  if (!kind) return UnknownKind(words[0]);
  int32_t id = -1;
  if (!ReadId(words[1], &id)) return CommandUsage("bad id " + words[1], kUsage);
  std::vector<Assignment> assignments(words.size() - 2);
  int status = 0;
  for (size_t i = 2; i < words.size(); ++i) {
    if (!ReadAssignment(*kind, words[i], &assignments[i - 2], &status)) return status;
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  if ((status = SelectWritableAccount(application_, account_name, &account)) != 0) return status;
  if ((status = CheckMoney(account, *kind, assignments)) != 0) return status;
  nsCOMPtr<WIRyxDbItem> item = LoadItem(application_, *kind, id);
  if (!item) return 1;
  const int32_t state_before = StateOf(item);
  if (!ApplyAll(item, *kind, assignments)) return 1;
  const RyxDbItem* wanted = item->GetRawItem();
  const FieldMask touched = wanted->field_mask();
  int32_t carrier = -1;
  nsresult rv = item->Change(&carrier);
  const std::string said = item->GetRawItem()->refusal();
  EndStoreDiagnostic(said);
  const std::string what = std::string(kind->label) + " " + words[1];
  if (NS_FAILED(rv)) {
    return StoreRefused(account, "the store refused the change of " + what, rv, said);
  }
  // Neither the result nor the call tells a refusal apart (an edit of a row
  // edited before also gives -1): the row the item now lives in must hold
  // every value given.
  nsCOMPtr<WIRyxDbItem> stored = ReadBack(application_, *kind, wanted->local_id());
  if (!stored || (stored->GetRawItem()->DifferingFieldsMask(wanted) & touched) != 0 ||
      stored->GetRawItem()->comment() != wanted->comment()) {
    return NotTaken(account, "the store refused the change of " + what +
                                 StoreReason(said, RefusalReason(state_before)));
  }
  // -1: the row the item names took the edit (a new row, one edited
  // before, or the copy under its moved ad group).
  fprintf(out_, "changed %s %d\n", kind->name, carrier < 0 ? wanted->local_id() : carrier);
  return 0;
}

int ItemCommands::Move(const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name, parent_text;
  options.TakeValue("--account", &account_name);
  const bool has_parent = options.TakeValue("--to", &parent_text);
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  if (words.size() != 2) return CommandUsage("move needs a kind and an id", kUsage);
  const Kind* kind = FindKind(words[0]);
  if (!kind) return UnknownKind(words[0]);
  if (kind->parent == Parent::kNone) {
    return CommandUsage(std::string("a ") + kind->label + " has no parent to move to", kUsage);
  }
  int32_t id = -1, parent_id = -1;
  if (!ReadId(words[1], &id)) return CommandUsage("bad id " + words[1], kUsage);
  const Kind& parent_kind = *FindKind(kind->parent == Parent::kCampaign ? "campaign" : "adgroup");
  if (!(has_parent && ReadId(parent_text, &parent_id))) {
    return CommandUsage(std::string("move needs --to ID of the new ") + parent_kind.label, kUsage);
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectWritableAccount(application_, account_name, &account);
  if (status != 0) return status;
  nsCOMPtr<WIRyxDbItem> item = LoadItem(application_, *kind, id);
  if (!item) return 1;
  const std::string what = std::string(kind->label) + " " + words[1];
  const std::string where = std::string(parent_kind.label) + " " + parent_text;
  // The tree offers only the parents that stand for an item now.
  nsCOMPtr<WIRyxDbItem> parent = LoadItem(application_, parent_kind, parent_id);
  if (!parent) return 1;
  if (!IsLiveState(StateOf(parent))) {
    return CommandFailed("cannot move the " + what + " under the " + where +
                         RefusalReason(StateOf(parent)));
  }
  const int32_t state_before = StateOf(item);
  const int32_t parent_before = item->GetRawItem()->LocalParentId();
  if (!SetParent(application_, *kind, item, parent_id)) return 1;
  int32_t carrier = -1;
  nsresult rv = item->Change(&carrier);
  const std::string said = item->GetRawItem()->refusal();
  EndStoreDiagnostic(said);
  if (NS_FAILED(rv)) {
    return StoreRefused(account, "the store refused to move the " + what, rv, said);
  }
  // The store leaves the item at the row that now holds it: a new row for
  // a first move, the same or the home row when a change pair moves. -1 is
  // both a refusal and some of these, so the row tells.
  const int32_t moved_id = item->GetRawItem()->local_id();
  nsCOMPtr<WIRyxDbItem> moved = ReadBack(application_, *kind, moved_id);
  if (parent_before == parent_id || !moved || !IsLiveState(StateOf(moved)) ||
      moved->GetRawItem()->LocalParentId() != parent_id) {
    const std::string reason =
        parent_before == parent_id
            ? ": it is under that " + std::string(parent_kind.label) + " already"
            : RefusalReason(state_before);
    return NotTaken(account, "the store refused to move the " + what + StoreReason(said, reason));
  }
  fprintf(out_, "moved %s %d to %s %d\n", kind->name, moved_id, parent_kind.name, parent_id);
  return 0;
}

// After a delete or an accepted delete of the campaign or ad group |id|:
// tells how many unsent changes under it the upload will hold back. 1,
// after the error line, when they cannot be counted.
static int NoteHeldBack(FILE* out, WIRyxAccountInfo* account, const Kind& kind, int32_t id) {
  const bool campaign = kind.name == std::string("campaign");
  if (!campaign && kind.name != std::string("adgroup")) return 0;
  int32_t held = 0;
  if (!CountHeldBack(account, campaign ? id : -1, campaign ? -1 : id, &held)) return 1;
  const std::string note = HeldBackNote(held);
  if (!note.empty()) fprintf(out, "%s\n", note.c_str());
  return 0;
}

int ItemCommands::ChangeState(const std::string& command, const std::vector<std::string>& args) {
  CommandArgs options(args);
  std::string account_name;
  options.TakeValue("--account", &account_name);
  const bool creations_only = command == "revert" && options.TakeFlag("--creations-only");
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  if (words.size() != 2) return CommandUsage(command + " needs a kind and an id", kUsage);
  const Kind* kind = FindKind(words[0]);
  if (!kind) return UnknownKind(words[0]);
  int32_t id = -1;
  if (!ReadId(words[1], &id)) return CommandUsage("bad id " + words[1], kUsage);

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectWritableAccount(application_, account_name, &account);
  if (status != 0) return status;
  nsCOMPtr<WIRyxDbItem> item = LoadItem(application_, *kind, id);
  if (!item) return 1;
  const std::string what = std::string(kind->label) + " " + words[1];
  const int32_t state_before = StateOf(item);
  const bool creation = state_before == NEW || state_before == MOVED_TO ||
                        state_before == MOVED_TO_IS_EDIT || state_before == PROPOSED_NEW ||
                        state_before == PROPOSED_MOVED_TO ||
                        state_before == PROPOSED_MOVED_TO_IS_EDIT;
  // A new campaign or ad group goes with the new rows under it (the
  // store reverts them as well), which are counted before they go.
  std::string dropped;
  const bool campaign = kind->name == std::string("campaign");
  if (state_before == NEW && (campaign || kind->name == std::string("adgroup")) &&
      !NewRowsUnderNote(account, campaign ? id : -1, campaign ? -1 : id, &dropped)) {
    return 1;
  }
  int32_t remains = -1;
  nsresult rv = NS_OK;
  if (command == "revert" && (state_before == NORMAL || state_before == NO_LONGER_ON_SERVER)) {
    // The row holds the service's version alone: a revert would change
    // nothing, and is not told as done.
    return CommandFailed("nothing to revert: the " + what + " holds no unsent change");
  }
  if (command == "delete") {
    const RyxDbItem* stored = item->GetRawItem();
    if (state_before == DELETED || state_before == NO_LONGER_ON_SERVER ||
        (stored && stored->DeletedOnService())) {
      return CommandFailed("the " + what + " is already deleted");
    }
    bool deletable = false;
    rv = item->GetDeletable(&deletable);
    if (NS_SUCCEEDED(rv) && !deletable) return CommandFailed("the " + what + " cannot be deleted");
  }
  if (command != "delete") {
    rv = item->Revert(creations_only, &remains);
  } else if (NS_SUCCEEDED(rv)) {
    rv = item->Remove(&remains);
  }
  const std::string said = item->GetRawItem()->refusal();
  EndStoreDiagnostic(said);
  if (NS_FAILED(rv)) {
    return StoreRefused(account, "cannot " + command + " the " + what, rv, said);
  }
  // Both calls answer a refusal with an id like a success's: the rows say
  // what happened. A delete leaves the row deleted or gone; a revert leaves
  // no change at the id it answers (none at all when it answers -1), except
  // for what --creations-only leaves alone.
  // The store names the row it changed: the copy, for a child of a moved
  // ad group.
  const int32_t changed = item->GetRawItem()->local_id();
  nsCOMPtr<WIRyxDbItem> after = ReadBack(application_, *kind, remains < 0 ? changed : remains);
  bool done = false;
  if (command == "delete") {
    done = !after || StateOf(after) == DELETED || StateOf(after) == NO_LONGER_ON_SERVER;
  } else if (creations_only && !creation) {
    done = true;
  } else if (remains >= 0 && remains == changed && after && StateOf(after) == NEW) {
    // A new row that stays is the copy under a moved ad group: it gave up
    // its own changes and stays where its ad group went.
    done = true;
  } else {
    done = remains < 0 ? !after : (after && !IsChangedState(StateOf(after)));
  }
  if (!done) {
    return NotTaken(account, "the store refused to " + command + " the " + what +
                                 StoreReason(said, RefusalReason(state_before)));
  }
  const char* done_word = command == "delete" ? "deleted" : "reverted";
  if (remains < 0) {
    fprintf(out_, "%s %s %d, which is gone\n", done_word, kind->name, changed);
    if (!dropped.empty()) fprintf(out_, "%s\n", dropped.c_str());
  } else {
    fprintf(out_, "%s %s %d\n", done_word, kind->name, remains);
  }
  if (command == "delete" && after) return NoteHeldBack(out_, account, *kind, id);
  return 0;
}

int ItemCommands::Proposal(const std::string& command, const std::vector<std::string>& args) {
  const bool accept = command == "accept";
  CommandArgs options(args);
  std::string account_name;
  options.TakeValue("--account", &account_name);
  const bool all = accept && options.TakeFlag("--all");
  const bool merge = !accept && options.TakeFlag("--merge");
  std::vector<std::string> words;
  std::string error;
  if (!options.Finish(&words, &error)) return CommandUsage(error, kUsage);
  if (all && !words.empty()) return CommandUsage("accept --all takes no item", kUsage);
  const Kind* kind = nullptr;
  int32_t id = -1;
  if (!all) {
    if (words.size() != 2) return CommandUsage(command + " needs a kind and an id", kUsage);
    if (!(kind = FindKind(words[0]))) return UnknownKind(words[0]);
    if (!ReadId(words[1], &id)) return CommandUsage("bad id " + words[1], kUsage);
  }

  nsCOMPtr<WIRyxAccountInfo> account;
  int status = SelectWritableAccount(application_, account_name, &account);
  if (status != 0) return status;
  if (all) {
    bool cancelled = false;
    const int32_t waiting_before = WaitingProposals(application_);
    std::vector<std::string> unlisted_names;
    int32_t unlisted_before = 0;
    if (!NameUnlistedProposalRows(account, kNamedUnlistedRows, &unlisted_names, &unlisted_before))
      return 1;
    // A mark left behind by a run that ended after the account file's
    // commit is cleared by the store's pass, which then accepts nothing;
    // the pass also links a proposal row no grid lists to its item where
    // the item is still here.
    const bool stale_mark =
        waiting_before == 0 && StoredHasUpdates(application_, account) == kUpdatesProposals;
    if (waiting_before == 0 && !stale_mark) {
      fprintf(out_, "nothing to accept: no proposal waits\n");
      TellUnlistedRowsLeft(out_, unlisted_names, unlisted_before);
      return 0;
    }
    // Counted before: once accepted, nothing tells these rows apart.
    const std::vector<std::string> notes = AcceptAllNotes(application_);
    nsresult rv = AcceptEveryProposal(application_, account, out_, &cancelled);
    if (cancelled) return CommandFailed("accept cancelled: no proposal was accepted");
    if (NS_FAILED(rv)) return StoreRefused(account, "cannot accept the proposals", rv, "");
    // The file's proposal rows tell what is left, whatever the mark says:
    // one the main file failed to clear marks none, and one that hides
    // proposal rows (an older change download's) left every row untaken.
    const bool marked = StoredHasUpdates(application_, account) == kUpdatesProposals;
    const int32_t left = WaitingProposals(application_);
    int32_t unlisted = 0;
    if (!NameUnlistedProposalRows(account, kNamedUnlistedRows, &unlisted_names, &unlisted))
      return 1;
    if (left != 0) {
      return TellLeftProposals(application_, out_, account, waiting_before, left, marked, notes,
                               unlisted_names, unlisted);
    }
    const bool accepted = waiting_before > 0 || unlisted < unlisted_before;
    fprintf(out_,
            accepted ? "every proposal accepted\n" : "nothing to accept: no proposal waits\n");
    // A proposal row no grid lists keeps the mark, rightly.
    if (marked && unlisted == 0) {
      fprintf(out_,
              "the main file still marks proposals as waiting (the store could not clear the "
              "mark); the next change clears it\n");
    }
    for (const std::string& note : notes) fprintf(out_, "%s\n", TerminalText(note).c_str());
    TellUnlistedRowsLeft(out_, unlisted_names, unlisted);
    int32_t held = 0;
    int32_t on_service = 0;
    if (!CountHeldBack(account, -1, -1, &held, &on_service)) return 1;
    if (held > 0 && on_service == 0) {
      fprintf(out_,
              "%d unsent %s under deleted campaigns or ad groups will not be sent while "
              "those stay deleted (revert the deletes to send them)\n",
              held, held == 1 ? "change" : "changes");
    } else if (held > 0) {
      fprintf(out_,
              "%d unsent %s under deleted campaigns or ad groups will not be sent until you "
              "%s\n",
              held, held == 1 ? "change" : "changes", HeldBackWayOut(held, on_service).c_str());
    }
    return 0;
  }
  status = ReviewOne(application_, out_, accept, merge, *kind, id, account);
  if (status != 0 || !accept) return status;
  // An accepted delete of a parent holds back the unsent work under it.
  nsCOMPtr<WIRyxDbItem> now = ReadBack(application_, *kind, id);
  if (now && StateOf(now) == DELETED) return NoteHeldBack(out_, account, *kind, id);
  return 0;
}

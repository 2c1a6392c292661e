/*
 * Reads an exchange document, plain or zipped, as a stream and hands its account, campaigns, ad
 * groups, criteria and text ads to a RyxImport while parsing is still under way. ParseFile picks
 * the stream and ParseStream runs the Expat driver; its callbacks resolve element names to tags
 * and step a table-driven state machine whose handlers fill the current item. An item goes to the
 * import when its own data is complete, ahead of what is nested in it. seen_ gathers the fields
 * read and becomes the masks passed along. A handler's failure goes to Abort, which silences later
 * callbacks.
 */
#include "exchange/xml_parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "exchange/xml_data.h"
#include "platform/crash_point.h"
#include "platform/file_input_stream.h"
#include "platform/zip_reader.h"
#include "service/error_codes.h"
#include "store/base/date_utils.h"
#include "store/base/store_error.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

namespace {

// Tag ids: the element literals' indices; kEnd is the end of the element.
enum Tag {
  // The constructor registers xml_literals_[i] under tag i, so this order and that array's must
  // agree entry by entry. kEnd has to stay last: GetTransition uses kEnd + 1 as the width of one
  // state's row.
  kTXVData = 0,
  kTAccounts,
  kTAccount,
  kTCampaigns,
  kTCampaign,
  kTAdGroups,
  kTAdGroup,
  kTCreatives,
  kTTextAds,
  kTTextAd,
  kTCriteria,
  kTKeywords,
  kTKeyword,
  kTWebsites,
  kTWebsite,
  kTCampaignData,
  kTName,
  kTDailyBudget,
  kTStartDate,
  kTEndDate,
  kTNetworkTargeting,
  kTNetworkType,
  kTContentBids,
  kTStatus,
  kTLanguageTargeting,
  kTLanguage,
  kTGeoTargeting,
  kTCountries,
  kTCountry,
  kTAdGroupData,
  kTMaxCPC,
  kTMaxContentCPC,
  kTMaxCPM,
  kTKeywordData,
  kTText,
  kTType,
  kTDestinationURL,
  kTExemptionRequest,
  kTCritPaused,
  kTWebsiteData,
  kTUrl,
  kTTextAdData,
  kTHeadline,
  kTDescription1,
  kTDescription2,
  kTDisplayURL,
  kTAdDeleted,
  kTComment,
  kEnd,
};

// kBadContent is for documents that break this parser's own rules, kXmlError for errors Expat
// reports, kTooNew for a major version of 2 or more, and kImportFailed for trouble with the zip
// container or the stream.
const nsresult kBadContent = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportBadContent);
const nsresult kXmlError = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportXmlError);
const nsresult kTooNew = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportVersionTooNew);
const nsresult kImportFailed = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);

// A whole decimal number of 64 bits: no trailing text, no overflow.
bool ParseInt64(const char* text, int64_t* value) {
  if (!text || !*text) return false;
  // strtoll sets errno only on overflow, so a stale ERANGE would refuse a good number. Together
  // with the test of |end|, "42" passes while "42x" and "1.5" do not; a sign or leading white
  // space is accepted.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end != '\0') return false;
  *value = parsed;
  return true;
}

// xsd:dateTime as the writer produces it, with an optional fraction and
// zone offset; seconds since 1970, -1 when unreadable.
int64_t ParseDateTime(const char* text) {
  if (!text) return -1;
  int year, month, day, hour, minute, second, used = 0;
  // %n counts the characters consumed, and 19 is the length of "2007-03-05T08:30:00".
  // "2007-3-5T8:30:00" also yields six numbers but ends at 16, so the shortened form is refused.
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &used) != 6 ||
      used != 19) {
    return -1;
  }
  const char* rest = text + used;
  if (*rest == '.') {
    ++rest;
    if (!(*rest >= '0' && *rest <= '9')) return -1;
    while (*rest >= '0' && *rest <= '9') ++rest;
  }
  int offset = 0;
  if (*rest == 'Z') {
    ++rest;
  } else if (*rest == '+' || *rest == '-') {
    int hours, minutes, n = 0;
    if (std::sscanf(rest + 1, "%2d:%2d%n", &hours, &minutes, &n) != 2 || n != 5) return -1;
    // The sign must be read before |rest| moves on. "+05:30" gives 330 minutes, or 19800 seconds,
    // which the return subtracts: 08:30:00+05:30 becomes 03:00:00 UTC.
    offset = (hours * 60 + minutes) * 60 * (*rest == '-' ? -1 : 1);
    rest += 6;
  }
  if (*rest != '\0' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return -1;
  }
  // struct tm counts years from 1900 and months from 0. timegm takes the fields as UTC, so the
  // zone of the machine plays no part in the result.
  struct tm broken = {};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = minute;
  broken.tm_sec = second;
  return static_cast<int64_t>(timegm(&broken)) - offset;
}

// Tests the form of a code, not whether such a language exists. A code that fails here is dropped
// by OnCampaignLanguageCountryCode without failing the import.
bool IsLanguageCode(const std::string& code) {
  if (code == "zh-CN" || code == "zh-TW") return true;
  return code.size() == 2 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z';
}

bool IsCountryCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// Keeps the first bytes of |value| (null: none) in |kept|, enough for
// BoundedValue to tell whether the value was longer than its bound.
constexpr size_t kValueBound = 40;
void KeepValueStart(const char* value, bool* has, std::string* kept) {
  *has = value != nullptr;
  // Up to 41 bytes are kept, one more than the bound, so a longer value still shows as too long
  // later. For a null value |kept| retains an earlier item's text, so readers must look at |has|
  // first.
  if (value) kept->assign(value, strnlen(value, kValueBound + 1));
}

// The file's value, bounded (never inside a character): the host escapes
// what it shows.
std::string BoundedValue(const std::string& text) {
  if (text.size() <= kValueBound) return text;
  // Steps back while the first byte to be cut is a UTF-8 continuation byte. If a three-byte
  // character starts at byte 39, text[40] is a continuation, |end| becomes 39, and the whole
  // character is left out before the dots.
  size_t end = kValueBound;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

}  // namespace

XMLParser::XMLParser(RyxImport* import) : import_(import) {
  // The literals are distinct: each name has one slot.
  for (int i = 0; i < XMLData::kElementCount; ++i) AddTagName(XMLData::xml_literals_[i], i);
}

XMLParser::~XMLParser() = default;

NS_IMETHODIMP XMLParser::QueryInterface(const nsIID& iid, void** result) {
  return platform::QueryInterfaceHelper<nsIExpatSink>(this, iid, result);
}

NS_IMETHODIMP_(nsrefcnt) XMLParser::Release() {
  nsrefcnt count = --ref_count_;
  if (count == 0) {
    // If the destructor causes a reference to be taken and released again, a count of zero would
    // reach zero a second time and delete twice. The result comes from the local |count| because
    // the member is gone after the delete.
    ref_count_ = 1;
    delete this;
  }
  return count;
}

// Each row reads: in this state, on this tag, run the handler (if one is given) and go to the next
// state. A start tag without a row refuses the document, which is how order and nesting are
// enforced: state 8, after a campaign's ad groups, has no row for criteria. An end without a row
// returns to the state saved at the element's start. Next state 0 in an end row means the same,
// which lets several parents share states 61 to 64.
const std::vector<XMLParser::Transition>& XMLParser::StateMachine() {
  static const std::vector<Transition> table = [] {
    std::vector<Transition> t = {
        {0, kTXVData, &XMLParser::OnXVData, 2},
        {2, kTAccounts, nullptr, 3},
        {3, kTAccount, &XMLParser::OnAccount, 4},
        {4, kTCampaigns, &XMLParser::OnContainerStart, 5},
        {4, kEnd, nullptr, 22},
        {5, kTCampaign, &XMLParser::OnCampaignStart, 6},
        {5, kEnd, &XMLParser::OnContainerEnd, 21},
        {6, kTAdGroups, &XMLParser::OnAdGroupsStart, 9},
        {6, kTCriteria, &XMLParser::OnCampaignCriteria, 16},
        {6, kTCampaignData, &XMLParser::OnCampaignDataStart, 24},
        {6, kEnd, &XMLParser::OnCampaignEnd, 5},
        {7, kTAdGroups, &XMLParser::OnContainerStart, 9},
        {9, kTAdGroup, &XMLParser::OnAdGroupStart, 10},
        {9, kEnd, &XMLParser::OnContainerEnd, 8},
        {10, kTCreatives, &XMLParser::OnAdGroupDataComplete, 12},
        {10, kTCriteria, &XMLParser::OnAdGroupCriteria, 16},
        {10, kTAdGroupData, &XMLParser::OnAdGroupDataStart, 39},
        {10, kEnd, &XMLParser::OnAdGroupDataComplete, 9},
        {11, kTCreatives, nullptr, 12},
        {11, kTCriteria, &XMLParser::OnCriteria, 16},
        {12, kTTextAds, &XMLParser::OnContainerStart, 13},
        {12, kEnd, nullptr, 11},
        {13, kTTextAd, &XMLParser::OnTextAdStart, 14},
        {13, kEnd, &XMLParser::OnContainerEnd, 15},
        {14, kTTextAdData, &XMLParser::OnTextAdData, 45},
        {14, kEnd, &XMLParser::OnTextAdEnd, 13},
        {15, kEnd, nullptr, 11},
        {16, kTKeywords, &XMLParser::OnContainerStart, 17},
        {16, kTWebsites, &XMLParser::OnContainerStart, 19},
        {16, kEnd, nullptr, 11},
        {17, kTKeyword, &XMLParser::OnKeywordStart, 18},
        {17, kEnd, &XMLParser::OnContainerEnd, 16},
        {18, kTKeywordData, &XMLParser::OnKeywordData, 54},
        {18, kEnd, &XMLParser::OnKeywordEnd, 17},
        {19, kTWebsite, &XMLParser::OnWebsiteStart, 20},
        {19, kEnd, &XMLParser::OnContainerEnd, 16},
        {20, kTWebsiteData, &XMLParser::OnWebsiteData, 58},
        {20, kEnd, &XMLParser::OnWebsiteEnd, 19},
        {21, kEnd, nullptr, 22},
        {22, kEnd, nullptr, 23},
        {23, kEnd, nullptr, 1},
        {24, kTName, nullptr, 25},
        {24, kTDailyBudget, nullptr, 26},
        {24, kTStartDate, nullptr, 27},
        {24, kTEndDate, nullptr, 28},
        {24, kTNetworkTargeting, &XMLParser::OnNetworkTargetingStart, 29},
        {24, kTContentBids, nullptr, 31},
        {24, kTStatus, nullptr, 32},
        {24, kTLanguageTargeting, &XMLParser::OnLanguageTargetingStart, 33},
        {24, kTGeoTargeting, &XMLParser::OnGeoTargetingStart, 35},
        {24, kTComment, nullptr, 64},
        {25, kEnd, &XMLParser::OnCampaignName, 24},
        {26, kEnd, &XMLParser::OnCampaignDailyBudget, 24},
        {27, kEnd, &XMLParser::OnCampaignStartDate, 24},
        {28, kEnd, &XMLParser::OnCampaignEndDate, 24},
        {29, kTNetworkType, nullptr, 30},
        {30, kEnd, &XMLParser::OnCampaignNetworkType, 29},
        {31, kEnd, &XMLParser::OnCampaignContentBids, 24},
        {32, kEnd, &XMLParser::OnCampaignStatus, 24},
        {33, kTLanguage, nullptr, 34},
        {33, kEnd, &XMLParser::OnLanguageTargetingEnd, 24},
        {34, kEnd, &XMLParser::OnCampaignLanguageCountryCode, 33},
        {35, kTCountries, nullptr, 36},
        {36, kTCountry, nullptr, 37},
        {36, kEnd, &XMLParser::OnCountriesEnd, 38},
        {37, kEnd, &XMLParser::OnCampaignLanguageCountryCode, 36},
        {39, kTName, nullptr, 40},
        {39, kTStatus, nullptr, 44},
        {39, kTMaxCPC, nullptr, 41},
        {39, kTMaxContentCPC, nullptr, 43},
        {39, kTMaxCPM, nullptr, 42},
        {39, kTComment, nullptr, 64},
        {40, kEnd, &XMLParser::OnAdGroupName, 39},
        {41, kEnd, &XMLParser::OnAdGroupMaxCPC, 39},
        {42, kEnd, &XMLParser::OnAdGroupMaxCPM, 39},
        {43, kEnd, &XMLParser::OnAdGroupMaxContentCPC, 39},
        {44, kEnd, &XMLParser::OnAdGroupStatus, 39},
        {45, kTStatus, nullptr, 52},
        {45, kTDestinationURL, nullptr, 50},
        {45, kTExemptionRequest, nullptr, 51},
        {45, kTHeadline, nullptr, 46},
        {45, kTDescription1, nullptr, 47},
        {45, kTDescription2, nullptr, 48},
        {45, kTDisplayURL, nullptr, 49},
        {45, kTAdDeleted, nullptr, 53},
        {45, kTComment, nullptr, 64},
        {46, kEnd, &XMLParser::OnTextAdHeadline, 45},
        {47, kEnd, &XMLParser::OnTextAdDescription1, 45},
        {48, kEnd, &XMLParser::OnTextAdDescription2, 45},
        {49, kEnd, &XMLParser::OnTextAdDisplayURL, 45},
        {50, kEnd, &XMLParser::OnTextAdDestinationURL, 45},
        {51, kEnd, &XMLParser::OnTextAdExemptionRequest, 45},
        {52, kEnd, &XMLParser::OnTextAdStatus, 45},
        {53, kEnd, &XMLParser::OnTextAdDeleted, 45},
        {54, kTMaxCPC, nullptr, 57},
        {54, kTText, nullptr, 55},
        {54, kTType, nullptr, 56},
        {54, kTDestinationURL, nullptr, 61},
        {54, kTExemptionRequest, nullptr, 62},
        {54, kTCritPaused, nullptr, 63},
        {54, kTComment, nullptr, 64},
        {55, kEnd, &XMLParser::OnKeywordText, 54},
        {56, kEnd, &XMLParser::OnKeywordMatchType, 54},
        {57, kEnd, &XMLParser::OnKeywordMaxCPC, 54},
        {58, kTMaxCPM, nullptr, 60},
        {58, kTDestinationURL, nullptr, 61},
        {58, kTExemptionRequest, nullptr, 62},
        {58, kTCritPaused, nullptr, 63},
        {58, kTUrl, nullptr, 59},
        {58, kTComment, nullptr, 64},
        {59, kEnd, &XMLParser::OnWebsiteURL, 58},
        {60, kEnd, &XMLParser::OnWebsiteMaxCPM, 58},
        {61, kEnd, &XMLParser::OnCriterionDestinationURL, 0},
        {62, kEnd, &XMLParser::OnCriterionExemptionRequest, 0},
        {63, kEnd, &XMLParser::OnCriterionPaused, 0},
        {64, kEnd, &XMLParser::OnComment, 0},
    };
    std::sort(t.begin(), t.end(), [](const Transition& a, const Transition& b) {
      return a.state != b.state ? a.state < b.state : a.tag < b.tag;
    });
    return t;
  }();
  return table;
}

const XMLParser::Transition* XMLParser::GetTransition(int state, int tag) {
  // Each (state, tag) pair's entry of the sorted table, found once by its
  // lower bound, so that the look-up for every element is one load.
  static const std::vector<const Transition*> index = [] {
    const std::vector<Transition>& table = StateMachine();
    int states = 0;
    for (const Transition& t : table) states = std::max(states, t.state + 1);
    // One row of kEnd + 1 = 49 slots for each state, with null where the table has no entry. State
    // 24 with kTName, which is 16, sits at 24 * 49 + 16 = 1192. The pointers lead into the static
    // table and stay good for the life of the program.
    std::vector<const Transition*> built(static_cast<size_t>(states) * (kEnd + 1), nullptr);
    // Walking backwards lets the earliest of several rows for one pair be written last and so win,
    // as a lower bound search would find it.
    for (size_t i = table.size(); i-- > 0;) {
      built[static_cast<size_t>(table[i].state) * (kEnd + 1) + table[i].tag] = &table[i];
    }
    return built;
  }();
  if (state < 0 || tag < 0 || tag > kEnd) return nullptr;
  const size_t at = static_cast<size_t>(state) * (kEnd + 1) + tag;
  return at < index.size() ? index[at] : nullptr;
}

// ---- Files and streams --------------------------------------------------------

nsresult XMLParser::ParseFile(nsIFile* file) {
  // Failures found before ParseStream takes over are returned directly, and OnComplete is not
  // called for them. Only ParseStream reports to the import.
  if (!file) return NS_ERROR_NULL_POINTER;
  nsCOMPtr<nsZipReader> zip = new nsZipReader();
  zip->SetMaxEntriesForTesting(max_entries_);
  zip->SetMaxInflatedForTesting(max_inflated_);
  nsresult rv = zip->Open(file);
  // This one code selects the plain XML path, so the file is opened afresh and read from its start
  // by the flat stream.
  if (rv == NS_ERROR_FILE_CORRUPTED) {
    // Not a zip container at all: a plain XML file.
    nsCOMPtr<nsFileInputStream> flat = new nsFileInputStream();
    rv = flat->Init(file);
    if (NS_FAILED(rv)) return rv;
    return ParseStream(flat);
  }
  // Past this point the file is a zip: a fault inside it is a damaged
  // archive, never a reason to read it a second time as plain XML.
  if (rv == NS_ERROR_FILE_TOO_BIG) return kImportFailed;
  if (NS_FAILED(rv)) return rv;
  std::string name = "data.xml";
  nsCOMPtr<nsIInputStream> entry;
  rv = zip->GetInputStream(name, getter_AddRefs(entry));
  // An archive without an entry of the expected name may still hold the document under another
  // one, so its first entry is tried. Other failures to open the entry are not retried.
  if (rv == NS_ERROR_FILE_NOT_FOUND) {
    rv = zip->FindFirstEntry(&name);
    if (NS_SUCCEEDED(rv)) rv = zip->GetInputStream(name, getter_AddRefs(entry));
  }
  if (NS_FAILED(rv)) return kImportFailed;
  // One pass: a damaged or oversized entry stops the parse where it is
  // found, and OnComplete hears of it before the import can keep anything.
  return ParseStream(entry);
}

// Runs one whole document and then tells the import how it went, on failure as well. It does not
// reset state_ or skip_depth_: after a finished document state_ is 1, which has no rows, and after
// a refusal skip_depth_ is -1, so neither parser would read a second document.
nsresult XMLParser::ParseStream(nsIInputStream* stream) {
  if (!stream) return NS_ERROR_NULL_POINTER;
  ExpatDriver driver;
  // Points at a local object, so it is set only while Parse runs. Abort and NoteItemStart test it
  // for null.
  driver_ = &driver;
  nsresult rv = driver.Parse(stream, this);
  driver_ = nullptr;
  nsresult status;
  // The parser's own refusal comes first, because stopping the driver can make Parse fail too and
  // that code would say less. A result_ of 1 is no verdict: if the stream is fine but the end
  // state was not reached, the status becomes NS_ERROR_FAILURE.
  if (NS_FAILED(result_) && result_ != 1) {
    status = result_;
  } else if (NS_FAILED(rv)) {
    // The stream failed: a damaged or oversized container entry.
    status = NS_IS_RYX_ERROR(rv) ? rv : kImportFailed;
  } else if (result_ == 0) {
    status = NS_OK;
  } else {
    status = NS_ERROR_FAILURE;
  }
  stream->Close();
  nsresult completed = import_ ? import_->OnComplete(status) : NS_OK;
  // A write the store refused (a full disk, a read-only folder) is the
  // cause of whatever the item step then made of it.
  if (IsStoreFailureResult(completed)) return completed;
  return NS_FAILED(status) ? status : completed;
}

// ---- Expat sink ---------------------------------------------------------------

size_t XMLParser::TagSlotOf(const char* local, size_t length) {
  // The mix reads the first, middle and last byte, so |length| must be at least 1. AddTagName
  // skips empty literals and ResolveTagName turns away names without a local part to keep to that.
  const auto byte = [local](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(local[at]));
  };
  return (length * 7 + byte(0) * 3 + byte(length / 2) + byte(length - 1) * 5) % kTagSlots;
}

void XMLParser::AddTagName(const char* local, int tag) {
  const size_t length = std::strlen(local);
  if (length == 0) return;
  std::string& name = tag_names_[tag];
  // The stored form must match, byte for byte, what the driver passes as an element name:
  // namespace, separator, local part.
  name = std::string(XMLData::kRYXNamespace) + '\xFF' + local;
  size_t at = TagSlotOf(local, length);
  while (tag_slots_[at].name) at = (at + 1) % kTagSlots;
  // The slot borrows the string's characters, so tag_names_ must not change once filled.
  // Collisions move on to the next slot, and both this search and the look-up stop only at an
  // empty one, so kTagSlots must exceed the number of names.
  tag_slots_[at] = TagSlot{name.c_str(), name.size(), tag};
}

int XMLParser::ResolveTagName(const char* name) const {
  static constexpr size_t uri_length = std::char_traits<char>::length(XMLData::kRYXNamespace);
  // Every element start resolves its name: the local part picks a slot of
  // the small table of expanded names, and one comparison of the whole
  // name, namespace and separator included, tells a hit.
  const size_t length = std::strlen(name);
  if (length <= uri_length + 1) return -1;
  // The prefix is not checked here. A name from another namespace only picks an arbitrary slot,
  // and the comparison of the full name then rejects it.
  const char* local = name + uri_length + 1;
  for (size_t at = TagSlotOf(local, length - uri_length - 1); tag_slots_[at].name;
       at = (at + 1) % kTagSlots) {
    const TagSlot& slot = tag_slots_[at];
    if (slot.length == length && std::memcmp(slot.name, name, length) == 0) return slot.tag;
  }
  return -1;
}

// Ends the parse with |code|. The words for the refused item are taken at the first refusal, while
// the item's details are still at hand. Setting skip_depth_ to -1 makes the element and text
// callbacks return at once, should the driver still deliver some after Stop.
nsresult XMLParser::Abort(nsresult code) {
  if (refused_item_.empty() && item_kind_) refused_item_ = RefusedItemWords();
  result_ = code;
  skip_depth_ = -1;
  if (driver_) driver_->Stop();
  return code;
}

NS_IMETHODIMP XMLParser::HandleStartElement(const char* name, const char** attributes,
                                            uint32_t count) {
  // skip_depth_ is -1 after a refusal, 0 while reading, and otherwise the depth inside an unknown
  // element. The negative case must leave first, since the depth test below converts the value to
  // an unsigned type.
  if (skip_depth_ < 0) return NS_OK;
  if (tag_stack_.size() + static_cast<size_t>(skip_depth_) >= max_depth_) {
    Abort(kBadContent);
    return NS_OK;
  }
  // Inside an unknown element even known names are only counted. An unknown element with one child
  // goes 1, 2 on the way in and 1, 0 on the way out, after which reading resumes.
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return NS_OK;
  }
  int tag = ResolveTagName(name);
  // An unknown element below the root is passed over with all its content, whereas a known one in
  // the wrong place is refused by OnStartElement. An unknown root means this is not our document.
  if (tag < 0) {
    if (state_ == 0) {
      Abort(kBadContent);
      return kBadContent;
    }
    skip_depth_ = 1;
    return NS_OK;
  }
  // Pushed before NoteItemStart, which takes the stack size as the item's own depth.
  tag_stack_.push_back(tag);
  // Borrowed from the driver for this call only and cleared afterwards, so Attribute finds nothing
  // in end handlers. What they need must be stored at the start.
  attributes_ = attributes;
  attribute_count_ = count;
  NoteItemStart(tag);
  OnStartElement(tag);
  attributes_ = nullptr;
  attribute_count_ = 0;
  // Drops text that stood before a child element. At an end tag text_ therefore holds just the
  // characters since the last tag.
  text_.clear();
  return NS_OK;
}

nsresult XMLParser::OnStartElement(int tag) {
  const Transition* transition = GetTransition(state_, tag);
  if (!transition) return Abort(kBadContent);
  if (transition->handler) {
    // Handlers see the element through tag_, and still find the old state and the old
    // in_ad_group_, as both change only after the handler succeeds.
    tag_ = tag;
    nsresult rv = (this->*transition->handler)();
    if (NS_FAILED(rv)) return Abort(rv);
  }
  state_stack_.push_back(state_);
  state_ = transition->next;
  // State 10 is entered here by the start of an ad group. The flag then holds for everything
  // nested in it, where criteria mean something else than at campaign level.
  if (state_ == 10) in_ad_group_ = true;
  return NS_OK;
}

NS_IMETHODIMP XMLParser::HandleEndElement(const char*) {
  if (skip_depth_ < 0) return NS_OK;
  if (skip_depth_ > 0) {
    --skip_depth_;
    return NS_OK;
  }
  if (tag_stack_.empty()) return NS_OK;
  int tag = tag_stack_.back();
  // Popped before the end handler runs, so that the size compared with item_depth_ below no longer
  // counts this element.
  tag_stack_.pop_back();
  OnEndElement(tag);
  text_.clear();
  // An item's element ends with the item delivered; the elements of its
  // fields end inside it.
  if (skip_depth_ == 0 && item_kind_ && tag_stack_.size() < item_depth_) item_kind_ = nullptr;
  return NS_OK;
}

// Must run before the element's handler and while its attributes are set, so that a refusal by the
// item's own start handler already names that item. Tags that are not items leave the notes alone.
void XMLParser::NoteItemStart(int tag) {
  switch (tag) {
    case kTCampaign: item_kind_ = "campaign"; break;
    case kTAdGroup: item_kind_ = "ad group"; break;
    case kTKeyword: item_kind_ = "keyword"; break;
    case kTWebsite: item_kind_ = "website"; break;
    case kTTextAd: item_kind_ = "text ad"; break;
    default: return;
  }
  // A campaign is the fifth open element, so its depth is 5. The end of its data element leaves 5
  // on the stack and keeps the note; its own end leaves 4 and clears it. After a nested item ends,
  // no item is noted until the next one starts.
  item_depth_ = tag_stack_.size();
  item_line_ = driver_ ? driver_->CurrentLine() : 0;
  KeepValueStart(Attribute(XMLData::kID), &item_has_id_, &item_id_);
  KeepValueStart(Attribute(XMLData::kOperation), &item_has_operation_, &item_operation_);
}

std::string XMLParser::RefusedItemWords() const {
  std::string words = "the " + std::string(item_kind_) + " at line " + std::to_string(item_line_);
  if (item_has_id_ || item_has_operation_) {
    words += " (";
    if (item_has_id_) words += "id " + BoundedValue(item_id_);
    if (item_has_id_ && item_has_operation_) words += ", ";
    if (item_has_operation_) words += "operation " + BoundedValue(item_operation_);
    words += ")";
  }
  return words;
}

nsresult XMLParser::OnEndElement(int tag) {
  // End rows are found by the current state alone; |tag| only goes to the handler, so that shared
  // handlers such as ContainerFromTag can tell which element closed.
  const Transition* transition = GetTransition(state_, kEnd);
  if (transition && transition->handler) {
    tag_ = tag;
    nsresult rv = (this->*transition->handler)();
    if (NS_FAILED(rv)) return Abort(rv);
  }
  int saved = state_stack_.empty() ? 0 : state_stack_.back();
  if (!state_stack_.empty()) state_stack_.pop_back();
  // Takes the row's next state, or the saved one when there is no row or its next is 0. A comment,
  // state 64, thus returns to 24 in a campaign and to 39 in an ad group.
  int next = transition && transition->next != 0 ? transition->next : saved;
  // Criteria are read by the same states in both places, but their end row leads to 11, inside an
  // ad group. At campaign level the way on is 7, where ad groups may still follow.
  if (state_ == 16 && !in_ad_group_) next = 7;
  state_ = next;
  // State 9 comes back when an ad group has ended, so the flag falls between ad groups and after
  // the last one.
  if (state_ == 9) in_ad_group_ = false;
  // Only the end of the root leads to state 1. A document that stops short of it never gets a
  // result of NS_OK.
  if (state_ == 1) result_ = NS_OK;
  return NS_OK;
}

NS_IMETHODIMP XMLParser::HandleCharacterData(const char* data, uint32_t length) {
  if (skip_depth_ != 0) return NS_OK;
  // Expat may deliver one text in several pieces, so they are joined here. Testing the sum before
  // appending keeps text_ from ever growing past max_text_.
  if (text_.size() + length > max_text_) {
    Abort(kBadContent);
    return NS_OK;
  }
  text_.append(data, length);
  return NS_OK;
}

NS_IMETHODIMP XMLParser::HandleDoctype(const char*) {
  // Our documents declare no type; a declaration could define entities.
  Abort(kBadContent);
  return kBadContent;
}

NS_IMETHODIMP XMLParser::ReportError(const char*, uint32_t) {
  // After Abort the driver may report an error that merely follows from being stopped, and the
  // reason already recorded must survive it. An error after a complete root still replaces NS_OK.
  if (skip_depth_ >= 0 || result_ == 1 || result_ == NS_OK) result_ = kXmlError;
  return NS_OK;
}

const char* XMLParser::Attribute(const char* name) const {
  // The array alternates names and values, so entry i is at 2 * i and 2 * i + 1. The returned
  // pointer is good only until the start callback ends.
  for (uint32_t i = 0; attributes_ && i < attribute_count_; ++i) {
    if (std::strcmp(attributes_[2 * i], name) == 0) return attributes_[2 * i + 1];
  }
  return nullptr;
}

// ---- Root and account -----------------------------------------------------------

nsresult XMLParser::OnXVData() {
  if (attribute_count_ == 0) return kBadContent;
  bool type_known = false;
  int major = -1;
  bool version_seen = false;
  for (uint32_t i = 0; i < attribute_count_; ++i) {
    const char* name = attributes_[2 * i];
    const char* value = attributes_[2 * i + 1];
    if (std::strcmp(name, XMLData::kType) == 0) {
      if (std::strcmp(value, XMLData::kData) == 0) {
        operation_ = RyxImport::IMPORT_ARCHIVE;
      } else if (std::strcmp(value, XMLData::kChanges) == 0) {
        operation_ = RyxImport::IMPORT_SHARING;
      } else {
        break;
      }
      type_known = true;
    } else if (std::strcmp(name, XMLData::kVersion) == 0) {
      version_seen = true;
      int minor = 0;
      char extra = 0;
      // The trailing %c detects extra text: "1.0" converts two values and passes, "1.0b" converts
      // three, and "1" converts one.
      if (std::sscanf(value, "%d.%d%c", &major, &minor, &extra) != 2) {
        major = -1;
        break;
      }
    }
  }
  // Checked before the version limit, so a root of unknown type is bad content even if its version
  // is also too high. With major version 1, every minor version is accepted.
  if (!type_known || !version_seen || major < 1) return kBadContent;
  if (major >= 2) return kTooNew;
  return NS_OK;
}

nsresult XMLParser::OnAccount() {
  // Stays -1 when the attribute is missing or does not begin with a number. Only a number too
  // large for 64 bits refuses the document.
  int64_t customer_id = -1;
  std::string name;
  int64_t last_update = -1;
  if (const char* id = Attribute(XMLData::kCustomerId)) {
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(id, &end, 10);
    if (errno == ERANGE) return kBadContent;
    // A leading number is taken even when text follows it.
    if (end != id) customer_id = parsed;
  }
  if (const char* value = Attribute(XMLData::kName)) name = value;
  if (const char* value = Attribute(XMLData::kLastUpdate)) last_update = ParseDateTime(value);
  // A missing or unreadable time is -1 and fails here. The upper limit guards the cast to 32 bits
  // below, which would otherwise wrap.
  if (name.empty() || last_update < 0 || last_update > UINT32_MAX) return kBadContent;
  AccountItem account;
  account.Init(name.c_str());
  account.set_account_email(name);
  account.set_customer_id(customer_id);
  account.set_last_download(static_cast<uint32_t>(last_update));
  return import_ ? import_->StartAccount(operation_, &account) : NS_OK;
}

// ---- Containers ---------------------------------------------------------------

RyxImport::Container XMLParser::ContainerFromTag() const {
  // Used at both ends of a container. in_ad_group_ and criteria_negative_ do not change between
  // them, so the end names the same container as the start.
  switch (tag_) {
    case kTCampaigns: return RyxImport::CONTAINER_CAMPAIGNS;
    case kTAdGroups: return RyxImport::CONTAINER_AD_GROUPS;
    case kTTextAds: return RyxImport::CONTAINER_CREATIVES;
    case kTKeywords:
      if (!in_ad_group_) return RyxImport::CONTAINER_CAMPAIGN_KEYWORDS;
      return criteria_negative_ ? RyxImport::CONTAINER_NEGATIVE_KEYWORDS
                                : RyxImport::CONTAINER_KEYWORDS;
    default:
      return in_ad_group_ ? RyxImport::CONTAINER_WEBSITES : RyxImport::CONTAINER_CAMPAIGN_WEBSITES;
  }
}

nsresult XMLParser::DeliverContainer(const ContainerOperation& operation) {
  if (!import_) return NS_OK;
  return operation.start ? import_->StartContainer(operation.container, operation.incomplete)
                         : import_->EndContainer(operation.container);
}

nsresult XMLParser::OnContainerStart() {
  const char* incomplete = Attribute(XMLData::kIncomplete);
  ContainerOperation operation{ContainerFromTag(),
                               incomplete && std::strcmp(incomplete, XMLData::kTrue) == 0, true};
  // While the targeting is open the campaign has not been delivered, and the import must not hear
  // of containers inside it first. They wait here in file order until OnCampaignDataComplete sends
  // them.
  if (targeting_undecided_) {
    queued_.push_back(operation);
    return NS_OK;
  }
  return DeliverContainer(operation);
}

nsresult XMLParser::OnContainerEnd() {
  ContainerOperation operation{ContainerFromTag(), false, false};
  if (targeting_undecided_) {
    queued_.push_back(operation);
    return NS_OK;
  }
  return DeliverContainer(operation);
}

// ---- Item attributes --------------------------------------------------------

nsresult XMLParser::ParseIdAndOperation(RyxDbItem* item, bool id_optional, bool id_is_32_bits) {
  // Every item start comes through here, which clears the record of fields read for the new item.
  // Whoever still needs the masks of an earlier item must deliver or save them before this call.
  data_types_read_ = 0;
  seen_[kEditedData] = seen_[kOriginalData] = 0;
  int64_t id = -1;
  int64_t move_id = -1;
  int operation = NORMAL;
  bool has_id = false, has_move_id = false;
  for (uint32_t i = 0; i < attribute_count_; ++i) {
    const char* name = attributes_[2 * i];
    const char* value = attributes_[2 * i + 1];
    if (std::strcmp(name, XMLData::kID) == 0) {
      // Campaign, ad group and text ad ids are 32 bits in the store.
      if (!ParseInt64(value, &id) || id <= 0 || (id_is_32_bits && id > INT32_MAX)) {
        return kBadContent;
      }
      has_id = true;
    } else if (std::strcmp(name, XMLData::kMoveID) == 0) {
      // A local row id: 32 bits.
      if (!ParseInt64(value, &move_id) || move_id < 1 || move_id > INT32_MAX) return kBadContent;
      has_move_id = true;
    } else if (std::strcmp(name, XMLData::kOperation) == 0) {
      if (std::strcmp(value, XMLData::kEdit) == 0) {
        operation = IS_EDIT;
      } else if (std::strcmp(value, XMLData::kDelete) == 0) {
        operation = DELETED;
      } else if (std::strcmp(value, XMLData::kAdd) == 0) {
        operation = NEW;
      } else if (std::strcmp(value, XMLData::kMoveFrom) == 0) {
        operation = MOVED_FROM;
      } else if (std::strcmp(value, XMLData::kMoveTo) == 0) {
        operation = MOVED_TO;
      } else {
        return kBadContent;
      }
    }
  }
  // An archive describes rows as they stand, so neither an operation nor a move id may appear. A
  // missing id is not refused in this branch.
  if (operation_ == RyxImport::IMPORT_ARCHIVE) {
    if (operation != NORMAL || has_move_id) return kBadContent;
  } else {
    // In a sharing file the operation decides which ids must or must not be present: an added row
    // has neither, an edited or deleted one has an id, a MOVED_FROM row has both. |id_optional|
    // lifts the need for an id and is set for campaign-level criteria.
    switch (operation) {
      case NORMAL:
      case IS_EDIT:
      case DELETED:
        if ((!has_id && !id_optional) || has_move_id) return kBadContent;
        break;
      case NEW:
        if (has_id || has_move_id) return kBadContent;
        break;
      case MOVED_FROM:
        if ((!has_id && !id_optional) || !has_move_id) return kBadContent;
        break;
      case MOVED_TO:
        // The target half of a move is known by its move id alone. An id in the file is discarded
        // and not passed on.
        has_id = false;
        id = -1;
        if (!has_move_id) return kBadContent;
        break;
    }
  }
  item->set_state(static_cast<State>(operation));
  if (has_id && id > 0) item->SetNonLocalId(id);
  // The move id travels as the local id, and both halves of a move carry the same number there.
  if (has_move_id) item->set_local_id(static_cast<int32_t>(move_id));
  return NS_OK;
}

// ---- Campaigns ----------------------------------------------------------------

nsresult XMLParser::OnCampaignStart() {
  campaign_.reset(new RyxCampaignItem());
  campaign_original_.reset();
  campaign_filling_ = nullptr;
  const char* targeting = Attribute(XMLData::kTargeting);
  // Without the attribute the targeting is settled later: by the bids of the first ad group, by
  // the first keyword, or as 0 at the end of a campaign with neither criteria nor ad groups. 1
  // stands for site targeting, 0 for any other value.
  targeting_undecided_ = targeting == nullptr;
  targeting_ = targeting && std::strcmp(targeting, XMLData::kWebsiteTargeting) == 0 ? 1 : 0;
  campaign_->set_targeting(targeting_);
  return ParseIdAndOperation(campaign_.get(), false, true);
}

nsresult XMLParser::OnCampaignDataComplete(FieldMask mask, FieldMask original_mask) {
  // Does nothing while the targeting is open, so callers may announce the end of the data early.
  // The masks are parameters because seen_ may by then belong to the first ad group.
  if (targeting_undecided_ || !campaign_) return NS_OK;
  // The original may have been created before the targeting was settled. The edited item's
  // targeting is set by whoever settled it.
  if (campaign_original_) campaign_original_->set_targeting(targeting_);
  nsresult rv =
      import_ ? import_->OnCampaign(campaign_.get(), mask, campaign_original_.get(), original_mask)
              : NS_OK;
  rv = Counted(rv, campaign_.get());
  campaign_.reset();
  campaign_original_.reset();
  campaign_filling_ = nullptr;
  // Sends what waited behind the campaign. With no targeting attribute, the import hears the
  // campaign, then the start of its ad groups, then the first ad group, just as if the attribute
  // had been there.
  while (NS_SUCCEEDED(rv) && !queued_.empty()) {
    rv = DeliverContainer(queued_.front());
    queued_.pop_front();
  }
  queued_.clear();
  return rv;
}

nsresult XMLParser::OnCampaignEnd() {
  if (targeting_undecided_) {
    targeting_undecided_ = false;
    targeting_ = 0;
    if (campaign_) campaign_->set_targeting(0);
  }
  return OnCampaignDataComplete(seen_[kEditedData], seen_[kOriginalData]);
}

nsresult XMLParser::OnCampaignCriteria() {
  // The campaign must reach the import before its criteria do. With open targeting this call has
  // no effect, and OnKeywordStart makes the delivery later.
  nsresult rv = OnCampaignDataComplete(seen_[kEditedData], seen_[kOriginalData]);
  return NS_SUCCEEDED(rv) ? OnCriteria() : rv;
}

nsresult XMLParser::OnAdGroupsStart() {
  nsresult rv = OnCampaignDataComplete(seen_[kEditedData], seen_[kOriginalData]);
  return NS_SUCCEEDED(rv) ? OnContainerStart() : rv;
}

nsresult XMLParser::OnCriteria() {
  // Without the attribute, campaign criteria are negative and ad group criteria positive. The
  // value holds until the next criteria element and is read by the container, keyword and website
  // handlers.
  criteria_negative_ = !in_ad_group_;
  if (const char* negative = Attribute(XMLData::kNegative)) {
    criteria_negative_ = std::strcmp(negative, XMLData::kTrue) == 0;
  }
  // Criteria at campaign level can only exclude, so an explicit attribute other than true is
  // refused there.
  if (!in_ad_group_ && !criteria_negative_) return kBadContent;
  return NS_OK;
}

nsresult XMLParser::OnAdGroupCriteria() {
  nsresult rv = OnAdGroupDataComplete();
  return NS_SUCCEEDED(rv) ? OnCriteria() : rv;
}

// Shared start of a data element for the four kinds of item. It chooses whether the fields that
// follow fill the item itself or a second item with the original values, and points |filling| at
// that one.
template <class Item>
nsresult XMLParser::OnItemDataStart(std::unique_ptr<Item>* item, std::unique_ptr<Item>* original,
                                    Item** filling) {
  if (!*item) return kBadContent;
  DataType type = kEditedData;
  if (const char* value = Attribute(XMLData::kType)) {
    if (std::strcmp(value, XMLData::kEdited) == 0) {
      type = kEditedData;
    } else if (std::strcmp(value, XMLData::kOriginal) == 0) {
      type = kOriginalData;
    } else {
      return kBadContent;
    }
    // Only an edited row has two versions, so naming a version on any other row is refused, even
    // if it names the edited one.
    if ((*item)->state() != IS_EDIT) return kBadContent;
  }
  // One bit per version: each may come once for an item, in either order.
  if (data_types_read_ & (1 << type)) return kBadContent;
  data_types_read_ |= 1 << type;
  // The original is a fresh item that gets only the id and a state here. Flags such as negative
  // must be copied by the caller.
  if (type == kOriginalData) {
    original->reset(new Item());
    (*original)->SetNonLocalId((*item)->NonLocalId());
    (*original)->set_state(EDITED);
    *filling = original->get();
  } else {
    *filling = item->get();
  }
  (*filling)->set_field_mask(0);
  // Selects the entry of seen_ that See marks, so the same field may appear once in the edited and
  // once in the original data.
  current_data_ = type;
  comment_item_ = *filling;
  text_ad_status_read_ = text_ad_deleted_read_ = false;
  return NS_OK;
}

nsresult XMLParser::OnCampaignDataStart() {
  nsresult rv = OnItemDataStart(&campaign_, &campaign_original_, &campaign_filling_);
  if (NS_FAILED(rv)) return rv;
  // 2 means that no search network has been named. It differs from the levels 0 and 1, so the
  // first network type read is never taken for a repeat.
  campaign_filling_->set_opt_in_search(2);
  campaign_filling_->set_opt_in_content(false);
  return NS_OK;
}

// Marks a field as read and refuses it the second time. The bits end up as the masks given to the
// import, so a handler must mark its field even when the value equals the default.
nsresult XMLParser::See(FieldMask bit) {
  if (seen_[current_data_] & bit) return kBadContent;
  seen_[current_data_] |= bit;
  return NS_OK;
}

template <class Item>
nsresult XMLParser::Counted(nsresult rv, const Item* item) {
  // Progress counts only rows the import accepted, while the crash point is reached either way.
  // Callers must invoke this before they reset the item.
  if (NS_SUCCEEDED(rv) && progress_ && item) progress_->Add(ExchangeProgress::KindOf(*item));
  CrashPoint::Reach("item-imported");
  return rv;
}

// Takes a bare whole number: "1500000" is stored as it stands, while "1.5" and an empty element
// are refused.
nsresult XMLParser::ParseMicros(int64_t* value) const {
  return ParseInt64(text_.c_str(), value) ? NS_OK : kBadContent;
}

nsresult XMLParser::OnCampaignName() {
  nsresult rv = See(RyxCampaignItem::kNameBit);
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_name(text_);
  return rv;
}

nsresult XMLParser::OnCampaignDailyBudget() {
  int64_t value = 0;
  nsresult rv = See(RyxCampaignItem::kDailyBudgetBit);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_daily_budget(value);
  return rv;
}

nsresult XMLParser::OnCampaignStartDate() {
  nsresult rv = See(RyxCampaignItem::kStartDateBit);
  int32_t date = DateUtils::FromSoapDate(text_);
  // A date below 1 counts as unreadable here, so text that does not convert refuses the document
  // and is not stored.
  if (NS_SUCCEEDED(rv) && date < 1) rv = kBadContent;
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_start_date(date);
  return rv;
}

nsresult XMLParser::OnCampaignEndDate() {
  nsresult rv = See(RyxCampaignItem::kEndDateBit);
  int32_t date = DateUtils::FromSoapDate(text_);
  if (NS_SUCCEEDED(rv) && date < 1) rv = kBadContent;
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_end_date(date);
  return rv;
}

nsresult XMLParser::OnNetworkTargetingStart() {
  // The element stands for two fields, and both are marked even if it is empty. An empty element
  // therefore reports no search network and no content network, which differs from leaving it out.
  if (seen_[current_data_] & (RyxCampaignItem::kOptInContentBit | RyxCampaignItem::kOptInSearchBit))
    return kBadContent;
  seen_[current_data_] |= RyxCampaignItem::kOptInContentBit | RyxCampaignItem::kOptInSearchBit;
  return NS_OK;
}

nsresult XMLParser::OnCampaignNetworkType() {
  // The element's seen bits are already set; repeats are refused here.
  if (text_ == XMLData::kZorvanSearch || text_ == XMLData::kSearchNetwork) {
    int32_t level = text_ == XMLData::kZorvanSearch ? 0 : 1;
    // Refuses a level equal to the one already set. Text that names none of the known networks
    // falls through and changes nothing.
    if (campaign_filling_->opt_in_search() == level) return kBadContent;
    campaign_filling_->set_opt_in_search(level);
  } else if (text_ == XMLData::kContentNetwork) {
    if (campaign_filling_->opt_in_content()) return kBadContent;
    campaign_filling_->set_opt_in_content(true);
  }
  return NS_OK;
}

nsresult XMLParser::OnCampaignContentBids() {
  nsresult rv = See(RyxCampaignItem::kEnableContentBidsBit);
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_enable_content_bids(text_ == XMLData::kTrue);
  return rv;
}

nsresult XMLParser::OnCampaignStatus() {
  static const std::map<std::string, int32_t> kStatuses = {
      {XMLData::kActive, 0},      {XMLData::kPending, 1}, {XMLData::kEnded, 2},
      {XMLData::kPaused, 3},      {XMLData::kDeleted, 4}, {XMLData::kSuspended, 5},
      {XMLData::kScratchpad, 50},
  };
  nsresult rv = See(RyxCampaignItem::kStatusBit);
  auto found = kStatuses.find(text_);
  // Text outside the table becomes 0, the same value as kActive, and the field still counts as
  // read.
  if (NS_SUCCEEDED(rv)) campaign_filling_->set_status(found == kStatuses.end() ? 0 : found->second);
  return rv;
}

nsresult XMLParser::OnLanguageTargetingStart() {
  codes_.clear();
  return See(RyxCampaignItem::kLanguagesBit);
}

nsresult XMLParser::OnCampaignLanguageCountryCode() {
  // Serves both lists; tag_ is the element that just ended and tells which form to test. Codes of
  // the wrong form are skipped, so only well-formed ones can be refused as duplicates.
  bool valid = tag_ == kTLanguage ? IsLanguageCode(text_) : IsCountryCode(text_);
  if (!valid) return NS_OK;
  if (!codes_.insert(text_).second) return kBadContent;
  return NS_OK;
}

nsresult XMLParser::OnLanguageTargetingEnd() {
  std::string joined;
  // One code gives "en" and further ones are added after a comma. An element without usable codes
  // sets an empty string.
  for (const std::string& code : codes_) joined += (joined.empty() ? "" : ",") + code;
  codes_.clear();
  campaign_filling_->set_languages(joined);
  return NS_OK;
}

nsresult XMLParser::OnGeoTargetingStart() {
  codes_.clear();
  nsresult rv = See(RyxCampaignItem::kCountriesBit);
  if (NS_FAILED(rv)) return rv;
  const char* complex = Attribute(XMLData::kComplex);
  campaign_filling_->set_complex_geo_target(complex && std::strcmp(complex, XMLData::kTrue) == 0);
  campaign_filling_->AddToFieldMask(RyxCampaignItem::kCountriesBit);
  return NS_OK;
}

// Runs at the end of the inner list, not of the geo targeting. Geo targeting without a country
// list thus has its field marked as read but never sets the countries.
nsresult XMLParser::OnCountriesEnd() {
  std::string joined;
  for (const std::string& code : codes_) joined += (joined.empty() ? "" : ",") + code;
  codes_.clear();
  campaign_filling_->set_countries(joined);
  return NS_OK;
}

// ---- Ad groups ----------------------------------------------------------------

nsresult XMLParser::OnAdGroupStart() {
  // The first ad group starts while its campaign is still waiting, and ParseIdAndOperation below
  // clears seen_. Without this copy the campaign would be delivered with empty masks.
  if (targeting_undecided_) {
    saved_campaign_seen_[kEditedData] = seen_[kEditedData];
    saved_campaign_seen_[kOriginalData] = seen_[kOriginalData];
  }
  ad_group_.reset(new RyxAdGroupItem());
  ad_group_original_.reset();
  ad_group_filling_ = nullptr;
  return ParseIdAndOperation(ad_group_.get(), false, true);
}

nsresult XMLParser::OnAdGroupDataStart() {
  return OnItemDataStart(&ad_group_, &ad_group_original_, &ad_group_filling_);
}

// Reached at the ad group's creatives, its criteria or its end, whichever comes first, so the ad
// group is delivered before its contents.
nsresult XMLParser::OnAdGroupDataComplete() {
  if (!ad_group_) return NS_OK;
  if (targeting_undecided_) {
    // The original bids, where given, decide the targeting. A max_cpm of 2000000 there makes the
    // campaign site-targeted, and it is delivered as such before this ad group.
    const RyxAdGroupItem* bids = ad_group_original_ ? ad_group_original_.get() : ad_group_.get();
    targeting_ = bids->max_cpm() != 0 ? 1 : 0;
    targeting_undecided_ = false;
    if (campaign_) campaign_->set_targeting(targeting_);
    nsresult rv = OnCampaignDataComplete(saved_campaign_seen_[kEditedData],
                                         saved_campaign_seen_[kOriginalData]);
    if (NS_FAILED(rv)) return rv;
  }
  // The bids must fit the campaign's targeting. Zero counts as no bid, so an explicit 0 in the
  // field of the other targeting passes.
  if (targeting_ == 0 && ad_group_->max_cpm() != 0) return kBadContent;
  if (targeting_ == 1 && (ad_group_->max_cpc() != 0 || ad_group_->max_content_cpc() != 0)) {
    return kBadContent;
  }
  nsresult rv = import_ ? import_->OnAdGroup(ad_group_.get(), seen_[kEditedData],
                                             ad_group_original_.get(), seen_[kOriginalData])
                        : NS_OK;
  rv = Counted(rv, ad_group_.get());
  ad_group_.reset();
  ad_group_original_.reset();
  ad_group_filling_ = nullptr;
  return rv;
}

nsresult XMLParser::OnAdGroupName() {
  nsresult rv = See(RyxAdGroupItem::kNameBit);
  if (NS_SUCCEEDED(rv)) ad_group_filling_->set_name(text_);
  return rv;
}

nsresult XMLParser::OnAdGroupMaxCPC() {
  int64_t value = 0;
  nsresult rv = See(RyxAdGroupItem::kMaxCpcBit);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) ad_group_filling_->set_max_cpc(value);
  return rv;
}

nsresult XMLParser::OnAdGroupMaxContentCPC() {
  int64_t value = 0;
  nsresult rv = See(RyxAdGroupItem::kMaxContentCpcBit);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) ad_group_filling_->set_max_content_cpc(value);
  return rv;
}

nsresult XMLParser::OnAdGroupMaxCPM() {
  int64_t value = 0;
  nsresult rv = See(RyxAdGroupItem::kMaxCpmBit);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) ad_group_filling_->set_max_cpm(value);
  return rv;
}

nsresult XMLParser::OnAdGroupStatus() {
  nsresult rv = See(RyxAdGroupItem::kStatusBit);
  // Paused is 1 and deleted 2 for ad groups; for text ads paused is 2. The numbers are not
  // interchangeable. Other text gives 0.
  int32_t status = text_ == XMLData::kPaused ? 1 : text_ == XMLData::kDeleted ? 2 : 0;
  if (NS_SUCCEEDED(rv)) ad_group_filling_->set_status(status);
  return rv;
}

// ---- Keywords and websites ------------------------------------------------------

nsresult XMLParser::OnKeywordStart() {
  // A site-targeted campaign may hold keywords (the service keeps them, the
  // exporters write them); only a campaign without targeting takes its
  // targeting from them.
  if (targeting_undecided_) {
    // Happens only at campaign level, as an ad group has settled the targeting before its
    // criteria. seen_ still holds the campaign's fields here, so the delivery must come before
    // ParseIdAndOperation clears them.
    targeting_undecided_ = false;
    targeting_ = 0;
    if (campaign_) campaign_->set_targeting(0);
    nsresult rv = OnCampaignDataComplete(seen_[kEditedData], seen_[kOriginalData]);
    if (NS_FAILED(rv)) return rv;
  }
  keyword_.reset(new RyxKeywordItem());
  keyword_original_.reset();
  keyword_filling_ = nullptr;
  keyword_->set_negative(criteria_negative_);
  keyword_->set_campaign_negative(!in_ad_group_);
  // Criteria of a campaign may come without an id, those of an ad group may not. Their ids may use
  // all 64 bits, unlike those of campaigns, ad groups and text ads.
  return ParseIdAndOperation(keyword_.get(), !in_ad_group_, false);
}

nsresult XMLParser::OnKeywordData() {
  nsresult rv = OnItemDataStart(&keyword_, &keyword_original_, &keyword_filling_);
  if (NS_FAILED(rv)) return rv;
  // An original is a new item without these flags, so they are taken from the keyword. For edited
  // data both are the same object and nothing changes.
  keyword_filling_->set_negative(keyword_->negative());
  keyword_filling_->set_campaign_negative(keyword_->is_campaign_negative());
  // Keywords and websites share the states for destination URL, exemption request and paused.
  // Those handlers write through this pointer and need not know the kind.
  criterion_ = keyword_filling_;
  return NS_OK;
}

// A keyword without a data element is delivered as well, with empty masks: a deleted row needs no
// more than its id.
nsresult XMLParser::OnKeywordEnd() {
  nsresult rv = import_ ? import_->OnKeyword(keyword_.get(), seen_[kEditedData],
                                             keyword_original_.get(), seen_[kOriginalData])
                        : NS_OK;
  rv = Counted(rv, keyword_.get());
  keyword_.reset();
  keyword_original_.reset();
  keyword_filling_ = nullptr;
  // Pointed into an item that has just been destroyed, so it must not outlive it.
  criterion_ = nullptr;
  return rv;
}

nsresult XMLParser::OnWebsiteStart() {
  // Websites do not settle the targeting as keywords do. In a campaign without the attribute they
  // are refused until an ad group or a keyword has settled it.
  if (targeting_undecided_) return kBadContent;
  // An ad group's websites stand in either targeting, but never as
  // negatives.
  if (in_ad_group_ && criteria_negative_) return kBadContent;
  website_.reset(new RyxWebsiteItem());
  website_original_.reset();
  website_filling_ = nullptr;
  website_->set_negative(criteria_negative_);
  website_->set_campaign_negative(!in_ad_group_);
  return ParseIdAndOperation(website_.get(), !in_ad_group_, false);
}

nsresult XMLParser::OnWebsiteData() {
  nsresult rv = OnItemDataStart(&website_, &website_original_, &website_filling_);
  if (NS_FAILED(rv)) return rv;
  website_filling_->set_negative(website_->negative());
  website_filling_->set_campaign_negative(website_->is_campaign_negative());
  criterion_ = website_filling_;
  return NS_OK;
}

nsresult XMLParser::OnWebsiteEnd() {
  nsresult rv = import_ ? import_->OnWebsite(website_.get(), seen_[kEditedData],
                                             website_original_.get(), seen_[kOriginalData])
                        : NS_OK;
  rv = Counted(rv, website_.get());
  website_.reset();
  website_original_.reset();
  website_filling_ = nullptr;
  criterion_ = nullptr;
  return rv;
}

nsresult XMLParser::OnKeywordText() {
  nsresult rv = See(RyxKeywordItem::kTextField);
  if (NS_SUCCEEDED(rv)) {
    keyword_filling_->set_text(text_);
    keyword_filling_->AddToFieldMask(RyxKeywordItem::kTextField);
  }
  return rv;
}

nsresult XMLParser::OnKeywordMatchType() {
  nsresult rv = See(RyxKeywordItem::kMatchTypeField);
  int32_t type = text_ == XMLData::kExact ? 1 : text_ == XMLData::kPhrase ? 2 : 0;
  if (NS_SUCCEEDED(rv)) {
    keyword_filling_->set_match_type(type);
    keyword_filling_->AddToFieldMask(RyxKeywordItem::kMatchTypeField);
  }
  return rv;
}

nsresult XMLParser::OnKeywordMaxCPC() {
  // Negative criteria only exclude and carry no bid, so the element itself is refused, even with a
  // value of 0.
  if (criteria_negative_) return kBadContent;
  int64_t value = 0;
  nsresult rv = See(RyxKeywordItem::kMaxCpcField);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) {
    keyword_filling_->set_max_cpc(value);
    keyword_filling_->AddToFieldMask(RyxKeywordItem::kMaxCpcField);
  }
  return rv;
}

nsresult XMLParser::OnWebsiteURL() {
  nsresult rv = See(RyxWebsiteItem::kUrlField);
  if (NS_SUCCEEDED(rv)) {
    website_filling_->set_url(text_);
    website_filling_->AddToFieldMask(RyxWebsiteItem::kUrlField);
  }
  return rv;
}

nsresult XMLParser::OnWebsiteMaxCPM() {
  if (criteria_negative_) return kBadContent;
  int64_t value = 0;
  nsresult rv = See(RyxWebsiteItem::kMaxCpmField);
  if (NS_SUCCEEDED(rv)) rv = ParseMicros(&value);
  if (NS_SUCCEEDED(rv)) {
    website_filling_->set_max_cpm(value);
    website_filling_->AddToFieldMask(RyxWebsiteItem::kMaxCpmField);
  }
  return rv;
}

nsresult XMLParser::OnCriterionDestinationURL() {
  // Negative criteria have no destination, at campaign or ad group level. OnCriterionPaused is
  // narrower and refuses only the campaign's negatives.
  if (criteria_negative_ || !criterion_) return kBadContent;
  nsresult rv = See(AbstractCriterionItem::kDestinationUrlField);
  if (NS_SUCCEEDED(rv)) {
    criterion_->set_destination_url(text_);
    criterion_->AddToFieldMask(AbstractCriterionItem::kDestinationUrlField);
  }
  return rv;
}

nsresult XMLParser::OnCriterionExemptionRequest() {
  if (criteria_negative_ || !criterion_) return kBadContent;
  nsresult rv = See(AbstractCriterionItem::kExemptionRequestField);
  if (NS_SUCCEEDED(rv)) {
    criterion_->set_exemption_request(text_);
    criterion_->AddToFieldMask(AbstractCriterionItem::kExemptionRequestField);
  }
  return rv;
}

nsresult XMLParser::OnCriterionPaused() {
  if (!criterion_ || criterion_->is_campaign_negative()) return kBadContent;
  nsresult rv = See(AbstractCriterionItem::kPausedField);
  if (NS_SUCCEEDED(rv)) {
    criterion_->set_paused(text_ == XMLData::kTrue);
    criterion_->AddToFieldMask(AbstractCriterionItem::kPausedField);
  }
  return rv;
}

// ---- Text ads -----------------------------------------------------------------

nsresult XMLParser::OnTextAdStart() {
  text_ad_.reset(new RyxCreativeItem());
  text_ad_original_.reset();
  text_ad_filling_ = nullptr;
  return ParseIdAndOperation(text_ad_.get(), false, true);
}

nsresult XMLParser::OnTextAdData() {
  return OnItemDataStart(&text_ad_, &text_ad_original_, &text_ad_filling_);
}

nsresult XMLParser::OnTextAdEnd() {
  nsresult rv = import_ ? import_->OnTextAd(text_ad_.get(), seen_[kEditedData],
                                            text_ad_original_.get(), seen_[kOriginalData])
                        : NS_OK;
  rv = Counted(rv, text_ad_.get());
  text_ad_.reset();
  text_ad_original_.reset();
  text_ad_filling_ = nullptr;
  return rv;
}

// Makes the handlers of the plain text fields, which differ only in bit and setter. Each field is
// marked twice: in seen_ for the mask handed to the import, and in the item's own field mask.
#define RYX_TEXT_AD_FIELD(Handler, bit, setter) \
  nsresult XMLParser::Handler() {               \
    nsresult rv = See(bit);                     \
    if (NS_SUCCEEDED(rv)) {                     \
      text_ad_filling_->setter(text_);          \
      text_ad_filling_->AddToFieldMask(bit);    \
    }                                           \
    return rv;                                  \
  }
RYX_TEXT_AD_FIELD(OnTextAdHeadline, RyxCreativeItem::kHeadlineField, set_headline)
RYX_TEXT_AD_FIELD(OnTextAdDescription1, RyxCreativeItem::kDescription1Field, set_description1)
RYX_TEXT_AD_FIELD(OnTextAdDescription2, RyxCreativeItem::kDescription2Field, set_description2)
RYX_TEXT_AD_FIELD(OnTextAdDisplayURL, RyxCreativeItem::kDisplayUrlField, set_display_url)
RYX_TEXT_AD_FIELD(OnTextAdDestinationURL, RyxCreativeItem::kDestinationUrlField,
                  set_destination_url)
RYX_TEXT_AD_FIELD(OnTextAdExemptionRequest, RyxCreativeItem::kExemptionRequestField,
                  set_exemption_request)
#undef RYX_TEXT_AD_FIELD

nsresult XMLParser::OnTextAdStatus() {
  // See cannot be used here: a deleted element read earlier may already have set the status bit.
  // Separate flags, cleared at each data element, catch the repeats.
  if (text_ad_status_read_) return kBadContent;
  int32_t status = text_ == XMLData::kDisabled ? 1 : text_ == XMLData::kPaused ? 2 : 0;
  // |deleted| "true" goes with status 1 and only with it.
  if (text_ad_deleted_read_ && (text_ad_filling_->status() == 1) != (status == 1)) {
    return kBadContent;
  }
  text_ad_status_read_ = true;
  seen_[current_data_] |= RyxCreativeItem::kStatusField;
  text_ad_filling_->set_status(status);
  text_ad_filling_->AddToFieldMask(RyxCreativeItem::kStatusField);
  return NS_OK;
}

nsresult XMLParser::OnTextAdDeleted() {
  if (text_ad_deleted_read_) return kBadContent;
  bool deleted = text_ == XMLData::kTrue;
  // The two elements may come in either order and must agree: status paused followed by deleted
  // "true" is refused, as is status disabled followed by deleted "false".
  if (text_ad_status_read_ && (text_ad_filling_->status() == 1) != deleted) return kBadContent;
  text_ad_deleted_read_ = true;
  // Without a status so far, deleted "true" stands in for status 1 and counts as the status field.
  // A "false" records nothing but that it was read.
  if (deleted && !text_ad_status_read_) {
    text_ad_filling_->set_status(1);
    text_ad_filling_->AddToFieldMask(RyxCreativeItem::kStatusField);
    seen_[current_data_] |= RyxCreativeItem::kStatusField;
  }
  return NS_OK;
}

nsresult XMLParser::OnComment() {
  // comment_item_ is whatever item the latest data element fills, which lets one handler serve all
  // kinds. The comment is tracked by its text and not by a bit in seen_, so it does not show in
  // the masks.
  if (!comment_item_) return kBadContent;
  if (!comment_item_->comment().empty()) return kBadContent;
  comment_item_->set_comment(text_);
  return NS_OK;
}

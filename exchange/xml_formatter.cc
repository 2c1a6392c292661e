/*
 * Writes accounts, campaigns, ad groups, keywords, websites and text ads as one nested XML
 * document. Callers hand over items and containers in document order; each level has a number in
 * kHierarchy, and Transition closes and opens elements to get from the last one to the next.
 * current_ is where the caller stands and written_ the deepest level whose start tag is out, so a
 * started container can wait until its first item or its end. XMLSerializer escapes and buffers
 * the text underneath. Init must come first, and Close ends what is still open and flushes.
 */
#include "exchange/xml_formatter.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>

#include "exchange/xml_data.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

namespace {

// Tested after each append, so it is a trigger and not a maximum: a text of 5000 bytes enters the
// buffer whole and leaves in one write.
constexpr size_t kFlushThreshold = 1024;

const char* CampaignStatusText(int32_t status) {
  switch (status) {
    case 1: return XMLData::kPending;
    case 2: return XMLData::kEnded;
    case 3: return XMLData::kPaused;
    case 4: return XMLData::kDeleted;
    case 5: return XMLData::kSuspended;
    case 50: return XMLData::kScratchpad;
    default: return XMLData::kActive;
  }
}

// The code numbers are not shared between kinds of item: 1 is Paused here, Pending for a campaign
// and Disabled for a text ad. Unlisted codes fall back to the default text and are not reported.
const char* AdGroupStatusText(int32_t status) {
  switch (status) {
    case 1: return XMLData::kPaused;
    case 2: return XMLData::kDeleted;
    default: return XMLData::kEnabled;
  }
}

const char* TextAdStatusText(int32_t status) {
  switch (status) {
    case 1: return XMLData::kDisabled;
    case 2: return XMLData::kPaused;
    default: return XMLData::kEnabled;
  }
}

const char* MatchTypeText(int32_t type) {
  switch (type) {
    case 1: return XMLData::kExact;
    case 2: return XMLData::kPhrase;
    default: return XMLData::kBroad;
  }
}

const char* Bool(bool value) { return value ? XMLData::kTrue : XMLData::kFalse; }

bool IsMovedState(State state) {
  return state == MOVED_FROM || state == MOVED_FROM_EDITED || state == MOVED_TO ||
         state == MOVED_TO_IS_EDIT;
}

}  // namespace

// ---- Serializer -------------------------------------------------------------

bool XMLFormatter::XMLSerializer::EscapeAndAppend(const std::string& text, bool attribute,
                                                  std::string* out) {
  // Remembers where this text begins, so a refusal can remove the part already appended and leave
  // |out| as it was.
  size_t start = out->size();
  for (char c : text) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters, 0x80 and up, pass the control
    // character test below instead of looking negative.
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out->append("&amp;"); continue;
      case '<': out->append("&lt;"); continue;
      case '>': out->append("&gt;"); continue;
      // Written as a reference so that a reader's line-end handling keeps it.
      case '\r': out->append("&#13;"); continue;
      default: break;
    }
    if (attribute) {
      // Attribute-value normalisation would turn these into spaces.
      if (c == '"') {
        out->append("&quot;");
        continue;
      }
      if (c == '\t') {
        out->append("&#9;");
        continue;
      }
      if (c == '\n') {
        out->append("&#10;");
        continue;
      }
    }
    // Carriage returns, and tabs and line feeds in attributes, have been dealt with by now. The
    // other characters below 0x20 have no form in XML 1.0, not even as a reference, so one of them
    // refuses the whole text.
    if (u < 0x20 && c != '\t' && c != '\n') {
      out->resize(start);
      return false;
    }
    out->push_back(c);
  }
  return true;
}

// The buffer is emptied before the result is looked at, so failed output is not sent again by a
// later flush. Flushes fall between whole pieces of markup and text, so the UTF-16 conversion does
// not meet a character cut in half.
nsresult XMLFormatter::XMLSerializer::FlushBuffer() {
  if (buffer_.empty()) return NS_OK;
  if (!stream_) return NS_ERROR_UNEXPECTED;
  bool ok = false;
  nsresult rv = stream_->WriteString(NS_ConvertUTF8toUTF16(buffer_), &ok);
  buffer_.clear();
  if (NS_FAILED(rv)) return rv;
  return ok ? NS_OK : NS_ERROR_FAILURE;
}

nsresult XMLFormatter::XMLSerializer::FlushIfFull() {
  return buffer_.size() >= kFlushThreshold ? FlushBuffer() : NS_OK;
}

// Leaves the tag without its '>', so that attributes can follow and an element without content can
// end in "/>". The next child or text supplies the missing character. Starting a, then b, and
// ending both yields a self-closed b and a separate end tag for a.
nsresult XMLFormatter::XMLSerializer::WriteElementStart(const char* name) {
  if (start_tag_open_) buffer_.push_back('>');
  buffer_.push_back('<');
  buffer_.append(name);
  start_tag_open_ = true;
  return FlushIfFull();
}

// Valid only between WriteElementStart and the first child, text or end of that element. The order
// is the caller's duty, as nothing here checks it.
nsresult XMLFormatter::XMLSerializer::WriteAttribute(const char* name, const std::string& value) {
  buffer_.push_back(' ');
  buffer_.append(name);
  buffer_.append("=\"");
  if (!EscapeAndAppend(value, true, &buffer_)) return NS_ERROR_INVALID_ARG;
  buffer_.push_back('"');
  return FlushIfFull();
}

nsresult XMLFormatter::XMLSerializer::WriteText(const std::string& text) {
  // Empty text leaves the start tag open, so the element ends up in the short self-closed form.
  if (text.empty()) return NS_OK;
  // Escaped into a separate string first, so refused text leaves both the buffer and the open
  // start tag untouched.
  std::string escaped;
  if (!EscapeAndAppend(text, false, &escaped)) return NS_ERROR_INVALID_ARG;
  if (start_tag_open_) buffer_.push_back('>');
  start_tag_open_ = false;
  buffer_.append(escaped);
  return FlushIfFull();
}

nsresult XMLFormatter::XMLSerializer::WriteElementEnd(const char* name) {
  if (start_tag_open_) {
    buffer_.append("/>");
  } else {
    buffer_.append("</");
    buffer_.append(name);
    buffer_.push_back('>');
  }
  start_tag_open_ = false;
  return FlushIfFull();
}

// ---- Formatter --------------------------------------------------------------

const XMLFormatter::Level XMLFormatter::kHierarchy[kPositionCount] = {
    {XMLData::kXVData, -1, true},    {XMLData::kAccounts, 0, false},
    {XMLData::kAccount, 1, true},    {XMLData::kCampaigns, 2, false},
    {XMLData::kCampaign, 3, true},   {XMLData::kCriteria, 4, false},
    {XMLData::kKeywords, 5, false},  {XMLData::kWebsites, 5, false},
    {XMLData::kAdGroups, 4, false},  {XMLData::kAdGroup, 8, true},
    {XMLData::kCriteria, 9, false},  {XMLData::kKeywords, 10, false},
    {XMLData::kCriteria, 9, false},  {XMLData::kKeywords, 12, false},
    {XMLData::kWebsites, 12, false}, {XMLData::kCreatives, 9, false},
    {XMLData::kTextAds, 15, false},
};

XMLFormatter::XMLFormatter(Subformat subformat) : subformat_(subformat) {}

// Plain decimal without scaling, so it also serves for ids: 1500000 stays 1500000. A 64-bit value
// needs at most 20 characters and the terminator, which the buffer holds.
std::string XMLFormatter::FormatMicros(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%" PRId64, value);
  return text;
}

// Splits a yyyymmdd number: 20080315 gives 2008 from value / 10000, 3 from value / 100 % 100 and
// 15 from value % 100, hence 2008-03-15.
std::string XMLFormatter::FormatDate(int32_t value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", value / 10000, value / 100 % 100,
                value % 100);
  return text;
}

// Passes |rv| through unchanged, adding a message only when the item's own text was refused. The
// item methods finish with it because it also clears the refused field, which would otherwise be
// blamed for a later item's failure. Without a recorded field the message says just "text".
nsresult XMLFormatter::Refuse(nsresult rv, const char* kind, const RyxDbItem& item) {
  if (rv == NS_ERROR_INVALID_ARG) {
    const char* field = refused_field_ ? refused_field_ : "text";
    if (refused_too_long_) {
      std::fprintf(stderr,
                   "XMLFormatter: %s %d: its %s is longer than the %zu bytes a reader takes\n",
                   kind, item.local_id(), field, XMLData::kMaxTextBytes);
    } else {
      std::fprintf(stderr, "XMLFormatter: %s %d: its %s holds a character XML cannot carry\n", kind,
                   item.local_id(), field);
    }
  }
  refused_field_ = nullptr;
  refused_too_long_ = false;
  return rv;
}

nsresult XMLFormatter::Init(nsIUnicharOutputStream* stream, int flags) {
  nsresult rv = RyxFormatter::Init(stream, flags);
  if (NS_FAILED(rv)) return rv;
  serializer_.set_stream(stream);
  return WriteRoot();
}

nsresult XMLFormatter::WriteRoot() {
  nsresult rv = WriteLine(std::string("<?xml version=\"1.0\" standalone=\"yes\"?>"));
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementStart(XMLData::kXVData);
  if (NS_SUCCEEDED(rv)) {
    rv = serializer_.WriteAttribute(XMLData::kType,
                                    subformat_ == kSharing ? XMLData::kChanges : XMLData::kData);
  }
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteAttribute(XMLData::kVersion, XMLData::kXVDataVersion);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteAttribute(XMLData::kXMLNS, XMLData::kRYXNamespace);
  // Position 0 is reached only when the whole root tag succeeded; until then the writing and
  // container methods refuse to work. The tag's '>' is still to come, from the first child or from
  // Close.
  if (NS_SUCCEEDED(rv)) current_ = written_ = 0;
  return rv;
}

// Works because a parent has a smaller index than its children in kHierarchy, so the larger index
// can step up without passing the common ancestor. For 13 and 16 the steps are 16 to 15, 15 to 9,
// 13 to 12 and 12 to 9, giving 9, the ad group.
XMLFormatter::Position XMLFormatter::FindCommonParent(Position a, Position b) const {
  while (a != b && a >= 0 && b >= 0) {
    if (a > b) {
      a = kHierarchy[a].parent;
    } else {
      b = kHierarchy[b].parent;
    }
  }
  return a < 0 || b < 0 ? -1 : a;
}

// Climbs from current_ to |target|, which must be current_ itself or an ancestor. From 16 toward
// 13 the climb goes to 15 and 9, passes the target and ends in NS_ERROR_UNEXPECTED.
nsresult XMLFormatter::Unwind(Position target) {
  nsresult rv = NS_OK;
  while (current_ > target && current_ >= 0 && NS_SUCCEEDED(rv)) {
    const Level& level = kHierarchy[current_];
    // Up to written_ the start tag is out, so the level needs its end tag. Deeper levels were only
    // announced by StartContainer: a complete one is written empty, and an incomplete one writes
    // nothing for itself.
    if (current_ <= written_) {
      rv = serializer_.WriteElementEnd(level.name);
    } else if (!incomplete_[current_]) {
      // A complete container that got no item is still written, empty.
      rv = WritePending(level.parent);
      if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementStart(level.name);
      if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(level.name);
    }
    incomplete_[current_] = false;
    current_ = level.parent;
  }
  if (NS_FAILED(rv)) return rv;
  if (current_ < target) return NS_ERROR_UNEXPECTED;
  current_ = target;
  // Only lowered: a target that is itself still pending must not count as written.
  if (written_ > target) written_ = target;
  return NS_OK;
}

// Writes the start tags between written_ and |target|. The climb collects them from the bottom up
// and the second loop writes them from the top down: with written_ at 9 and a target of 13, the
// chain is 13, 12 and the output is criteria, then keywords.
nsresult XMLFormatter::WritePending(Position target) {
  if (target == written_) return NS_OK;
  if (target < written_ || target < 0 || kHierarchy[target].item) return NS_ERROR_UNEXPECTED;
  Position chain[kPositionCount];
  int depth = 0;
  for (Position p = target; p != written_; p = kHierarchy[p].parent) {
    // Meeting an item level means an element such as the campaign was not opened, and its tag
    // needs attributes only its own Write method knows. Dropping below written_ means |target|
    // lies on another branch.
    if (p < written_ || kHierarchy[p].item) return NS_ERROR_UNEXPECTED;
    chain[depth++] = p;
  }
  nsresult rv = NS_OK;
  for (int i = depth - 1; i >= 0 && NS_SUCCEEDED(rv); --i) {
    Position p = chain[i];
    rv = serializer_.WriteElementStart(kHierarchy[p].name);
    // Positions 5, 10 and 12 share the name criteria, so the attribute tells them apart: 5 and 10
    // hold negatives, 12 the ad group's positive criteria.
    if (NS_SUCCEEDED(rv) && (p == 5 || p == 10)) {
      rv = serializer_.WriteAttribute(XMLData::kNegative, XMLData::kTrue);
    }
    if (NS_SUCCEEDED(rv) && p == 12) {
      rv = serializer_.WriteAttribute(XMLData::kNegative, XMLData::kFalse);
    }
    if (NS_SUCCEEDED(rv) && incomplete_[p]) {
      rv = serializer_.WriteAttribute(XMLData::kIncomplete, XMLData::kTrue);
    }
    // Advanced tag by tag, so that after a failure Unwind still knows which start tags went out.
    if (NS_SUCCEEDED(rv)) written_ = p;
  }
  if (NS_FAILED(rv)) return rv;
  written_ = target;
  if (current_ < target) current_ = target;
  return NS_OK;
}

// Moves to a container and makes sure its start tag is out. From 13 to 16 it closes keywords and
// criteria up to 9, then opens creatives and textads. When already there with the tag out it
// writes nothing, which is why consecutive keywords share one container.
nsresult XMLFormatter::Transition(Position target) {
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  Position common = FindCommonParent(current_, target);
  if (common < 0) return NS_ERROR_UNEXPECTED;
  nsresult rv = Unwind(common);
  return NS_SUCCEEDED(rv) ? WritePending(target) : rv;
}

XMLFormatter::Position XMLFormatter::ContainerToPosition(Container container) const {
  // Positions up to 7 come before any ad group, so the same container means the campaign's
  // criteria there and the ad group's deeper down.
  bool campaign_level = current_ <= 7;
  switch (container) {
    case FC_CAMPAIGNS: return 3;
    case FC_AD_GROUPS: return 8;
    case FC_CREATIVES: return 16;
    case FC_NEGATIVE_KEYWORDS: return campaign_level ? 6 : 11;
    case FC_KEYWORDS: return campaign_level ? 6 : 13;
    case FC_NEGATIVE_WEBSITES: return campaign_level ? 7 : -1;
    case FC_WEBSITES: return campaign_level ? 7 : 14;
    default: return -1;
  }
}

// Only notes the container; its tag waits for the first item or for Unwind. That is why
// |incomplete| is stored: WritePending turns it into an attribute later, and Unwind uses it to
// leave out an incomplete container that stayed empty.
nsresult XMLFormatter::StartContainer(Container container, bool incomplete) {
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  Position p = ContainerToPosition(container);
  if (p < 0) return NS_ERROR_UNEXPECTED;
  nsresult rv = Unwind(FindCommonParent(kHierarchy[p].parent, current_));
  if (NS_FAILED(rv)) return rv;
  incomplete_[p] = incomplete;
  current_ = p;
  return NS_OK;
}

// The position is worked out again from current_, so this must be called while still in the same
// campaign or ad group part as at the start. Ending an ad group's keywords goes from 13 to 12, so
// websites started next share the criteria element.
nsresult XMLFormatter::EndContainer(Container container) {
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  Position p = ContainerToPosition(container);
  if (p < 0) return NS_ERROR_UNEXPECTED;
  return Unwind(kHierarchy[p].parent);
}

nsresult XMLFormatter::Close() {
  // Each step runs even when an earlier one failed, and the first failure is the one returned. The
  // serializer has to finish before the base class closes, as it may still hold buffered text.
  nsresult rv = current_ >= 0 ? Unwind(-1) : NS_OK;
  nsresult flushed = serializer_.Close();
  if (NS_SUCCEEDED(rv)) rv = flushed;
  serializer_.set_stream(nullptr);
  nsresult closed = RyxFormatter::Close();
  return NS_FAILED(rv) ? rv : closed;
}

// Gives both halves of a move the same number, the local id of the moved-from row: row 57 writes
// 57, and the moved-to row writes the id of its |related| row, 57 again. Without |related| the -1
// makes WriteIdAndOperation fail.
int32_t XMLFormatter::MoveId(const RyxDbItem& item, const RyxDbItem* related) {
  switch (item.state()) {
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return item.local_id();
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return related ? related->local_id() : -1;
    default: return -1;
  }
}

// Must directly follow WriteElementStart, since it only adds attributes. An unchanged item gets no
// operation. EDITED falls to the default and is refused: such an item belongs inside another
// element, as the |related| original of an edit.
nsresult XMLFormatter::WriteIdAndOperation(const RyxDbItem& item, int64_t service_id,
                                           int32_t move_id) {
  const char* operation = nullptr;
  switch (item.state()) {
    case NORMAL: break;
    case IS_EDIT: operation = XMLData::kEdit; break;
    case DELETED: operation = XMLData::kDelete; break;
    case NEW: operation = XMLData::kAdd; break;
    case MOVED_FROM:
    case MOVED_FROM_EDITED: operation = XMLData::kMoveFrom; break;
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: operation = XMLData::kMoveTo; break;
    default: return NS_ERROR_UNEXPECTED;
  }
  // Both halves of a move are paired by this id; the reader takes none
  // below 1, so none is written.
  if (IsMovedState(item.state()) && move_id < 1) return NS_ERROR_UNEXPECTED;
  nsresult rv = NS_OK;
  // An add names no service id, which the reader refuses on one: a new row
  // may keep the id of an item the service removed, whose edit this copy
  // kept to add again.
  if (service_id > 0 && item.state() != NEW) {
    rv = serializer_.WriteAttribute(XMLData::kID, FormatMicros(service_id));
  }
  if (NS_SUCCEEDED(rv) && IsMovedState(item.state())) {
    rv = serializer_.WriteAttribute(XMLData::kMoveID, std::to_string(move_id));
  }
  if (NS_SUCCEEDED(rv) && operation)
    rv = serializer_.WriteAttribute(XMLData::kOperation, operation);
  return rv;
}

// Records |name| when the text is refused, so that Refuse can name the field. An overlong text is
// caught before its start tag is written.
nsresult XMLFormatter::WriteElementAndText(const char* name, const std::string& text) {
  // Measured as the reader measures it: the unescaped UTF-8 bytes.
  if (text.size() > XMLData::kMaxTextBytes) {
    refused_field_ = name;
    refused_too_long_ = true;
    return NS_ERROR_INVALID_ARG;
  }
  nsresult rv = serializer_.WriteElementStart(name);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteText(text);
  if (rv == NS_ERROR_INVALID_ARG) refused_field_ = name;
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(name);
  return rv;
}

// Labels the two versions of an edit: the IS_EDIT item gets the type edited and the EDITED one
// original. Other states get no type attribute.
nsresult XMLFormatter::WriteDataElementStart(const char* name, State state) {
  nsresult rv = serializer_.WriteElementStart(name);
  if (NS_SUCCEEDED(rv) && state == IS_EDIT)
    rv = serializer_.WriteAttribute(XMLData::kType, XMLData::kEdited);
  if (NS_SUCCEEDED(rv) && state == EDITED)
    rv = serializer_.WriteAttribute(XMLData::kType, XMLData::kOriginal);
  return rv;
}

// Comments have no bit in the field mask, so callers write the data element for a comment alone.
// Passing over the original of an edit keeps the comment out of the second data element.
nsresult XMLFormatter::WriteComment(const RyxDbItem& item) {
  if (item.comment().empty() || item.state() == EDITED) return NS_OK;
  return WriteElementAndText(XMLData::kComment, item.comment());
}

// The account element stays open for the campaigns that follow; a later Transition or Close ends
// it. The download time is written in UTC: 86400 gives 1970-01-02T00:00:00Z.
nsresult XMLFormatter::WriteAccount(const AccountItem& account) {
  nsresult rv = Transition(1);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = 2;
  time_t seconds = static_cast<time_t>(account.last_download());
  struct tm utc;
  if (!gmtime_r(&seconds, &utc)) return NS_ERROR_UNEXPECTED;
  // Sized for six ints of any value, so the text is never cut; a 32-bit
  // time gives the 20 characters of a four-digit year.
  char last_update[6 * 11 + 8];
  int length = std::snprintf(last_update, sizeof(last_update), "%04d-%02d-%02dT%02d:%02d:%02dZ",
                             utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                             utc.tm_min, utc.tm_sec);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(last_update)) return NS_ERROR_UNEXPECTED;
  rv = serializer_.WriteElementStart(XMLData::kAccount);
  if (NS_SUCCEEDED(rv))
    rv = serializer_.WriteAttribute(XMLData::kCustomerId, FormatMicros(account.customer_id()));
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteAttribute(XMLData::kName, account.account_email());
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteAttribute(XMLData::kLastUpdate, last_update);
  if (rv == NS_ERROR_INVALID_ARG)
    std::fprintf(stderr, "XMLFormatter: the account name holds a character XML cannot carry\n");
  return rv;
}

nsresult XMLFormatter::WriteCampaignData(const RyxCampaignItem& item, FieldMask mask) {
  nsresult rv = WriteDataElementStart(XMLData::kCampaignData, item.state());
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kNameBit))
    rv = WriteElementAndText(XMLData::kName, item.name());
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kDailyBudgetBit)) {
    rv = WriteElementAndText(XMLData::kDailyBudget, FormatMicros(item.daily_budget()));
  }
  // A start date of 0 is left out, while an end date of 0 is written as 0000-00-00.
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kStartDateBit) && item.start_date() != 0) {
    rv = WriteElementAndText(XMLData::kStartDate, FormatDate(item.start_date()));
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kEndDateBit)) {
    rv = WriteElementAndText(XMLData::kEndDate, FormatDate(item.end_date()));
  }
  // Search and content settings share this element, so either bit writes both. Search 0 gives
  // ZorvanSearch, 1 gives SearchNetwork and other values give no search entry; with content off as
  // well the element is empty.
  if (NS_SUCCEEDED(rv) &&
      (mask & (RyxCampaignItem::kOptInContentBit | RyxCampaignItem::kOptInSearchBit))) {
    rv = serializer_.WriteElementStart(XMLData::kNetworkTargeting);
    if (NS_SUCCEEDED(rv) && item.opt_in_search() == 0) {
      rv = WriteElementAndText(XMLData::kNetworkType, XMLData::kZorvanSearch);
    } else if (NS_SUCCEEDED(rv) && item.opt_in_search() == 1) {
      rv = WriteElementAndText(XMLData::kNetworkType, XMLData::kSearchNetwork);
    }
    if (NS_SUCCEEDED(rv) && item.opt_in_content()) {
      rv = WriteElementAndText(XMLData::kNetworkType, XMLData::kContentNetwork);
    }
    if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kNetworkTargeting);
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kEnableContentBidsBit)) {
    rv = WriteElementAndText(XMLData::kContentBids, Bool(item.enable_content_bids()));
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kStatusBit)) {
    rv = WriteElementAndText(XMLData::kStatus, CampaignStatusText(item.status()));
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kLanguagesBit)) {
    rv = serializer_.WriteElementStart(XMLData::kLanguageTargeting);
    std::unique_ptr<std::vector<std::string>> languages(RyxCampaignItem::Split(item.languages()));
    for (size_t i = 0; languages && i < languages->size() && NS_SUCCEEDED(rv); ++i) {
      rv = WriteElementAndText(XMLData::kLanguage, (*languages)[i]);
    }
    if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kLanguageTargeting);
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxCampaignItem::kCountriesBit)) {
    rv = serializer_.WriteElementStart(XMLData::kGeoTargeting);
    // The attribute has to be added before the countries child closes the geoTargeting start tag.
    if (NS_SUCCEEDED(rv) && item.complex_geo_target()) {
      rv = serializer_.WriteAttribute(XMLData::kComplex, XMLData::kTrue);
    }
    if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementStart(XMLData::kCountries);
    std::unique_ptr<std::vector<std::string>> countries(RyxCampaignItem::Split(item.countries()));
    for (size_t i = 0; countries && i < countries->size() && NS_SUCCEEDED(rv); ++i) {
      rv = WriteElementAndText(XMLData::kCountry, (*countries)[i]);
    }
    if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kCountries);
    if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kGeoTargeting);
  }
  if (NS_SUCCEEDED(rv)) rv = WriteComment(item);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kCampaignData);
  return rv;
}

// Opens a campaign and leaves it open, so criteria and ad groups can nest in it. It is written
// even with an empty mask, unlike a keyword, because its children need the element. Transition(3)
// ends the previous campaign.
nsresult XMLFormatter::WriteCampaign(RyxCampaignItem* item, RyxDbItem* related, FieldMask mask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  nsresult rv = Transition(3);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = 4;
  // Remembered for the ad groups that follow, whose bid fields depend on it.
  site_targeted_ = item->targeting() == 1;
  rv = serializer_.WriteElementStart(XMLData::kCampaign);
  if (NS_SUCCEEDED(rv)) rv = WriteIdAndOperation(*item, item->NonLocalId(), MoveId(*item, related));
  if (NS_SUCCEEDED(rv)) {
    rv = serializer_.WriteAttribute(XMLData::kTargeting, site_targeted_
                                                             ? XMLData::kWebsiteTargeting
                                                             : XMLData::kKeywordTargeting);
  }
  if (NS_SUCCEEDED(rv) && (mask != 0 || !item->comment().empty())) {
    rv = WriteCampaignData(*item, mask);
    // |related| is cast without a check, so for an edit it must be a campaign too.
    if (NS_SUCCEEDED(rv) && item->state() == IS_EDIT && related) {
      rv = WriteCampaignData(*static_cast<RyxCampaignItem*>(related), mask);
    }
  }
  return Refuse(rv, "campaign", *item);
}

nsresult XMLFormatter::WriteAdGroupData(const RyxAdGroupItem& item, FieldMask mask) {
  nsresult rv = WriteDataElementStart(XMLData::kAdGroupData, item.state());
  if (NS_SUCCEEDED(rv) && (mask & RyxAdGroupItem::kNameBit))
    rv = WriteElementAndText(XMLData::kName, item.name());
  if (NS_SUCCEEDED(rv) && (mask & RyxAdGroupItem::kMaxCpcBit))
    rv = WriteElementAndText(XMLData::kMaxCPC, FormatMicros(item.max_cpc()));
  if (NS_SUCCEEDED(rv) && (mask & RyxAdGroupItem::kMaxContentCpcBit)) {
    rv = WriteElementAndText(XMLData::kMaxContentCPC, FormatMicros(item.max_content_cpc()));
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxAdGroupItem::kMaxCpmBit))
    rv = WriteElementAndText(XMLData::kMaxCPM, FormatMicros(item.max_cpm()));
  if (NS_SUCCEEDED(rv) && (mask & RyxAdGroupItem::kStatusBit))
    rv = WriteElementAndText(XMLData::kStatus, AdGroupStatusText(item.status()));
  if (NS_SUCCEEDED(rv)) rv = WriteComment(item);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kAdGroupData);
  return rv;
}

// Drops the bids that do not go with the campaign's targeting: 1 drops both CPC bids, any other
// value drops the CPM bid.
FieldMask XMLFormatter::AdGroupFieldsCarried(int32_t targeting) {
  FieldMask other_bids = targeting == 1
                             ? RyxAdGroupItem::kMaxCpcBit | RyxAdGroupItem::kMaxContentCpcBit
                             : RyxAdGroupItem::kMaxCpmBit;
  return kAllFieldsMask & ~other_bids;
}

nsresult XMLFormatter::WriteAdGroup(RyxAdGroupItem* item, RyxDbItem* related, FieldMask mask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  nsresult rv = Transition(8);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = 9;
  // Uses the flag of the last campaign written. A mask holding just the CPM bit becomes 0 in a
  // keyword-targeted campaign, and then no data element is written unless there is a comment.
  mask &= AdGroupFieldsCarried(site_targeted_ ? 1 : 0);
  rv = serializer_.WriteElementStart(XMLData::kAdGroup);
  if (NS_SUCCEEDED(rv)) rv = WriteIdAndOperation(*item, item->NonLocalId(), MoveId(*item, related));
  if (NS_SUCCEEDED(rv) && (mask != 0 || !item->comment().empty())) {
    rv = WriteAdGroupData(*item, mask);
    if (NS_SUCCEEDED(rv) && item->state() == IS_EDIT && related) {
      rv = WriteAdGroupData(*static_cast<RyxAdGroupItem*>(related), mask);
    }
  }
  return Refuse(rv, "ad group", *item);
}

// Bids, destination URL and exemption request are written for positive keywords only. The paused
// flag stays for an ad group's negative keyword and is dropped just for a campaign's.
nsresult XMLFormatter::WriteKeywordData(const RyxKeywordItem& item, FieldMask mask) {
  bool negative = item.negative() || item.is_campaign_negative();
  nsresult rv = WriteDataElementStart(XMLData::kKeywordData, item.state());
  if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kTextField))
    rv = WriteElementAndText(XMLData::kText, item.text());
  if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kMatchTypeField))
    rv = WriteElementAndText(XMLData::kType, MatchTypeText(item.match_type()));
  if (!negative) {
    if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kMaxCpcField))
      rv = WriteElementAndText(XMLData::kMaxCPC, FormatMicros(item.max_cpc()));
    if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kDestinationUrlField))
      rv = WriteElementAndText(XMLData::kDestinationURL, item.destination_url());
    if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kExemptionRequestField)) {
      rv = WriteElementAndText(XMLData::kExemptionRequest, item.exemption_request());
    }
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxKeywordItem::kPausedField) && !item.is_campaign_negative()) {
    rv = WriteElementAndText(XMLData::kCritPaused, Bool(item.paused()));
  }
  if (NS_SUCCEEDED(rv)) rv = WriteComment(item);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kKeywordData);
  return rv;
}

nsresult XMLFormatter::WriteKeyword(RyxKeywordItem* item, RyxDbItem* related, FieldMask mask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  // A campaign negative always carries its text and match type, so its mask cannot be empty and it
  // is not skipped below.
  if (item->is_campaign_negative())
    mask |= RyxKeywordItem::kTextField | RyxKeywordItem::kMatchTypeField;
  State state = item->state();
  // Without fields there is nothing to tell, unless the operation itself is the message: a
  // deletion or either half of a move is still written.
  if (mask == 0 && state != DELETED && !IsMovedState(state)) return SkipItem();
  Position position = item->is_campaign_negative() ? 6 : item->negative() ? 11 : 13;
  nsresult rv = Transition(position);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = position;
  rv = serializer_.WriteElementStart(XMLData::kKeyword);
  if (NS_SUCCEEDED(rv)) rv = WriteIdAndOperation(*item, item->NonLocalId(), MoveId(*item, related));
  if (NS_SUCCEEDED(rv) && (mask != 0 || !item->comment().empty())) {
    rv = WriteKeywordData(*item, mask);
    if (NS_SUCCEEDED(rv) && state == IS_EDIT && related) {
      rv = WriteKeywordData(*static_cast<RyxKeywordItem*>(related), mask);
    }
  }
  // A keyword has no position of its own, so it is closed here and current_ stays on the container
  // for the next one.
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kKeyword);
  return Refuse(rv, "keyword", *item);
}

// The CPM bid is dropped only for campaign negatives, unlike the keyword's CPC bid, which any
// negative loses.
nsresult XMLFormatter::WriteWebsiteData(const RyxWebsiteItem& item, FieldMask mask) {
  bool campaign_negative = item.is_campaign_negative();
  bool negative = item.negative() || campaign_negative;
  nsresult rv = WriteDataElementStart(XMLData::kWebsiteData, item.state());
  if (NS_SUCCEEDED(rv) && (mask & RyxWebsiteItem::kUrlField))
    rv = WriteElementAndText(XMLData::kUrl, item.url());
  if (NS_SUCCEEDED(rv) && (mask & RyxWebsiteItem::kMaxCpmField) && !campaign_negative) {
    rv = WriteElementAndText(XMLData::kMaxCPM, FormatMicros(item.max_cpm()));
  }
  if (!negative) {
    if (NS_SUCCEEDED(rv) && (mask & RyxWebsiteItem::kDestinationUrlField))
      rv = WriteElementAndText(XMLData::kDestinationURL, item.destination_url());
    if (NS_SUCCEEDED(rv) && (mask & RyxWebsiteItem::kExemptionRequestField)) {
      rv = WriteElementAndText(XMLData::kExemptionRequest, item.exemption_request());
    }
  }
  if (NS_SUCCEEDED(rv) && (mask & RyxWebsiteItem::kPausedField) && !campaign_negative) {
    rv = WriteElementAndText(XMLData::kCritPaused, Bool(item.paused()));
  }
  if (NS_SUCCEEDED(rv)) rv = WriteComment(item);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kWebsiteData);
  return rv;
}

nsresult XMLFormatter::WriteWebsite(RyxWebsiteItem* item, RyxDbItem* related, FieldMask mask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  bool campaign_negative = item->is_campaign_negative();
  if (campaign_negative) mask |= RyxWebsiteItem::kUrlField;
  State state = item->state();
  if (mask == 0 && state != DELETED && !IsMovedState(state)) return SkipItem();
  // Tested after the skip, so an ad group's negative website with nothing to write is passed over.
  // Any other fails, because kHierarchy has no place for it.
  if (item->negative() && !campaign_negative) return NS_ERROR_UNEXPECTED;
  Position position = campaign_negative ? 7 : 14;
  nsresult rv = Transition(position);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = position;
  rv = serializer_.WriteElementStart(XMLData::kWebsite);
  if (NS_SUCCEEDED(rv)) rv = WriteIdAndOperation(*item, item->NonLocalId(), MoveId(*item, related));
  if (NS_SUCCEEDED(rv) && (mask != 0 || !item->comment().empty())) {
    rv = WriteWebsiteData(*item, mask);
    if (NS_SUCCEEDED(rv) && state == IS_EDIT && related) {
      rv = WriteWebsiteData(*static_cast<RyxWebsiteItem*>(related), mask);
    }
  }
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kWebsite);
  return Refuse(rv, "website", *item);
}

nsresult XMLFormatter::WriteTextAdData(const RyxCreativeItem& item, FieldMask mask) {
  nsresult rv = WriteDataElementStart(XMLData::kTextAdData, item.state());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kHeadlineField))
    rv = WriteElementAndText(XMLData::kHeadline, item.headline());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kDescription1Field))
    rv = WriteElementAndText(XMLData::kDescription1, item.description1());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kDescription2Field))
    rv = WriteElementAndText(XMLData::kDescription2, item.description2());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kDisplayUrlField))
    rv = WriteElementAndText(XMLData::kDisplayURL, item.display_url());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kDestinationUrlField))
    rv = WriteElementAndText(XMLData::kDestinationURL, item.destination_url());
  if (NS_SUCCEEDED(rv) && (mask & RyxCreativeItem::kExemptionRequestField)) {
    rv = WriteElementAndText(XMLData::kExemptionRequest, item.exemption_request());
  }
  // Status 1 is written even when the mask leaves it out. With the field after it, status 1 gives
  // Disabled and deleted true, while status 2 with its bit set gives Paused and deleted false.
  if (NS_SUCCEEDED(rv) && ((mask & RyxCreativeItem::kStatusField) || item.status() == 1)) {
    rv = WriteElementAndText(XMLData::kStatus, TextAdStatusText(item.status()));
  }
  if (NS_SUCCEEDED(rv)) rv = WriteElementAndText(XMLData::kAdDeleted, Bool(item.status() == 1));
  if (NS_SUCCEEDED(rv)) rv = WriteComment(item);
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kTextAdData);
  return rv;
}

nsresult XMLFormatter::WriteTextAd(RyxCreativeItem* item, RyxDbItem* related, FieldMask mask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (current_ < 0) return NS_ERROR_UNEXPECTED;
  State state = item->state();
  if (mask == 0 && state != DELETED && !IsMovedState(state)) return SkipItem();
  nsresult rv = Transition(16);
  if (NS_FAILED(rv)) return rv;
  current_ = written_ = 16;
  rv = serializer_.WriteElementStart(XMLData::kTextAd);
  if (NS_SUCCEEDED(rv)) rv = WriteIdAndOperation(*item, item->NonLocalId(), MoveId(*item, related));
  // A deleted text ad that was disabled says so: the other copy's row is
  // disabled too and would not match an enabled one.
  bool disabled_delete = state == DELETED && item->IsDisguisedDelete();
  // When disabled_delete alone leads here, the mask is 0 and the data element holds just the
  // deleted field, plus the status when it is 1.
  if (NS_SUCCEEDED(rv) && (mask != 0 || !item->comment().empty() || disabled_delete)) {
    rv = WriteTextAdData(*item, mask);
    if (NS_SUCCEEDED(rv) && state == IS_EDIT && related) {
      rv = WriteTextAdData(*static_cast<RyxCreativeItem*>(related), mask);
    }
  }
  if (NS_SUCCEEDED(rv)) rv = serializer_.WriteElementEnd(XMLData::kTextAd);
  return Refuse(rv, "text ad", *item);
}

/*
 * Turns items into lines of one flat sheet whose columns are bits 0 to 23 of a mask. Init fixes
 * the enabled columns from the flags, then writes the header; after that each writer clears the
 * columns it must not inherit, sets its own and sends out the joined line. Text for a disabled
 * column is dropped, so writers need not ask which are on. Parent names stay in columns 0 and 2
 * between lines, so a parent must be set before its children are written.
 */
#include "exchange/csv_formatter.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

namespace {

constexpr uint32_t kAllColumns = 0xFFFFFF;

// The position here is the column number used by SetField and by the masks below, so a header
// cannot be moved alone. "Max CPC" (3 and 9) and "Max CPM" (5 and 11) occur twice, once among the
// ad group's columns and once for keywords or websites.
const char* const kHeaders[CSVFormatter::kColumnCount] = {
    "Campaign",
    "Campaign Daily Budget",
    "Ad Group",
    "Max CPC",
    "Max Content CPC",
    "Max CPM",
    "Keyword",
    "Website",
    "Keyword Type",
    "Max CPC",
    "Min CPC",
    "Max CPM",
    "Headline",
    "Description Line 1",
    "Description Line 2",
    "Display URL",
    "Destination URL",
    "Campaign Status",
    "AdGroup Status",
    "Creative Status",
    "Keyword Status",
    "Website Status",
    "Suggested Changes",
    "Comment",
};

uint32_t Bit(int column) { return 1u << column; }

}  // namespace

void CSVFormatter::LineBuilder::SetField(int index, const std::string& text) {
  if (index < 0 || index >= kColumnCount || !(enabled_ & Bit(index))) return;
  fields_[index] = text;
}

void CSVFormatter::LineBuilder::ClearFields(uint32_t mask) {
  for (int i = 0; i < kColumnCount; ++i) {
    if (mask & Bit(i)) fields_[i].clear();
  }
}

std::string CSVFormatter::LineBuilder::EscapeCSVField(const std::string& field) {
  if (field.find_first_of("\"\t,\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CSVFormatter::LineBuilder::GetString() const {
  std::string line;
  size_t tabs = 0;  // the separators owed before the next written field
  // Separators are held back until a later field has text, so inner empty columns keep their place
  // and disabled ones owe nothing. With columns 0, 2 and 6 enabled and holding A, nothing and k,
  // two TABs are owed at column 6: A, TAB, TAB, k.
  for (int i = 0; i < kColumnCount; ++i) {
    if (!(enabled_ & Bit(i))) continue;
    const std::string& field = fields_[i];
    if (!field.empty()) {
      line.append(tabs, '\t');
      tabs = 0;
      if (field.find_first_of("\"\t,\r\n") == std::string::npos) {
        line += field;
      } else {
        line += EscapeCSVField(field);
      }
    }
    ++tabs;
  }
  return line;
}

std::string CSVFormatter::FormatMoney(int64_t micros) {
  // Computed on the magnitude so that the sign is written once and no
  // quotient is narrowed.
  uint64_t magnitude =
      micros < 0 ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  // Both divisions truncate: -1239999 micros gives 1 unit and 123 % 100 = 23 cents, hence -1.23.
  // For -5000 both parts are 0, and the text is 0.00 without a sign.
  uint64_t units = magnitude / 1000000;
  uint64_t cents = (magnitude / 10000) % 100;
  char text[48];
  std::snprintf(text, sizeof(text), "%s%" PRIu64 ".%02" PRIu64,
                micros < 0 && (units || cents) ? "-" : "", units, cents);
  return text;
}

// A move shows up as two changes: the row left behind reads as a delete, the row at the new place
// as an add. States not listed give an empty cell.
std::string CSVFormatter::FormatState(int32_t state) {
  switch (state) {
    case IS_EDIT: return "edit";
    case DELETED:
    case MOVED_FROM:
    case MOVED_FROM_EDITED: return "delete";
    case NEW:
    case MOVED_TO:
    case MOVED_TO_IS_EDIT: return "add";
    default: return "";
  }
}

std::string CSVFormatter::FormatCampaignStatus(int32_t status) {
  static const std::map<int32_t, std::string> kNames = {
      {0, "Active"},  {1, "Pending"},   {2, "Ended"},       {3, "Paused"},
      {4, "Deleted"}, {5, "Suspended"}, {50, "Scratchpad"},
  };
  auto found = kNames.find(status);
  return found == kNames.end() ? "Unknown" : found->second;
}

std::string CSVFormatter::FormatAdGroupStatus(int32_t status) {
  switch (status) {
    case 0: return "Active";
    case 1: return "Paused";
    case 2: return "Deleted";
    default: return "Unknown";
  }
}

std::string CSVFormatter::FormatCriterionStatus(int32_t status) {
  static const char* const kNames[] = {"Active",   "InTrial",     "Inactive",
                                       "Disabled", "Disapproved", "Deleted"};
  return status >= 0 && status <= 5 ? kNames[status] : "Unknown";
}

void CSVFormatter::InitBuilder(int flags) {
  // The columns each kind of item fills, one bit per column. For example 0x145 is bits 0, 2, 6 and
  // 8: campaign, ad group, keyword and keyword type.
  static const struct {
    int flag;
    uint32_t columns;
  } kGroups[] = {
      {kAdGroups, 0x4003D}, {kKeywords, 0x110745}, {kNegativeKeywords, 0x145},
      {kTextAds, 0x9F005},  {kWebsites, 0x210885}, {kCampaignNegativeWebsites, 0x181},
  };
  uint32_t mask = (flags & kCampaigns) ? 0x20003 : 0;
  for (const auto& group : kGroups) {
    if (flags & group.flag) mask |= group.columns;
  }
  // Where the ad group bid columns 3 and 5 are on, their twins with the same headers are dropped.
  // For kAdGroups | kKeywords the union 0x15077D loses bit 9 and becomes 0x15057D; without
  // kStatusColumns bits 17 to 21 go too, leaving 0x1057D.
  if (mask & Bit(3)) mask &= ~Bit(9);
  if (mask & Bit(5)) mask &= ~Bit(11);
  if (!(flags & kStatusColumns)) mask &= ~0x3E0000u;
  if (flags & kSuggestedChanges) mask |= Bit(22);
  if (flags & kComment) mask |= Bit(23);
  builder_.set_enabled(mask & kAllColumns);
}

nsresult CSVFormatter::Init(nsIUnicharOutputStream* stream, int flags) {
  nsresult rv = RyxFormatter::Init(stream, flags);
  if (NS_FAILED(rv)) return rv;
  // Must run before the header is written: SetField drops the title of any column not yet enabled.
  InitBuilder(flags);
  return WriteHeader();
}

nsresult CSVFormatter::WriteHeader() {
  if (!(flags() & kHeader)) return NS_OK;
  for (int i = 0; i < kColumnCount; ++i) builder_.SetField(i, kHeaders[i]);
  nsresult rv = WriteLineFromBuilder();
  // Without this the titles could pass for data, since an ad group line keeps whatever column 0
  // holds.
  builder_.ClearFields(kAllColumns);
  return rv;
}

nsresult CSVFormatter::WriteLineFromBuilder() { return WriteLine(builder_.GetString()); }

nsresult CSVFormatter::WriteAccount(const AccountItem&) { return NS_OK; }

// Supplies what child lines need from a campaign without writing a line for it. With campaign
// lines off, WriteCampaign does not touch the name column, so this call is what fills it.
nsresult CSVFormatter::SetCampaignParentFields(RyxCampaignItem* item) {
  if (!item) return NS_ERROR_NULL_POINTER;
  campaign_site_targeted_ = item->targeting() == 1;
  builder_.SetField(0, item->name());
  return NS_OK;
}

nsresult CSVFormatter::SetAdGroupParentFields(RyxAdGroupItem* item) {
  if (!item) return NS_ERROR_NULL_POINTER;
  builder_.SetField(2, item->name());
  return NS_OK;
}

nsresult CSVFormatter::WriteCampaign(RyxCampaignItem* item, RyxDbItem*, FieldMask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  // Noted ahead of the flag test, because ad group lines choose their bid column by it even when
  // campaigns get no lines.
  campaign_site_targeted_ = item->targeting() == 1;
  if (!(flags() & kCampaigns)) return NS_OK;
  builder_.ClearFields(kAllColumns);
  builder_.SetField(0, item->name());
  builder_.SetField(1, FormatMoney(item->daily_budget()));
  builder_.SetField(17, FormatCampaignStatus(item->status()));
  builder_.SetField(22, FormatState(item->state()));
  builder_.SetField(23, item->comment());
  return WriteLineFromBuilder();
}

nsresult CSVFormatter::WriteAdGroup(RyxAdGroupItem* item, RyxDbItem*, FieldMask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (!(flags() & kAdGroups)) return NS_OK;
  builder_.ClearFields(kAllColumns & ~Bit(0));
  builder_.SetField(2, item->name());
  // An ad group line shows CPM under a site-targeted campaign and CPC otherwise. A zero max CPC is
  // written as 0.00, but a zero content CPC stays empty.
  if (campaign_site_targeted_) {
    builder_.SetField(5, FormatMoney(item->max_cpm()));
  } else {
    builder_.SetField(3, FormatMoney(item->max_cpc()));
    if (item->max_content_cpc() != 0) builder_.SetField(4, FormatMoney(item->max_content_cpc()));
  }
  builder_.SetField(18, FormatAdGroupStatus(item->status()));
  builder_.SetField(22, FormatState(item->state()));
  builder_.SetField(23, item->comment());
  return WriteLineFromBuilder();
}

nsresult CSVFormatter::WriteKeyword(RyxKeywordItem* item, RyxDbItem*, FieldMask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (!(flags() & (kKeywords | kNegativeKeywords))) return NS_OK;
  bool campaign_level = item->is_campaign_negative();
  // A campaign-level negative has no ad group, so column 2 is emptied as well; it would otherwise
  // show the name of the ad group set last.
  builder_.ClearFields(kAllColumns & ~(campaign_level ? Bit(0) : Bit(0) | Bit(2)));
  builder_.SetField(6, item->text());
  static const char* const kMatchTypes[] = {"Broad", "Exact", "Phrase"};
  std::string type;
  // The range is checked before kMatchTypes is indexed. Type 2 gives "Phrase", "Negative Phrase"
  // or "Campaign Negative Phrase"; a type out of range is "Unknown" with no prefix.
  if (item->match_type() < 0 || item->match_type() > 2) {
    type = "Unknown";
  } else {
    type = campaign_level ? "Campaign Negative " : item->negative() ? "Negative " : "";
    type += kMatchTypes[item->match_type()];
  }
  builder_.SetField(8, type);
  if (!campaign_level && !item->negative()) {
    if (item->max_cpc() != 0) {
      // The bid is offered to both CPC columns; InitBuilder leaves at most one of them enabled,
      // and SetField ignores the other. A zero bid leaves the cell empty.
      builder_.SetField(3, FormatMoney(item->max_cpc()));
      builder_.SetField(9, FormatMoney(item->max_cpc()));
    }
    builder_.SetField(16, item->destination_url());
    if (item->min_cpc() != 0) builder_.SetField(10, FormatMoney(item->min_cpc()));
    builder_.SetField(20, FormatCriterionStatus(item->status()));
  }
  builder_.SetField(22, FormatState(item->state()));
  builder_.SetField(23, item->comment());
  return WriteLineFromBuilder();
}

nsresult CSVFormatter::WriteWebsite(RyxWebsiteItem* item, RyxDbItem*, FieldMask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (!(flags() & (kWebsites | kCampaignNegativeWebsites))) return NS_OK;
  bool campaign_level = item->is_campaign_negative();
  builder_.ClearFields(kAllColumns & ~(campaign_level ? Bit(0) : Bit(0) | Bit(2)));
  builder_.SetField(7, item->url());
  if (campaign_level) {
    // The keyword type column marks the campaign-level exclusion here; other websites leave it
    // empty.
    builder_.SetField(8, "Campaign Negative");
  } else {
    if (item->max_cpm() != 0) {
      builder_.SetField(5, FormatMoney(item->max_cpm()));
      builder_.SetField(11, FormatMoney(item->max_cpm()));
    }
    builder_.SetField(16, item->destination_url());
    builder_.SetField(21, FormatCriterionStatus(item->status()));
  }
  builder_.SetField(22, FormatState(item->state()));
  builder_.SetField(23, item->comment());
  return WriteLineFromBuilder();
}

nsresult CSVFormatter::WriteTextAd(RyxCreativeItem* item, RyxDbItem*, FieldMask) {
  if (!item) return NS_ERROR_NULL_POINTER;
  if (!(flags() & kTextAds)) return NS_OK;
  builder_.ClearFields(kAllColumns & ~(Bit(0) | Bit(2)));
  builder_.SetField(12, item->headline());
  builder_.SetField(13, item->description1());
  builder_.SetField(14, item->description2());
  builder_.SetField(15, item->display_url());
  builder_.SetField(16, item->destination_url());
  std::string status;
  // Deleted and paused win over disapproval: a paused ad that is also disapproved reads "Paused".
  // Any other status value is settled by the disapproval flag.
  if (item->status() == 1) {
    status = "Deleted";
  } else if (item->status() == 2) {
    status = "Paused";
  } else {
    status = item->disapproved() ? "Disapproved" : "Active";
  }
  builder_.SetField(19, status);
  builder_.SetField(22, FormatState(item->state()));
  builder_.SetField(23, item->comment());
  return WriteLineFromBuilder();
}

// A flat sheet has no nesting to open or close; child lines name their parents in columns instead.
nsresult CSVFormatter::StartContainer(Container, bool) { return NS_OK; }

nsresult CSVFormatter::EndContainer(Container) { return NS_OK; }

/*
 * Describes, as readable text, how an item in an imported file differs from the account's own row
 * it was matched with. Each NoteMatchedAddition overload supplies a label and a table of fields
 * for its item type; the shared Note walks that table and appends one entry per difference to
 * matched_additions. Entries only accumulate here, in the order of the calls and, within a call,
 * of the table, with the comment last.
 */
#include "exchange/import_summary.h"

#include <cinttypes>
#include <cstdio>
#include <functional>

#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

namespace {

// A field as the item commands name it, its bit, and its value as text.
template <class Item>
struct FieldText {
  // Tested against the mask of differing fields; |value| is then run on both items, so the two
  // sides are always formatted alike.
  FieldMask bit;
  const char* name;
  std::function<std::string(const Item&)> value;
};

// Millionths as a decimal with at least two places: 1250000 becomes "1.250000" and is trimmed to
// "1.25", 1000000 stops at "1.00", and 1500 keeps "0.0015".
std::string Money(int64_t micros) {
  const bool negative = micros < 0;
  // Negating as unsigned is defined even for the smallest int64_t. The sign is printed apart,
  // because -500000 / 1000000 is 0 and would lose it; the result is "-0.50".
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  char text[48];
  std::snprintf(text, sizeof(text), "%s%" PRIu64 ".%06" PRIu64, negative ? "-" : "",
                magnitude / 1000000, magnitude % 1000000);
  std::string money = text;
  while (money.size() > 3 && money[money.size() - 3] != '.' && money.back() == '0') {
    money.pop_back();
  }
  return money;
}

// Splits the digits by division: 20371231 / 10000 is 2037, 20371231 / 100 % 100 is 12 and 20371231
// % 100 is 31, giving "2037-12-31". 0 means no date.
std::string Date(int32_t yyyymmdd) {
  if (yyyymmdd == 0) return "none";
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100,
                yyyymmdd % 100);
  return text;
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

// The name of |value| among |names| (indexed by value), else the number.
std::string Choice(int32_t value, std::initializer_list<const char*> names) {
  // The negative test comes first, since the cast would turn -1 into a huge index. A value beyond
  // the list prints as its number, so an unknown one still shows up.
  if (value >= 0 && static_cast<size_t>(value) < names.size()) return names.begin()[value];
  return std::to_string(value);
}

std::string CampaignStatus(int32_t status) {
  // Lies far outside the run 0 to 5 that the list below covers, so it is handled first.
  if (status == 50) return "scratchpad";
  return Choice(status, {"active", "pending", "ended", "paused", "deleted", "suspended"});
}

template <class Item>
void Note(const char* kind, const std::string& text, const Item& file, const Item& own,
          FieldMask mask, const std::vector<FieldText<Item>>& fields,
          std::vector<ImportSummary::Difference>* out) {
  // A field is noted when its bit is in |mask|, the items report it as differing, and the two
  // texts differ. A differing bit without a table entry goes unreported.
  const FieldMask differing = mask & file.DifferingFieldsMask(&own);
  for (const FieldText<Item>& field : fields) {
    if (!(differing & field.bit)) continue;
    std::string file_value = field.value(file), own_value = field.value(own);
    // Two stored values can differ and still read the same (a status the
    // comparison folds together): nothing to take then.
    if (file_value != own_value)
      out->push_back({kind, own.local_id(), text, field.name, file_value, own_value});
  }
  // Comments are compared directly, whatever |mask| says. An empty comment in the file is no
  // difference, so it is never offered as a replacement for the account's own.
  if (!file.comment().empty() && file.comment() != own.comment()) {
    out->push_back({kind, own.local_id(), text, "comment", file.comment(), own.comment()});
  }
}

}  // namespace

void ImportSummary::NoteMatchedAddition(const RyxCampaignItem& file, const RyxCampaignItem& own,
                                        FieldMask mask) {
  using C = RyxCampaignItem;
  // Built on the first call and shared by later ones; the getters capture nothing, so no item is
  // kept alive by it.
  static const std::vector<FieldText<C>> fields = {
      {C::kDailyBudgetBit, "budget", [](const C& c) { return Money(c.daily_budget()); }},
      {C::kStartDateBit, "start", [](const C& c) { return Date(c.start_date()); }},
      {C::kEndDateBit, "end", [](const C& c) { return Date(c.end_date()); }},
      {C::kOptInContentBit, "content", [](const C& c) { return YesNo(c.opt_in_content()); }},
      {C::kEnableContentBidsBit, "content-bids",
       [](const C& c) { return YesNo(c.enable_content_bids()); }},
      {C::kOptInSearchBit, "search",
       [](const C& c) {
         // The names stand at the index of their stored value (0, 1, 2), so their order must not
         // change.
         return Choice(c.opt_in_search(), {"own", "network", "none"});
       }},
      {C::kStatusBit, "status", [](const C& c) { return CampaignStatus(c.status()); }},
      {C::kLanguagesBit, "languages", [](const C& c) { return c.languages(); }},
      {C::kCountriesBit, "countries", [](const C& c) { return c.countries(); }},
  };
  // The label is the file's name for the item, while the entry's id is the local id of the
  // account's row.
  Note("campaign", file.name(), file, own, mask, fields, &matched_additions);
}

void ImportSummary::NoteMatchedAddition(const RyxAdGroupItem& file, const RyxAdGroupItem& own,
                                        FieldMask mask) {
  using A = RyxAdGroupItem;
  static const std::vector<FieldText<A>> fields = {
      {A::kMaxCpcBit, "cpc", [](const A& a) { return Money(a.max_cpc()); }},
      {A::kMaxContentCpcBit, "content-cpc", [](const A& a) { return Money(a.max_content_cpc()); }},
      {A::kMaxCpmBit, "cpm", [](const A& a) { return Money(a.max_cpm()); }},
      {A::kStatusBit, "status",
       [](const A& a) {
         // Here 1 is "paused" and 2 "deleted"; text ads number their states differently, so the
         // lists cannot be shared.
         return Choice(a.status(), {"enabled", "paused", "deleted"});
       }},
  };
  Note("ad group", file.name(), file, own, mask, fields, &matched_additions);
}

void ImportSummary::NoteMatchedAddition(const RyxKeywordItem& file, const RyxKeywordItem& own,
                                        FieldMask mask) {
  using K = RyxKeywordItem;
  static const std::vector<FieldText<K>> fields = {
      {K::kMaxCpcField, "cpc", [](const K& k) { return Money(k.max_cpc()); }},
      {K::kDestinationUrlField, "url", [](const K& k) { return k.destination_url(); }},
      {K::kPausedField, "paused", [](const K& k) { return YesNo(k.paused()); }},
      {K::kExemptionRequestField, "exemption", [](const K& k) { return k.exemption_request(); }},
  };
  // The campaign level is tested first, because such an item can have negative() set too and would
  // otherwise be called a plain negative keyword.
  const char* kind = file.is_campaign_negative() ? "campaign negative"
                     : file.negative()           ? "negative keyword"
                                                 : "keyword";
  Note(kind, file.text(), file, own, mask, fields, &matched_additions);
}

void ImportSummary::NoteMatchedAddition(const RyxWebsiteItem& file, const RyxWebsiteItem& own,
                                        FieldMask mask) {
  using W = RyxWebsiteItem;
  static const std::vector<FieldText<W>> fields = {
      {W::kMaxCpmField, "cpm", [](const W& w) { return Money(w.max_cpm()); }},
      {W::kDestinationUrlField, "destination", [](const W& w) { return w.destination_url(); }},
      {W::kPausedField, "paused", [](const W& w) { return YesNo(w.paused()); }},
      {W::kExemptionRequestField, "exemption", [](const W& w) { return w.exemption_request(); }},
  };
  // The same order of tests as for keywords, for the same reason.
  const char* kind = file.is_campaign_negative() ? "campaign negative website"
                     : file.negative()           ? "negative website"
                                                 : "website";
  Note(kind, file.url(), file, own, mask, fields, &matched_additions);
}

void ImportSummary::NoteMatchedAddition(const RyxCreativeItem& file, const RyxCreativeItem& own,
                                        FieldMask mask) {
  using T = RyxCreativeItem;
  static const std::vector<FieldText<T>> fields = {
      {T::kStatusField, "status",
       [](const T& t) {
         // For text ads 1 is "disabled" and 2 "paused".
         return Choice(t.status(), {"enabled", "disabled", "paused"});
       }},
      {T::kExemptionRequestField, "exemption", [](const T& t) { return t.exemption_request(); }},
  };
  // The headline alone labels the entry, so ads that share one are told apart by local id.
  Note("text ad", file.headline(), file, own, mask, fields, &matched_additions);
}

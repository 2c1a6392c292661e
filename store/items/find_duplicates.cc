#include "store/items/find_duplicates.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/nsString.h"
#include "platform/nspr.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"

FindDuplicates::FindDuplicates(int32_t account_id, int scope, bool word_order_matters,
                               bool by_match_type, bool negatives_apart)
    : account_id_(account_id),
      scope_(scope),
      word_order_matters_(word_order_matters),
      by_match_type_(by_match_type),
      negatives_apart_(negatives_apart) {}

namespace {

// The cliques of one full run, kept in memory while the scan goes on: a
// look-up per keyword costs no SQL, and the cliques of a single keyword,
// which are most of them, are never written at all. Texts live in one
// buffer so that a million keywords cost some tens of megabytes.
//
// Keywords can only be duplicates within one place (the campaign and ad
// group the scope keeps), so each place has a hash table of its own: the
// scan reads the keywords ad group by ad group, and the table of the place
// being read, with the cliques it points at, stays in the processor's
// caches instead of one probe into a table of the whole account per
// keyword. A slot holds a 32-bit hash tag beside the clique's position, so
// a probe reaches a clique only when its tag matches.
class RunCliques {
 public:
  struct Clique {
    int64_t fingerprint;
    uint32_t text_offset;
    uint32_t text_length;
    int32_t local_campaign_id;
    int32_t local_ad_group_id;
    // As in the table: minus the local id of the only member, whose
    // membership row waits for a second member; else the member count.
    int32_t size;
  };

  // The clique of canonical |keyword|, made (of |keyword| alone) when there
  // is none yet; |*made| tells which. Its cliqueId is its position + 1, the
  // position counting the cliques of every place in the order made.
  size_t FindOrAdd(const DuplicateKeyword& keyword, int64_t fingerprint, bool* made) {
    Place& place = PlaceOf(keyword.local_campaign_id, keyword.local_ad_group_id);
    const uint32_t tag = Tag(fingerprint);
    size_t mask = place.slots.size() - 1;
    size_t slot = tag & mask;
    for (; place.slots[slot] != 0; slot = (slot + 1) & mask) {
      const uint64_t entry = place.slots[slot];
      if (static_cast<uint32_t>(entry >> 32) != tag) continue;
      size_t index = static_cast<uint32_t>(entry) - 1;
      if (Matches(cliques_[index], keyword, fingerprint)) {
        *made = false;
        return index;
      }
    }
    *made = true;
    Clique clique;
    clique.fingerprint = fingerprint;
    clique.text_offset = static_cast<uint32_t>(texts_.size());
    clique.text_length = static_cast<uint32_t>(keyword.text.size());
    clique.local_campaign_id = keyword.local_campaign_id;
    clique.local_ad_group_id = keyword.local_ad_group_id;
    clique.size = -keyword.local_id;
    texts_.append(keyword.text);
    cliques_.push_back(clique);
    place.slots[slot] = (static_cast<uint64_t>(tag) << 32) | cliques_.size();
    if (++place.count * 2 > place.slots.size()) Grow(&place);
    return cliques_.size() - 1;
  }

  Clique& at(size_t index) { return cliques_[index]; }
  size_t count() const { return cliques_.size(); }
  std::string text(const Clique& clique) const {
    return texts_.substr(clique.text_offset, clique.text_length);
  }

 private:
  static constexpr size_t kInitialSlots = 16;

  struct Place {
    Place() : slots(kInitialSlots, 0) {}
    // Open addressing: the tag in the high half, the clique's position + 1
    // in the low half; 0 for a free slot.
    std::vector<uint64_t> slots;
    size_t count = 0;
  };

  // The place's table, made empty on first use. The last place is kept at
  // hand: consecutive keywords mostly share it.
  Place& PlaceOf(int32_t local_campaign_id, int32_t local_ad_group_id) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(local_campaign_id)) << 32) |
                         static_cast<uint32_t>(local_ad_group_id);
    if (last_place_ && key == last_key_) return *last_place_;
    last_key_ = key;
    last_place_ = &places_[key];
    return *last_place_;
  }

  // A well-mixed 32 bits of the fingerprint: its low bits pick the home
  // slot, all of them filter the probes.
  static uint32_t Tag(int64_t fingerprint) {
    uint64_t h = static_cast<uint64_t>(fingerprint);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
  }

  bool Matches(const Clique& clique, const DuplicateKeyword& keyword, int64_t fingerprint) const {
    return clique.fingerprint == fingerprint &&
           clique.local_campaign_id == keyword.local_campaign_id &&
           clique.local_ad_group_id == keyword.local_ad_group_id &&
           clique.text_length == keyword.text.size() &&
           texts_.compare(clique.text_offset, clique.text_length, keyword.text) == 0;
  }

  // Doubles the place's table; the tags alone place the entries again.
  static void Grow(Place* place) {
    std::vector<uint64_t> slots(place->slots.size() * 2, 0);
    size_t mask = slots.size() - 1;
    for (uint64_t entry : place->slots) {
      if (entry == 0) continue;
      size_t slot = static_cast<uint32_t>(entry >> 32) & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = entry;
    }
    place->slots.swap(slots);
  }

  std::vector<Clique> cliques_;
  std::string texts_;
  // By campaign id in the high half and ad group id in the low half; the
  // map's nodes stay where they are as it grows.
  std::unordered_map<uint64_t, Place> places_;
  uint64_t last_key_ = 0;
  Place* last_place_ = nullptr;
};

}  // namespace

void FindDuplicates::FindDuplicateKeywords(ItemChangeRules* /*db*/, Statements* statements) {
  if (!statements) return;
  // The cliques get the ids the emptied table would give them in the order
  // they are first met, so a table that could not be emptied takes none.
  if (statements->BindZeroHelper(Statements::kClearFindDuplicatesCliques) != SQLITE_OK) return;
  if (statements->BindZeroHelper(Statements::kClearFindDuplicatesKeywords) != SQLITE_OK) return;

  RunCliques cliques;
  DuplicateKeyword keyword;
  statements->ScanCurrentKeywords([&](const DuplicateKeyword& row) {
    CanonicalizeItem(row, &keyword);
    bool made = false;
    size_t index = cliques.FindOrAdd(keyword, CalculateFingerprint(keyword), &made);
    if (made) return;
    RunCliques::Clique& clique = cliques.at(index);
    int64_t clique_id = static_cast<int64_t>(index) + 1;
    // Membership rows go in as the keywords arrive, the first member's only
    // with the second.
    statements->InsertCliqueKeyword(keyword.local_id, clique_id);
    if (clique.size < 0) {
      statements->InsertCliqueKeyword(-clique.size, clique_id);
      clique.size = 2;
    } else {
      clique.size += 1;
    }
  });

  // Only cliques of two or more keywords are written.
  std::vector<DuplicateClique> rows;
  for (size_t index = 0; index < cliques.count(); ++index) {
    const RunCliques::Clique& clique = cliques.at(index);
    if (clique.size < 2) continue;
    DuplicateClique row;
    row.clique_id = static_cast<int64_t>(index) + 1;
    row.fingerprint = clique.fingerprint;
    row.text = cliques.text(clique);
    row.local_campaign_id = clique.local_campaign_id;
    row.local_ad_group_id = clique.local_ad_group_id;
    row.size = clique.size;
    rows.push_back(std::move(row));
  }
  statements->InsertCliques(rows);
  statements->BindZeroHelper(Statements::kDeleteSingletonCliques);
}

void FindDuplicates::OnKeywordDelete(Statements* statements, int32_t local_id) {
  if (!statements) return;
  int32_t size = 0;
  int64_t clique_id = statements->FindCliqueByKeywordId(local_id, &size);
  if (clique_id < 0) return;
  int32_t new_size = size - 1;
  if (new_size > 1) {
    statements->DeleteCliqueKeyword(local_id);
    statements->UpdateCliqueSize(clique_id, new_size);
  } else {
    // One member alone is no duplicate: the whole clique goes.
    statements->DeleteCliqueKeywords(clique_id);
    statements->DeleteClique(clique_id);
  }
}

void FindDuplicates::OnKeywordUpdate(Statements* statements, const DuplicateKeyword& keyword,
                                     const DuplicateKeyword& stored) {
  if (!statements) return;
  if (IsLiveState(stored.state) && !IsLiveState(keyword.state)) {
    OnKeywordDelete(statements, keyword.local_id);
    return;
  }
  DuplicateKeyword now;
  DuplicateKeyword before;
  CanonicalizeItem(keyword, &now);
  CanonicalizeItem(stored, &before);
  if (scope_ == DUPLICATES_IN_CAMPAIGN && keyword.local_ad_group_id != stored.local_ad_group_id) {
    // An ad-group keyword's row names no campaign: an ad group of another
    // campaign is another place under this scope.
    now.local_campaign_id = CampaignOf(statements, keyword);
    before.local_campaign_id = CampaignOf(statements, stored);
  }
  if (now.text != before.text || now.local_ad_group_id != before.local_ad_group_id ||
      now.local_campaign_id != before.local_campaign_id || now.match_type != before.match_type ||
      now.negative != before.negative) {
    OnKeywordDelete(statements, keyword.local_id);
  }
}

int32_t FindDuplicates::CampaignOf(Statements* statements, const DuplicateKeyword& keyword) {
  if (keyword.local_ad_group_id < 0) return keyword.local_campaign_id;
  return statements->BindOneReturnIntHelper(Statements::kGetCampaignOfAdGroup,
                                            keyword.local_ad_group_id);
}

void FindDuplicates::CanonicalizeItem(const DuplicateKeyword& source,
                                      DuplicateKeyword* target) const {
  if (!target) return;
  target->local_id = source.local_id;
  if (target != &source) target->text = source.text;
  ToLowerCase(&target->text);
  if (!word_order_matters_) Canonicalize(&target->text);

  switch (scope_) {
    case DUPLICATES_IN_AD_GROUP:
      target->local_ad_group_id = source.local_ad_group_id;
      target->local_campaign_id = source.local_campaign_id;
      break;
    case DUPLICATES_IN_CAMPAIGN:
      target->local_ad_group_id = -1;
      target->local_campaign_id = source.local_campaign_id;
      break;
    default:
      target->local_ad_group_id = -1;
      target->local_campaign_id = -1;
      break;
  }

  // What the options do not count takes a fresh keyword's value, so that it
  // never tells two canonical keywords apart.
  target->match_type = by_match_type_ ? source.match_type : 0;
  target->negative = negatives_apart_ ? source.negative : false;
}

int64_t FindDuplicates::CalculateFingerprint(const DuplicateKeyword& keyword) const {
  uint32_t low = PL_HashString(keyword.text.c_str());
  if (keyword.local_campaign_id >= 1) low ^= static_cast<uint32_t>(keyword.local_campaign_id);
  if (keyword.local_ad_group_id >= 1) low ^= static_cast<uint32_t>(keyword.local_ad_group_id);
  uint32_t high = 0;
  if (by_match_type_) high = static_cast<uint32_t>(keyword.match_type) & 3u;
  if (negatives_apart_ && keyword.negative) high |= 4u;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

void FindDuplicates::ToLowerCase(std::string* text) {
  if (!text) return;
  for (char& c : *text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // Beyond ASCII the runtime's Unicode rules decide, over the whole text.
      nsString wide;
      CopyUTF8toUTF16(*text, wide);
      ::ToLowerCase(wide);
      nsCString narrow;
      CopyUTF16toUTF8(wide, narrow);
      text->assign(narrow);
      return;
    }
    if (byte >= 'A' && byte <= 'Z') c = static_cast<char>(byte - 'A' + 'a');
  }
}

void FindDuplicates::Canonicalize(std::string* text) {
  if (!text) return;
  // Views into |text| sorted in place of a set of copies: a keyword of a
  // few words then costs no allocation (the buffers are kept per thread).
  thread_local std::vector<std::string_view> words;
  thread_local std::string result;
  words.clear();
  const std::string_view whole(*text);
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find(' ', start);
    if (end == std::string_view::npos) end = whole.size();
    if (end > start) words.push_back(whole.substr(start, end - start));
    start = end + 1;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  result.clear();
  for (std::string_view word : words) {
    if (!result.empty()) result.push_back(' ');
    result.append(word);
  }
  text->assign(result);
}

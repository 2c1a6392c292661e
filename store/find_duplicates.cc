/*
 * Groups keywords that count as equal under the chosen options into cliques kept in the database.
 * A full search clears the old cliques, reduces each current keyword to a canonical form, looks
 * that form up by fingerprint and either joins the clique found or starts one. Between searches
 * the delete and update hooks only take keywords out, so a changed keyword can join another clique
 * only in the next full search. The options are fixed at construction, and both the search and the
 * update hook compare through the same canonical form.
 */
#include "store/find_duplicates.h"

#include <set>

#include "platform/nsString.h"
#include "platform/nspr.h"
#include "store/item_state.h"
#include "store/statements.h"

FindDuplicates::FindDuplicates(int32_t account_id, int scope, bool word_order_matters,
                               bool by_match_type, bool negatives_apart)
    : account_id_(account_id),
      scope_(scope),
      word_order_matters_(word_order_matters),
      by_match_type_(by_match_type),
      negatives_apart_(negatives_apart) {}

void FindDuplicates::FindDuplicateKeywords(Database* /*db*/, Statements* statements) {
  if (!statements) return;
  statements->BindZeroHelper(Statements::kClearFindDuplicatesCliques);
  statements->BindZeroHelper(Statements::kClearFindDuplicatesKeywords);

  statements->ScanCurrentKeywords([&](const DuplicateKeyword& row) {
    DuplicateKeyword keyword;
    CanonicalizeItem(row, &keyword);
    AddToClique(statements, keyword);
  });

  // Keywords that matched nobody still hold a clique of their own.
  statements->BindZeroHelper(Statements::kDeleteSingletonCliques);
}

// A negative clique size is read as minus the local id of its only member, which has no member row
// yet. If keyword 7 started the clique and 9 arrives, size is -7: rows for 9 and 7 go in and the
// size becomes 2; a third keyword makes it 3.
void FindDuplicates::AddToClique(Statements* statements, const DuplicateKeyword& keyword) {
  int64_t fingerprint = CalculateFingerprint(keyword);
  int32_t size = 0;
  int64_t clique_id = statements->FindClique(keyword, fingerprint, &size);
  if (clique_id < 0) {
    statements->InsertClique(keyword, fingerprint);
    return;
  }
  statements->InsertCliqueKeyword(keyword.local_id, clique_id);
  if (size < 0) {
    // The first member's row waits until a second member arrives.
    statements->InsertCliqueKeyword(-size, clique_id);
    statements->UpdateCliqueSize(clique_id, 2);
  } else {
    statements->UpdateCliqueSize(clique_id, size + 1);
  }
}

void FindDuplicates::OnKeywordDelete(Statements* statements, int32_t local_id) {
  if (!statements) return;
  int32_t size = 0;
  int64_t clique_id = statements->FindCliqueByKeywordId(local_id, &size);
  // A keyword without duplicates belongs to no clique, so there is nothing to undo.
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
  // Canonical forms are compared, so an edit that changes only letter case, or a move between ad
  // groups under campaign scope, keeps the keyword in its clique.
  if (now.text != before.text || now.local_ad_group_id != before.local_ad_group_id ||
      now.local_campaign_id != before.local_campaign_id || now.match_type != before.match_type ||
      now.negative != before.negative) {
    OnKeywordDelete(statements, keyword.local_id);
  }
}

void FindDuplicates::CanonicalizeItem(const DuplicateKeyword& source,
                                      DuplicateKeyword* target) const {
  if (!target) return;
  target->local_id = source.local_id;
  // Source and target may be the same object; the text is then already in place.
  if (target != &source) target->text = source.text;
  ToLowerCase(&target->text);
  // Lower-casing comes first so that "Red" and "red" merge into one word here.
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

// Equal canonical keywords give equal values, but different ones can collide, so a match needs
// more than this number. The high half holds the match type in two bits and the negative flag
// above them: type 2 and negative give 2 | 4 = 6. Ids of -1, set for scopes that ignore them, stay
// out of the low half.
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
      // The assignment replaced the string being iterated, so the loop must not go on.
      return;
    }
    if (byte >= 'A' && byte <= 'Z') c = static_cast<char>(byte - 'A' + 'a');
  }
}

// The set sorts the words by bytes and drops repeats, and runs of spaces yield no word: "shoes
// red red" becomes "red shoes".
void FindDuplicates::Canonicalize(std::string* text) {
  if (!text) return;
  std::set<std::string> words;
  size_t start = 0;
  while (start <= text->size()) {
    size_t end = text->find(' ', start);
    if (end == std::string::npos) end = text->size();
    if (end > start) words.insert(text->substr(start, end - start));
    start = end + 1;
  }
  std::string result;
  result.reserve(text->size());
  for (const std::string& word : words) {
    if (!result.empty()) result.push_back(' ');
    result.append(word);
  }
  text->swap(result);
}

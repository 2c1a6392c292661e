/*
 * Holds what the per-kind translators share: matching a field name against a table, default writes
 * that do nothing, and settling a criterion the service does not hold. SettleNotFound decides by
 * the item's state, with the linked row fetched through GetAnnexItem, and its result tells the
 * subclass which row, if any, gets the code.
 */
#include "upload/violation_line_translator.h"

#include <cstring>
#include <string>

#include "store/items/ryx_db_item.h"

int FindIndexOf(const char* const* table, int length, const char* field) {
  if (!field) return length;
  size_t field_length = strlen(field);
  for (int i = 0; i < length; ++i) {
    size_t entry_length = strlen(table[i]);
    // With entries "maxCpm" and "url", the field "urls" gives |length|: "url" is a prefix, but
    // shorter and without a final dot. An empty entry matches just an empty field.
    if (entry_length > field_length || strncmp(table[i], field, entry_length) != 0) continue;
    if (entry_length == field_length || (entry_length > 0 && table[i][entry_length - 1] == '.'))
      return i;
  }
  return length;
}

const ViolationLineTranslator::Details& ViolationLineTranslator::unrecognized_error() {
  static const Details kUnrecognized(-1, std::string());
  return kUnrecognized;
}

void ViolationLineTranslator::SplatSuccess(int32_t /*local_id*/, Statements* /*statements*/) const {
}

void ViolationLineTranslator::SplatParentNotAdded(int32_t /*local_id*/,
                                                  Statements* /*statements*/) const {}

std::string ViolationLineTranslator::AdGroupNamed(int32_t local_ad_group) {
  return "ad group " + std::to_string(local_ad_group);
}

std::string ViolationLineTranslator::CampaignNamed(int32_t local_campaign) {
  return "campaign " + std::to_string(local_campaign);
}

ViolationLineTranslator::NotFound ViolationLineTranslator::SettleNotFound(
    RyxDbItem* item, Statements* statements, std::unique_ptr<RyxDbItem>* partner) {
  std::unique_ptr<RyxDbItem> annex(item->GetAnnexItem(statements));
  switch (item->state()) {
    case DELETED:
      // The link names both rows, so it is removed before the row it refers to.
      if (annex) item->RemoveDelta(statements, item->local_id(), annex->local_id());
      item->Delete(statements);
      return NotFound::kDone;
    case EDITED:
      // A removal the service applied whose answer was lost: the service
      // holds neither version now, so the new one must still be added.
      if (annex) item->Unlink(statements, annex.get(), true, false);
      return NotFound::kDone;
    case MOVED_FROM:
    // |annex| may be null here, so callers must test |partner| even on kPartner.
    case MOVED_FROM_EDITED: *partner = std::move(annex); return NotFound::kPartner;
    default: return NotFound::kSelf;
  }
}

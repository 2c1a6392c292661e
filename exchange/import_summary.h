// What an import found beside the proposals it made, for its summary: the
// items of the file it took for this copy's own additions although some of
// their other fields differ (the file's values are not taken; the user
// takes them by hand), and how many of the file's items it passed over
// because the file or this copy holds them, or a parent of theirs, as
// deleted.
//
// Threads: written by the import on the user-interface thread, read there
// after it.
#ifndef EXCHANGE_IMPORT_SUMMARY_H_
#define EXCHANGE_IMPORT_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/items/ryx_db_item.h"

class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;

struct ImportSummary {
  // One field of one matched item whose values differ. The kind and field
  // are named as the item commands name them; values are written as those
  // commands take them. |own_id| is the local id of this copy's row, |text|
  // the item's identifying text, as the file and this copy both have it.
  struct Difference {
    std::string kind;
    int32_t own_id;
    std::string text;
    std::string field;
    std::string file_value;
    std::string own_value;
  };

  void Reset() {
    matched_additions.clear();
    passed_over = 0;
    refused_item.clear();
  }

  // Notes every field of |mask| (and the comment, when the file gives one)
  // in which |file|, an item of the file, differs from |own|, the new row
  // of this copy it was taken for. Nothing when they agree.
  void NoteMatchedAddition(const RyxCampaignItem& file, const RyxCampaignItem& own, FieldMask mask);
  void NoteMatchedAddition(const RyxAdGroupItem& file, const RyxAdGroupItem& own, FieldMask mask);
  void NoteMatchedAddition(const RyxKeywordItem& file, const RyxKeywordItem& own, FieldMask mask);
  void NoteMatchedAddition(const RyxWebsiteItem& file, const RyxWebsiteItem& own, FieldMask mask);
  void NoteMatchedAddition(const RyxCreativeItem& file, const RyxCreativeItem& own, FieldMask mask);

  std::vector<Difference> matched_additions;
  int32_t passed_over = 0;
  // After a failed import, the item of the file it was refused at, in
  // words (XMLParser::refused_item); empty when none is known.
  std::string refused_item;
};

#endif  // EXCHANGE_IMPORT_SUMMARY_H_

// Brings each item a download fetched into the store. A first download
// inserts; a refresh compares the item with the stored service version,
// keeps the user's pending edit and an import's waiting proposal on top of
// the new service values, keeps the previous service version as history,
// and counts the campaigns and ad groups under which something changed.
// Criteria the service no longer returns are marked gone.
//
// Threads: a download's writer thread only, inside the transaction that
// the download holds open on that thread's own Database.
#ifndef DOWNLOAD_DOWNLOAD_MERGER_H_
#define DOWNLOAD_DOWNLOAD_MERGER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <typeindex>
#include <vector>

#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_db_item.h"

class Database;
class Statements;
class UpdateTracker;

class DownloadMerger {
 public:
  // |tracker| (not owned) collects the parents that received updates.
  explicit DownloadMerger(UpdateTracker* tracker) : tracker_(tracker) {}

  DownloadMerger(const DownloadMerger&) = delete;
  DownloadMerger& operator=(const DownloadMerger&) = delete;

  // Stores the downloaded |item| (still the caller's) through |db| and
  // returns the local id under which it now lives, also written into
  // |item|: on a first download the inserted row; on a refresh the row of a
  // new item, the pending edit's id when the stored row has one, else the
  // stored row's; the row of this copy's own unsent addition when the
  // service's new item is that addition, sent by another copy. An ad group
  // this copy moved and has not sent lives at the move's old place, where
  // the service holds it and its children, while the service lists it
  // there: its row is the old place's, under which the refresh stores the
  // children; a new one is stored there with a linked copy under the
  // moved row, as the ad group's other children. -1 when |item| or |db| is
  // null or a row of it could not be written.
  int32_t InsertOrRefresh(bool refresh, RyxDbItem* item, Database* db);

  // Marks the stored |criterion| gone from the service: its not-on-server
  // warning goes, a pending edit lives on as a new criterion, an advisory
  // row goes, its copy under an ad group this copy moved goes unless the
  // user changed it, and the row becomes NO_LONGER_ON_SERVER; the old place of a
  // move whose new half the service holds goes instead. Nothing when either
  // argument is null.
  void MarkCriterionGone(Statements* statements, AbstractCriterionItem* criterion);

  // MarkCriterionGone for the rows of |local_ids|, read as Item (keywords
  // or websites, ad-group or campaign level). Rows that cannot be read are
  // skipped.
  template <typename Item>
  void TransformUnfoundCriteria(Statements* statements, const std::vector<int32_t>& local_ids) {
    if (local_ids.empty()) return;
    Item item;
    for (int32_t local_id : local_ids) {
      item.set_local_id(local_id);
      if (!item.FillFromLocalId(statements)) continue;
      MarkCriterionGone(statements, &item);
    }
  }

  // Writes the tracker's counts into the containsUpdate columns.
  void MarkUpdates(Statements* statements);

 private:
  // A row of one item kind's table.
  struct RowKey {
    explicit RowKey(const RyxDbItem* row);
    bool operator<(const RowKey& other) const {
      return kind != other.kind ? kind < other.kind : local_id < other.local_id;
    }
    std::type_index kind;
    int32_t local_id;
  };

  // A refresh of an item the store does not hold yet: the local id as
  // InsertOrRefresh gives it, -1 when a row of it could not be written.
  int32_t InsertNewItem(RyxDbItem* item, Database* db);
  // The service's |item| is this copy's unsent addition |own| (a new row or
  // a move's new half, under the same parent and equal in its identifying
  // fields), which another copy sent: |own|'s row takes the service's
  // version, and its fields that differ stay as the pending edit. Returns
  // |own|'s local id, -1 when the row could not be written.
  int32_t AdoptOwnAddition(RyxDbItem* own, RyxDbItem* item, Database* db);
  // A refresh of an item the store already holds as |stored|: the local id
  // as InsertOrRefresh gives it, -1 when a row of it could not be written.
  int32_t Refresh(RyxDbItem* stored, RyxDbItem* item, Database* db);
  // Carries a proposal waiting on |stored| from its old service values to
  // the downloaded |item|'s, keeping the fields the proposal changes. False
  // when the proposal's row could not be written.
  bool CarryProposal(Statements* statements, const RyxDbItem* stored, const RyxDbItem* item);
  // Keeps the previous service version |stored| as history, or drops the
  // history when the service went back to it. False when the history row
  // could not be read or written.
  bool RecordHistory(Statements* statements, RyxDbItem* stored, const RyxDbItem* item,
                     int32_t annex_id);

  UpdateTracker* tracker_;
  // The old places of moves whose new half the service turned out to hold.
  std::set<RowKey> completed_moves_;
};

#endif  // DOWNLOAD_DOWNLOAD_MERGER_H_

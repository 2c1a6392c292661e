#include "store/set_aside_changes.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/items/abstract_criterion_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/items/update_tracker.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/sql/statement.h"

namespace {

const char* const kItemTables[] = {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"};

// Rows that hold the user's work: local changes and proposals waiting for
// review. Superseded server versions (10-12) are history only.
const char kWorkCount[] =
    "select count(*) from %s where state between 3 and 9 or state between 13 and 17";

// Where a carried item now stands in the new file.
struct Place {
  int32_t local_id = -1;
  int64_t service_id = -1;
  // A proposal: whatever goes under it is proposed too.
  bool proposed = false;
};

typedef std::map<int32_t, Place> Places;

std::unique_ptr<RyxDbItem> RowOf(RyxDbItem* probe, Statements* statements) {
  return std::unique_ptr<RyxDbItem>(probe->ItemFromLocalId(statements));
}

class Carrier {
 public:
  Carrier(Database* target, Database* aside, SetAsideChanges::Counts* counts)
      : target_(target), aside_(aside), counts_(counts) {}

  template <class Item>
  void CarryKind(const char* table);
  void Finish() {
    if (tracker_.HasUpdates())
      target_->statements()->MarkContainedUpdates(tracker_.campaigns(), tracker_.ad_groups());
  }

 private:
  // The parent kind of |item| and the table of places of that kind.
  Places* ParentPlaces(const RyxDbItem& item) {
    if (dynamic_cast<const RyxAdGroupItem*>(&item)) return &campaigns_;
    const auto* criterion = dynamic_cast<const AbstractCriterionItem*>(&item);
    if (criterion && criterion->is_campaign_negative()) return &campaigns_;
    return &ad_groups_;
  }
  Places* OwnPlaces(const RyxDbItem& item) {
    if (dynamic_cast<const RyxCampaignItem*>(&item)) return &campaigns_;
    if (dynamic_cast<const RyxAdGroupItem*>(&item)) return &ad_groups_;
    return nullptr;  // nothing goes under the other kinds
  }
  // Where the aside file's parent row |old_id| of |item| stands in the new
  // file: the place a carried change gave it, else the row the download
  // stored under the same service id. False when it is not there.
  bool FindParent(const RyxDbItem& item, Place* place);
  // Puts |item| (the aside row's values) under |parent|.
  void PlaceUnder(RyxDbItem* item, const Place& parent);
  void Remember(const RyxDbItem& item, int32_t old_id, const Place& place) {
    if (Places* places = OwnPlaces(item)) (*places)[old_id] = place;
  }
  // Inserts |item| as a proposed new item; its new local id, -1 when the
  // insert failed.
  int32_t Propose(RyxDbItem* item);
  void CarryDelete(RyxDbItem* row);
  void CarryNew(RyxDbItem* row);
  void CarryEdit(RyxDbItem* row);
  // Whether the store refused the change being carried.
  bool Refused() const { return target_->refusal().size() != refusals_seen_; }

  Database* target_;
  Database* aside_;
  SetAsideChanges::Counts* counts_;
  UpdateTracker tracker_;
  Places campaigns_;
  Places ad_groups_;
  size_t refusals_seen_ = 0;
};

template <class Item>
void Carrier::CarryKind(const char* table) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  {
    std::string sql = std::string("select localId, state from ") + table +
                      " where state in (3, 4, 5, 7, 9) or state between 13 and 17"
                      " order by localId";
    Statement select(aside_->statements(), sql.c_str());
    while (select.Step()) rows.emplace_back(select.ColumnInt(0), select.ColumnInt(1));
  }
  for (const auto& [local_id, state] : rows) {
    if (state >= PROPOSED_IS_EDIT) {
      // A proposal is another copy's work, kept in the aside file.
      counts_->left += 1;
      continue;
    }
    Item probe;
    probe.set_local_id(local_id);
    std::unique_ptr<RyxDbItem> row = RowOf(&probe, aside_->statements());
    if (!row) {
      counts_->left += 1;
      continue;
    }
    refusals_seen_ = target_->refusal().size();
    if (state == DELETED) {
      CarryDelete(row.get());
    } else if (state == NEW) {
      CarryNew(row.get());
    } else {
      CarryEdit(row.get());
    }
  }
}

bool Carrier::FindParent(const RyxDbItem& item, Place* place) {
  Places* places = ParentPlaces(item);
  const int32_t old_id = item.LocalParentId();
  auto known = places->find(old_id);
  if (known != places->end()) {
    *place = known->second;
    return true;
  }
  std::unique_ptr<RyxDbItem> probe;
  if (places == &campaigns_) {
    probe = std::make_unique<RyxCampaignItem>();
  } else {
    probe = std::make_unique<RyxAdGroupItem>();
  }
  probe->set_local_id(old_id);
  if (!probe->FillFromLocalId(aside_->statements()) || probe->NonLocalId() < 0) return false;
  std::unique_ptr<RyxDbItem> stored(probe->ItemFromRemoteId(target_->statements()));
  if (!stored) return false;
  Place found;
  found.local_id = stored->local_id();
  found.service_id = stored->NonLocalId();
  (*places)[old_id] = found;
  *place = found;
  return true;
}

void Carrier::PlaceUnder(RyxDbItem* item, const Place& parent) {
  item->SetLocalParentId(parent.local_id);
  item->SetNonLocalParentId(static_cast<int32_t>(parent.service_id));
}

int32_t Carrier::Propose(RyxDbItem* item) {
  Statements* statements = target_->statements();
  item->set_local_id(-1);
  item->SetNonLocalId(-1);
  item->set_state(PROPOSED_NEW);
  const int32_t id = item->Insert(statements);
  if (id < 0) return -1;
  item->UpdateComment(statements);
  item->NoteUpdates(statements, &tracker_);
  return id;
}

void Carrier::CarryDelete(RyxDbItem* row) {
  std::unique_ptr<RyxDbItem> stored(
      row->NonLocalId() < 0 ? nullptr : row->ItemFromRemoteId(target_->statements()));
  // Gone from the service already: what the delete asked for is done.
  if (!stored) return;
  if (stored->state() == NORMAL && target_->ScheduleDelete(stored.get()) >= 0 && !Refused()) {
    counts_->pending += 1;
  } else {
    counts_->left += 1;
  }
}

void Carrier::CarryNew(RyxDbItem* row) {
  const int32_t old_id = row->local_id();
  Place parent;
  if (!dynamic_cast<RyxCampaignItem*>(row) && !FindParent(*row, &parent)) {
    counts_->left += 1;
    return;
  }
  if (!dynamic_cast<RyxCampaignItem*>(row)) PlaceUnder(row, parent);
  Place place;
  if (parent.proposed) {
    place.local_id = Propose(row);
    place.proposed = true;
    if (place.local_id < 0) {
      counts_->left += 1;
      return;
    }
    counts_->proposed += 1;
  } else {
    row->set_local_id(-1);
    row->SetNonLocalId(-1);
    place.local_id = target_->ScheduleNew(row);
    if (place.local_id < 0 || Refused()) {
      counts_->left += 1;
      return;
    }
    counts_->pending += 1;
  }
  Remember(*row, old_id, place);
}

void Carrier::CarryEdit(RyxDbItem* row) {
  const int32_t old_id = row->local_id();
  const State original = row->state();
  std::unique_ptr<RyxDbItem> base(row->GetBaseItem(aside_->statements()));
  if (!base) {
    counts_->left += 1;
    return;
  }
  const bool campaign = dynamic_cast<RyxCampaignItem*>(row) != nullptr;
  Place parent;
  if (!campaign && !FindParent(*row, &parent)) {
    counts_->left += 1;
    return;
  }
  std::unique_ptr<RyxDbItem> stored(
      base->NonLocalId() < 0 ? nullptr : base->ItemFromRemoteId(target_->statements()));
  if (!campaign) PlaceUnder(row, parent);
  Place place;
  if (!stored || parent.proposed) {
    // The service no longer holds the item: the user decides whether it
    // comes back.
    place.local_id = Propose(row);
    place.proposed = true;
    if (place.local_id < 0) {
      counts_->left += 1;
      return;
    }
    counts_->proposed += 1;
    Remember(*row, old_id, place);
    Remember(*row, base->local_id(), place);
    return;
  }
  if (stored->state() != NORMAL) {
    counts_->left += 1;
    return;
  }
  // As a refresh keeps a pending edit: the service's values as they are
  // now, with the fields the user changed from the old file's base.
  std::unique_ptr<RyxDbItem> change(stored->ItemFromLocalId(target_->statements()));
  if (!change) {
    counts_->left += 1;
    return;
  }
  change->TransferFields(row, row->DifferingFieldsMask(base.get()));
  change->set_comment(row->comment());
  if (!campaign) PlaceUnder(change.get(), parent);
  const Database::EditResult edit = target_->ScheduleEdit(change.get());
  if (Refused() || !edit.done) {
    counts_->left += 1;
    return;
  }
  const int32_t edited = edit.made_id;
  if (edited >= 0) counts_->pending += 1;
  place.service_id = stored->NonLocalId();
  // The children of the old place stay with the home row; those of a moved
  // item's new place go under its moved row.
  Place home = place;
  home.local_id = stored->local_id();
  Remember(*row, base->local_id(), home);
  place.local_id = (original == MOVED_TO || original == MOVED_TO_IS_EDIT) && edited >= 0
                       ? edited
                       : stored->local_id();
  Remember(*row, old_id, place);
}

bool FileIsEmpty(const nsCString& path) {
  struct stat status;
  return stat(path.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// The file at |path| opened for writing (not created), when it is a sound
// account file at the current version; else null.
sqlite3* OpenSound(const nsCString& path) {
  sqlite3* db = nullptr;
  const nsCString name = DbCreator::FileNameForSQLite(path);
  if (sqlite3_open_v2(name.get(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // The schema's indexes name the store's collation; the check reads them.
  bool sound = Statements::PrepareCollations(db) == SQLITE_OK;
  if (sound) {
    Statement version(db, "pragma user_version", Statement::OnPrepareFailure::kQuiet);
    sound = version.Step() && version.ColumnInt(0) == DbCreator::CurrentVersion();
  }
  if (sound) {
    Statement check(db, "pragma quick_check", Statement::OnPrepareFailure::kQuiet);
    sound = check.Step() && check.ColumnText(0) == "ok";
  }
  if (!sound) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

SetAsideChanges::Content SetAsideChanges::Examine(const nsCString& path) {
  struct stat status;
  if (stat(path.get(), &status) != 0) return Content::kNoWork;
  if (FileIsEmpty(path)) return Content::kNoWork;
  sqlite3* db = OpenSound(path);
  if (!db) return Content::kUnreadable;
  Content content = Content::kNoWork;
  for (const char* table : kItemTables) {
    char sql[160];
    snprintf(sql, sizeof sql, kWorkCount, table);
    Statement count(db, sql, Statement::OnPrepareFailure::kQuiet);
    if (!count.Step()) {
      content = Content::kUnreadable;
      break;
    }
    if (count.ColumnInt(0) > 0) content = Content::kWork;
  }
  sqlite3_close(db);
  return content;
}

bool SetAsideChanges::CarryOver(Database* target, const nsCString& aside_path, Counts* counts) {
  *counts = Counts();
  sqlite3* probe = OpenSound(aside_path);
  if (!probe) return false;
  sqlite3_close(probe);
  // A store of its own over the aside file: the items read from it with
  // its statements, and written to the target with the target's.
  Database aside(target->db_path().get());
  if (!aside.AttachForReading(aside_path)) return false;
  Carrier carrier(target, &aside, counts);
  // Moved items bring their children along in the aside file's own rows.
  const bool copy_children = target->copy_moved_children_;
  target->copy_moved_children_ = false;
  carrier.CarryKind<RyxCampaignItem>("Campaigns");
  carrier.CarryKind<RyxAdGroupItem>("AdGroups");
  carrier.CarryKind<RyxKeywordItem>("Keywords");
  carrier.CarryKind<RyxWebsiteItem>("Websites");
  carrier.CarryKind<RyxCreativeItem>("Creatives");
  carrier.Finish();
  target->copy_moved_children_ = copy_children;
  return true;
}

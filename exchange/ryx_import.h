// What the XML reader delivers, in document order: the account, the start
// and end of each container, each item with the fields the file gave for it
// (and its "original" version when the file carried one), and the parse's
// end. Importers implement it.
//
// Threads: the thread running the parse.
#ifndef EXCHANGE_RYX_IMPORT_H_
#define EXCHANGE_RYX_IMPORT_H_

#include "exchange/exchange_progress.h"
#include "exchange/import_summary.h"
#include "platform/nsIFile.h"
#include "platform/nsIObserver.h"
#include "platform/nscore.h"
#include "store/items/ryx_db_item.h"

class AccountItem;
class Database;
class Statements;
class RyxAdGroupItem;
class RyxCampaignItem;
class RyxCreativeItem;
class RyxKeywordItem;
class RyxWebsiteItem;

class RyxImport {
 public:
  enum ImportOperation {
    IMPORT_ARCHIVE = 0,
    IMPORT_SHARING = 1,
  };
  enum Container {
    CONTAINER_CAMPAIGNS = 0,
    CONTAINER_AD_GROUPS = 1,
    CONTAINER_CREATIVES = 2,
    CONTAINER_CAMPAIGN_KEYWORDS = 3,
    CONTAINER_CAMPAIGN_WEBSITES = 4,
    CONTAINER_KEYWORDS = 5,
    CONTAINER_NEGATIVE_KEYWORDS = 6,
    CONTAINER_WEBSITES = 7,
  };

  // Imports |file| (an archive or a sharing file) into |db|'s current
  // account as proposals, asking |observer| (may be null) with
  // "account_conflict" when the file is of another account. Success, the
  // module-200 code of the failure (500 for any failure of no code of its
  // own), the store then as before. |progress|, when given, is reset and
  // then counts each item the reader delivers. |summary|, when given, is
  // reset and then receives what the import found beside its proposals
  // (empty again when the import failed). User-interface thread,
  // with its Database; |progress| may be read from any thread meanwhile.
  static nsresult Import(nsIFile* file, nsIObserver* observer, Database* db,
                         ExchangeProgress* progress = nullptr, ImportSummary* summary = nullptr);

  explicit RyxImport(Database* db = nullptr);
  virtual ~RyxImport() = default;

  // Each returns success to go on; a failure stops the parse and becomes its
  // result. Items belong to the caller and live only during the call.
  virtual nsresult StartAccount(ImportOperation operation, AccountItem* account) = 0;
  virtual nsresult StartContainer(Container container, bool incomplete) = 0;
  virtual nsresult EndContainer(Container container) = 0;
  virtual nsresult OnCampaign(RyxCampaignItem* item, FieldMask mask, RyxCampaignItem* original,
                              FieldMask original_mask) = 0;
  virtual nsresult OnAdGroup(RyxAdGroupItem* item, FieldMask mask, RyxAdGroupItem* original,
                             FieldMask original_mask) = 0;
  virtual nsresult OnKeyword(RyxKeywordItem* item, FieldMask mask, RyxKeywordItem* original,
                             FieldMask original_mask) = 0;
  virtual nsresult OnWebsite(RyxWebsiteItem* item, FieldMask mask, RyxWebsiteItem* original,
                             FieldMask original_mask) = 0;
  virtual nsresult OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem* original,
                            FieldMask original_mask) = 0;
  // Once, with the parse's result; its own result becomes the parse's
  // unless the parse had failed. A fault may be found after items were
  // delivered (a damaged archive's CRC at its entry's end): an importer
  // keeps nothing of them unless |result| is a success.
  virtual nsresult OnComplete(nsresult result) = 0;

  // Where the import notes what it found beside its proposals; |summary|
  // must outlive the import (null: nowhere).
  void set_summary(ImportSummary* summary) { summary_ = summary ? summary : &unused_summary_; }

 protected:
  Database* db() const { return db_; }
  Statements* statements() const { return statements_; }
  ImportSummary* summary() const { return summary_; }

 private:
  Database* db_;
  Statements* statements_;
  ImportSummary unused_summary_;
  ImportSummary* summary_ = &unused_summary_;
};

#endif  // EXCHANGE_RYX_IMPORT_H_

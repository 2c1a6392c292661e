// Decides whether a file may be imported into the current account (asking
// the user interface when it is another account's) and hands the rest of
// the file to the importer of its kind.
//
// Threads: the user-interface thread.
#ifndef EXCHANGE_RYX_IMPORT_DISPATCHER_H_
#define EXCHANGE_RYX_IMPORT_DISPATCHER_H_

#include <memory>

#include "exchange/ryx_import.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIObserver.h"

class RyxImportDispatcher : public RyxImport {
 public:
  // |observer| may be null: a file of another account is then refused.
  RyxImportDispatcher(Database* db, nsIObserver* observer);
  ~RyxImportDispatcher() override;

  // 504 for a file of another account that nobody accepted (a sharing file
  // of another customer is refused without asking); else the importer's
  // StartAccount.
  nsresult StartAccount(ImportOperation operation, AccountItem* account) override;
  // Forwarded to the importer.
  nsresult StartContainer(Container container, bool incomplete) override;
  nsresult EndContainer(Container container) override;
  nsresult OnCampaign(RyxCampaignItem* item, FieldMask mask, RyxCampaignItem* original,
                      FieldMask original_mask) override;
  nsresult OnAdGroup(RyxAdGroupItem* item, FieldMask mask, RyxAdGroupItem* original,
                     FieldMask original_mask) override;
  nsresult OnKeyword(RyxKeywordItem* item, FieldMask mask, RyxKeywordItem* original,
                     FieldMask original_mask) override;
  nsresult OnWebsite(RyxWebsiteItem* item, FieldMask mask, RyxWebsiteItem* original,
                     FieldMask original_mask) override;
  nsresult OnTextAd(RyxCreativeItem* item, FieldMask mask, RyxCreativeItem* original,
                    FieldMask original_mask) override;
  // The importer's, success without one.
  nsresult OnComplete(nsresult result) override;

 private:
  // Whether the user interface accepts a file of another account.
  nsresult AskObserver(ImportOperation operation, const AccountItem& file_account);

  std::unique_ptr<RyxImport> importer_;
  nsCOMPtr<nsIObserver> observer_;
};

#endif  // EXCHANGE_RYX_IMPORT_DISPATCHER_H_

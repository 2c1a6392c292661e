/*
 * Stands between the reader and the importer that does the work. StartAccount has to come first:
 * it compares the file's account with the database's, asks the observer when they differ, then
 * creates the archive or sharing importer. Until one exists, container and item callbacks fail
 * with NS_ERROR_UNEXPECTED. Afterwards they pass their arguments on unchanged and return the
 * importer's result, so its failure stops the parse. The importer works on this object's database
 * and writes to its summary.
 */
#include "exchange/ryx_import_dispatcher.h"

#include "exchange/archive_import.h"
#include "exchange/sharing_import.h"
#include "platform/nsIWritablePropertyBag2.h"
#include "platform/property_bag.h"
#include "service/error_codes.h"
#include "store/database.h"
#include "store/items/account_item.h"

namespace {
const nsresult kAccountMismatch = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportAccountMismatch);
}  // namespace

RyxImportDispatcher::RyxImportDispatcher(Database* db, nsIObserver* observer)
    : RyxImport(db), observer_(observer) {}

RyxImportDispatcher::~RyxImportDispatcher() = default;

nsresult RyxImportDispatcher::AskObserver(ImportOperation operation,
                                          const AccountItem& file_account) {
  if (!observer_) return kAccountMismatch;
  int32_t format;
  switch (operation) {
    case IMPORT_ARCHIVE: format = 2; break;
    case IMPORT_SHARING: format = 3; break;
    default: return NS_ERROR_UNEXPECTED;
  }
  nsCOMPtr<nsIWritablePropertyBag2> bag;
  // When the question cannot be put, the file counts as refused, as it does without an observer.
  if (NS_FAILED(NS_NewHashPropertyBag(getter_AddRefs(bag))) || !bag) return kAccountMismatch;
  const AccountItem& current = db()->account();
  bag->SetPropertyAsInt32(nsString(u"format"), format);
  bag->SetPropertyAsAString(nsString(u"snapshot_login"),
                            NS_ConvertUTF8toUTF16(file_account.account_email()));
  bag->SetPropertyAsAString(nsString(u"current_login"),
                            NS_ConvertUTF8toUTF16(current.account_email()));
  bag->SetPropertyAsInt64(nsString(u"snapshot_customer_id"), file_account.customer_id());
  bag->SetPropertyAsInt64(nsString(u"current_customer_id"), current.customer_id());
  nsresult rv = observer_->Observe(bag, "account_conflict", nullptr);
  // Whatever failure the observer returns becomes the mismatch code, so Import reports a refusal
  // and not a general failure.
  return NS_SUCCEEDED(rv) ? NS_OK : kAccountMismatch;
}

nsresult RyxImportDispatcher::StartAccount(ImportOperation operation, AccountItem* account) {
  if (!account || !db()) return NS_ERROR_UNEXPECTED;
  const AccountItem& current = db()->account();
  bool matches;
  // A customer id of zero or more decides alone: a file of customer 7 does not match current
  // customer 9 even if the emails agree. Only a negative id falls back to comparing emails, and
  // there a sharing file that differs is still put to the observer.
  if (account->customer_id() >= 0) {
    matches = account->customer_id() == current.customer_id();
    if (!matches && operation == IMPORT_SHARING) return kAccountMismatch;
  } else {
    matches = account->account_email() == current.account_email();
  }
  if (!matches) {
    nsresult rv = AskObserver(operation, *account);
    if (NS_FAILED(rv)) return rv;
  }
  switch (operation) {
    case IMPORT_ARCHIVE: importer_.reset(new ArchiveImport(db())); break;
    case IMPORT_SHARING: importer_.reset(new SharingImport(db())); break;
    default: return NS_ERROR_UNEXPECTED;
  }
  // Has to precede StartAccount and the items; otherwise the importer's notes would go to its own
  // unused summary and be lost to the caller.
  importer_->set_summary(summary());
  // The importer is kept even when this call fails, so OnComplete still reaches it with the failed
  // result.
  return importer_->StartAccount(operation, account);
}

nsresult RyxImportDispatcher::StartContainer(Container container, bool incomplete) {
  return importer_ ? importer_->StartContainer(container, incomplete) : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::EndContainer(Container container) {
  return importer_ ? importer_->EndContainer(container) : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnCampaign(RyxCampaignItem* item, FieldMask mask,
                                         RyxCampaignItem* original, FieldMask original_mask) {
  return importer_ ? importer_->OnCampaign(item, mask, original, original_mask)
                   : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnAdGroup(RyxAdGroupItem* item, FieldMask mask,
                                        RyxAdGroupItem* original, FieldMask original_mask) {
  return importer_ ? importer_->OnAdGroup(item, mask, original, original_mask)
                   : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnKeyword(RyxKeywordItem* item, FieldMask mask,
                                        RyxKeywordItem* original, FieldMask original_mask) {
  return importer_ ? importer_->OnKeyword(item, mask, original, original_mask)
                   : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnWebsite(RyxWebsiteItem* item, FieldMask mask,
                                        RyxWebsiteItem* original, FieldMask original_mask) {
  return importer_ ? importer_->OnWebsite(item, mask, original, original_mask)
                   : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnTextAd(RyxCreativeItem* item, FieldMask mask,
                                       RyxCreativeItem* original, FieldMask original_mask) {
  return importer_ ? importer_->OnTextAd(item, mask, original, original_mask) : NS_ERROR_UNEXPECTED;
}

nsresult RyxImportDispatcher::OnComplete(nsresult result) {
  // Without an importer nothing was begun that needs finishing.
  return importer_ ? importer_->OnComplete(result) : NS_OK;
}

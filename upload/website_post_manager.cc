/*
 * Fits the criterion posting of the base class to websites: it supplies the website translator and
 * delete call, a pre-check that reports into the same tracker, the copying of the service's
 * status, and a match key made from URL and negative flag.
 */
#include "upload/website_post_manager.h"

#include "store/items/upload_report.h"
#include "store/sql/fixed_statements.h"
#include "upload/website_validate_manager.h"
#include "upload/website_violation_line_translator.h"

WebsitePostManager::WebsitePostManager(Statements* statements, RyxSoapHeader* header,
                                       UploadReport* report)
    : CriterionPostManager(statements, header, report,
                           new ViolationHandler(new WebsiteViolationLineTranslator()),
                           &RyxWebsiteItem::DeleteSoapWebsiteCriterion) {
  set_prevalidator(new WebsiteValidateManager(statements, header, report, tracker()));
}

WebsitePostManager::~WebsitePostManager() = default;

int WebsitePostManager::ReplacementLineType(const RyxDbItem* item) const {
  return CountOf(kCountWebsiteReplacementLinks, item->local_id()) > 0 ? LINE_WEBSITE_URL_CHANGED
                                                                      : 0;
}

void WebsitePostManager::InsertHelper(RyxDbItem* item, const crits::ns1__Criterion* record) {
  if (!record || !record->criterionType || *record->criterionType != "Website") return;
  // The cast is not checked at run time, so |item| must really be a RyxWebsiteItem; the test above
  // looks at the record alone.
  static_cast<RyxWebsiteItem*>(item)->set_status(
      record->status ? static_cast<int32_t>(*record->status) : 0);
}

bool WebsitePostManager::MatchKey(const Record* record, std::string* key) const {
  key->clear();
  // A null |record| or one of another type gives null here, so the result is false with |key|
  // empty.
  const auto* website = dynamic_cast<const crits::ns1__Website*>(record);
  if (!website || !website->url) return false;
  // A negative "a.com" gives "a.com", the separator and '1'; an absent negative flag reads as '0',
  // the same as false.
  key->append(*website->url).push_back('\x1f');
  key->push_back(record->negative && *record->negative ? '1' : '0');
  return true;
}

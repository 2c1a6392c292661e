#include "upload/website_post_manager.h"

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

void WebsitePostManager::InsertHelper(RyxDbItem* item, const crits::ns1__Criterion* record) {
  if (!record || !record->criterionType || *record->criterionType != "Website") return;
  static_cast<RyxWebsiteItem*>(item)->set_status(
      record->status ? static_cast<int32_t>(*record->status) : 0);
}

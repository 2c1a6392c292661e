/*
 * Builds the criterion check for websites by handing the base class a website translator, wrapped
 * in a handler that owns it, and the website delete call; |outside_tracker| passes through
 * unchanged.
 */
#include "upload/website_validate_manager.h"

#include "upload/website_violation_line_translator.h"

WebsiteValidateManager::WebsiteValidateManager(Statements* statements, RyxSoapHeader* header,
                                               UploadReport* report,
                                               SuccessTracker* outside_tracker)
    : CriterionValidateManager(statements, header, report,
                               new ViolationHandler(new WebsiteViolationLineTranslator()),
                               outside_tracker, &RyxWebsiteItem::DeleteSoapWebsiteCriterion) {}

WebsiteValidateManager::~WebsiteValidateManager() = default;

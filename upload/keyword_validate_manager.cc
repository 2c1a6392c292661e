/*
 * Configures the shared criterion policy check for keywords, so that its findings become keyword
 * codes and its results can go to a tracker the caller supplies.
 */
#include "upload/keyword_validate_manager.h"

#include "upload/keyword_violation_line_translator.h"

KeywordValidateManager::KeywordValidateManager(Statements* statements, RyxSoapHeader* header,
                                               UploadReport* report,
                                               SuccessTracker* outside_tracker)
    : CriterionValidateManager(statements, header, report,
                               new ViolationHandler(new KeywordViolationLineTranslator()),
                               outside_tracker, &RyxKeywordItem::DeleteSoapKeywordCriterion) {}

KeywordValidateManager::~KeywordValidateManager() = default;

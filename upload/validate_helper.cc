#include "upload/validate_helper.h"

#include "store/items/statements.h"
#include "upload/creative_validate_manager.h"
#include "upload/keyword_validate_manager.h"
#include "upload/website_validate_manager.h"

void ValidateHelper::Execute(Statements* statements) {
  // The text ads go with the commit-time checks on, so that the ad groups'
  // creative codes follow the findings; the criteria need them off.
  CreativeValidateManager creatives(statements, header(), report());
  creatives.ValidateChanges(Statements::kSelectCreativesToValidate);
  statements->SetCoordination(false);
  KeywordValidateManager keywords(statements, header(), report());
  keywords.ValidateChanges(Statements::kSelectKeywordsToValidate);
  WebsiteValidateManager websites(statements, header(), report());
  websites.ValidateChanges(Statements::kSelectWebsitesToValidate);
  statements->SetCoordination(true);
}

int ValidateHelper::GetCounts(Statements* statements) {
  statements->ClearStoreFailure();
  CreativeValidateManager creatives(statements, header(), report());
  creatives.CountValidations(Statements::kSelectCreativesToValidate);
  KeywordValidateManager keywords(statements, header(), report());
  keywords.CountValidations(Statements::kSelectKeywordsToValidate);
  WebsiteValidateManager websites(statements, header(), report());
  websites.CountValidations(Statements::kSelectWebsitesToValidate);
  // The counts read only: any store failure met on the way cut them short.
  return statements->store_failure();
}

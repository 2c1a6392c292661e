// The passes of validate mode: the service's policy check of the changed
// text ads, then keywords, then websites (RyxValidateManager). Findings and
// passed marks are written onto the items and counted in the report, one
// line per campaign and change type; nothing is sent that changes the
// service's data. A stop code or a pause makes every later pass return at
// once.
//
// Execute runs on the upload thread, GetCounts (the preview: what Execute
// would check, and what is refused already) on the thread that owns the
// Statements given. Neither returns a failure: outcomes go to the report
// (counts, error code) and the rows.
#ifndef UPLOAD_VALIDATE_HELPER_H_
#define UPLOAD_VALIDATE_HELPER_H_

#include "upload/abstract_post_helper.h"

class ValidateHelper : public AbstractPostHelper {
 public:
  using AbstractPostHelper::AbstractPostHelper;

  void Execute(Statements* statements) override;
  int GetCounts(Statements* statements) override;
};

#endif  // UPLOAD_VALIDATE_HELPER_H_

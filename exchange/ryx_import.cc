/*
 * Runs one import from start to end: a dispatcher receives what the parser reads from the file,
 * and the parse's result is turned into this module's own error codes.
 */
#include "exchange/ryx_import.h"

#include <string>

#include "exchange/ryx_import_dispatcher.h"
#include "exchange/xml_parser.h"
#include "service/error_codes.h"
#include "store/database.h"

RyxImport::RyxImport(Database* db) : db_(db), statements_(db ? db->statements() : nullptr) {}

nsresult RyxImport::Import(nsIFile* file, nsIObserver* observer, Database* db,
                           ExchangeProgress* progress, ImportSummary* summary) {
  if (progress) progress->Reset();
  if (summary) summary->Reset();
  if (!file || !db) return NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);
  RyxImportDispatcher dispatcher(db, observer);
  dispatcher.set_summary(summary);
  nsresult rv;
  std::string refused_item;
  {
    XMLParser parser(&dispatcher);
    parser.set_progress(progress);
    rv = parser.ParseFile(file);
    refused_item = parser.refused_item();
  }
  // A code of this module, such as the dispatcher's kImportAccountMismatch, passes through
  // unchanged; any other failure, say NS_ERROR_UNEXPECTED, becomes kImportFailed.
  if (NS_FAILED(rv) && !NS_IS_RYX_ERROR(rv)) rv = NS_ERROR_GENERATE_RYX(ErrorCodes::kImportFailed);
  // Nothing of a failed import stays in the store, nor in its summary, but
  // the item the file was refused at.
  if (NS_FAILED(rv) && summary) {
    summary->Reset();
    summary->refused_item = refused_item;
  }
  return rv;
}

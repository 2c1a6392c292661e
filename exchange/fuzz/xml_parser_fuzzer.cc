// Feeds arbitrary bytes to the XML reader as a document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/ryx_import.h"
#include "exchange/xml_parser.h"
#include "platform/memory_input_stream.h"

namespace {

// Accepts everything, so that the reader goes as deep as the input allows.
class AcceptingImport : public RyxImport {
 public:
  // None of the callbacks touches the items it is given; what is exercised is the reader's own
  // work of building them.
  nsresult StartAccount(ImportOperation, AccountItem*) override { return NS_OK; }
  nsresult StartContainer(Container, bool) override { return NS_OK; }
  nsresult EndContainer(Container) override { return NS_OK; }
  nsresult OnCampaign(RyxCampaignItem*, FieldMask, RyxCampaignItem*, FieldMask) override {
    return NS_OK;
  }
  nsresult OnAdGroup(RyxAdGroupItem*, FieldMask, RyxAdGroupItem*, FieldMask) override {
    return NS_OK;
  }
  nsresult OnKeyword(RyxKeywordItem*, FieldMask, RyxKeywordItem*, FieldMask) override {
    return NS_OK;
  }
  nsresult OnWebsite(RyxWebsiteItem*, FieldMask, RyxWebsiteItem*, FieldMask) override {
    return NS_OK;
  }
  nsresult OnTextAd(RyxCreativeItem*, FieldMask, RyxCreativeItem*, FieldMask) override {
    return NS_OK;
  }
  // Answers NS_OK whatever result is passed in, a failed parse included.
  nsresult OnComplete(nsresult) override { return NS_OK; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AcceptingImport import;
  // Built with an explicit size, so that zero bytes inside the input do not cut the document
  // short.
  nsCOMPtr<nsIInputStream> stream =
      new MemoryInputStream(std::string(reinterpret_cast<const char*>(data), size));
  // The parser is given a pointer to |import|, which is declared first and so is destroyed last.
  XMLParser parser(&import);
  // The result is dropped because malformed input is the normal case here; only a crash or a
  // sanitizer report counts.
  parser.ParseStream(stream);
  return 0;
}

/*
 * Builds one line of text from an item's validation codes: for each code not classed as passed,
 * its number, the message from the string bundle, the item's details in parentheses and the field
 * change that clears it in brackets. A grid row is first resolved to its stored item and then
 * takes the same path as an item passed directly. Failed lookups give empty or fallback text
 * instead of an error, so an empty result can also mean that the codes could not be read.
 */
#include "host/validation_texts.h"

#include "host/command_support.h"
#include "interfaces/WIRyxDbItem.h"
#include "interfaces/WIRyxMultiColumnView.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIStringBundle.h"
#include "platform/nsMemory.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

const char kValidationBundle[] = "chrome://ryx/locale/validation.properties";
// The class of the codes that say an item passed the policy check.
const int16_t kClassPassed = 1;

std::string CodeText(nsIStringBundle* bundle, int32_t code) {
  PRUnichar* value = nullptr;
  std::string text;
  if (bundle && NS_SUCCEEDED(bundle->GetStringFromID(code, &value)) && value) {
    text = Utf8(nsString(value));
  }
  if (value) nsMemory::Free(value);
  // Without a bundle or a message for 1016 this gives "validation code 1016", so the caller still
  // has text to show.
  return text.empty() ? "validation code " + std::to_string(code) : text;
}

// The service's detail texts of |code| on |item|, joined by ", ".
std::string Details(WIRyxDbItem* item, int32_t code) {
  uint32_t count = 0;
  PRUnichar** details = nullptr;
  std::string joined;
  if (NS_FAILED(item->GetValidationDetails(code, &count, &details)) || !details) return joined;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string detail = details[i] ? Utf8(nsString(details[i])) : "";
    if (!detail.empty()) joined += (joined.empty() ? "" : ", ") + detail;
    // Each string is freed here, even an empty one left out of the text; the array that holds them
    // goes last.
    nsMemory::Free(details[i]);
  }
  nsMemory::Free(details);
  return joined;
}

}  // namespace

// An empty result means there is no hint for the code, and the caller then leaves out the
// brackets.
std::string ClearingFields(int32_t code) {
  switch (code) {
    case 1016: return "set search=own or search=network, or content=yes";
    case 1017:
      return "set countries= to the countries it targets (none means every country, China "
             "included), or languages= without zh";
    default: return std::string();
  }
}

std::string ValidationTexts(WIRyxApplication* application, nsITreeView* grid, int32_t row) {
  nsCOMPtr<WIRyxMultiColumnView> view = do_QueryInterface<WIRyxMultiColumnView>(grid);
  if (!view) return "";
  nsID* iid = nullptr;
  nsCOMPtr<nsISupports> object;
  // The stored item: its codes are what the red mark of the row stands for.
  if (NS_FAILED(view->GetDbItem(row, 1, &iid, getter_AddRefs(object)))) return "";
  nsMemory::Free(iid);
  nsCOMPtr<WIRyxDbItem> item = do_QueryInterface<WIRyxDbItem>(object);
  return item ? ValidationTextsOf(application, item) : "";
}

// Entries are joined by "; ", as in "1016 message (detail, detail) [set search=own ...]". A null
// item gives "", but application must be valid once there is a code.
std::string ValidationTextsOf(WIRyxApplication* application, WIRyxDbItem* item) {
  uint32_t count = 0;
  int32_t* codes = nullptr;
  if (!item || NS_FAILED(item->GetValidationCodes(&count, &codes)) || !codes) return "";
  nsCOMPtr<nsIStringBundleService> bundles =
      do_GetService<nsIStringBundleService>(NS_STRINGBUNDLE_CONTRACTID);
  nsCOMPtr<nsIStringBundle> bundle;
  if (bundles) bundles->CreateBundle(kValidationBundle, getter_AddRefs(bundle));
  std::string texts;
  for (uint32_t i = 0; i < count; ++i) {
    // Reset for each code, so one whose classification fails without setting a value stays 0 and
    // is listed, not taken as passed.
    int16_t classification = 0;
    application->ClassifyValidationCode(codes[i], &classification);
    if (classification == kClassPassed) continue;
    std::string text = std::to_string(codes[i]) + " " + CodeText(bundle, codes[i]);
    const std::string details = Details(item, codes[i]);
    if (!details.empty()) text += " (" + details + ")";
    const std::string clearing = ClearingFields(codes[i]);
    if (!clearing.empty()) text += " [" + clearing + "]";
    texts += (texts.empty() ? "" : "; ") + text;
  }
  nsMemory::Free(codes);
  return texts;
}

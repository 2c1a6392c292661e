#include "store/base/local_validation.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsIEventQueueService.h"
#include "platform/nsServiceManagerUtils.h"

namespace {

constexpr int kOk = 0;
constexpr int kGreen = 1;
constexpr int kYellow = 2;
constexpr int kRedExemptable = 3;
constexpr int kRed = 4;

// The URL patterns, applied case-insensitively. Backslashes belong to the
// patterns.
const char16_t kURLScheme[] = u"^https?://";
const char16_t kURLRegExp[] =
    uR"re(^https?://[a-z0-9\-]+(\.[a-z0-9\-]+)+(:\d+)?([/\?][a-z0-9\$\-_\.+!\*'\(\),;/\?:@&=%#~\\\{\}\[\]\|`]*)?$)re";
const char16_t kDisplayURLRegExp[] = uR"re(^(https?://)?[a-z0-9\-]+(\.[a-z0-9\-]+)+([/\?].*)?$)re";
const char16_t kCaseInsensitive[] = u"i";

// The word of the keyword-insertion construct, each letter in either case.
const char kKeywordUpper[] = "KEYWORD";
const char kKeywordLower[] = "keyword";
constexpr int kKeywordLength = 7;
// What a complete construct's "{keyword:" and "}" add to the raw width.
constexpr int kConstructOverhead = 10;

bool InRange(uint32_t value, uint32_t first, uint32_t last) {
  return value >= first && value <= last;
}

// Whether the bidirectional class of |p| is looked up at all; code points
// outside these blocks count as left to right.
bool HasBidiClass(uint32_t p) {
  static const uint32_t kBlocks[][2] = {
      {0x0000, 0x07FF},   {0x0900, 0x1A1F},   {0x1D00, 0x2DDF},   {0x2E00, 0x33FF},
      {0x4DC0, 0x4DFF},   {0xA000, 0xA4FF},   {0xA700, 0xA82F},   {0xF900, 0x1018F},
      {0x10300, 0x104FF}, {0x10800, 0x1083F}, {0x10A00, 0x10A5F}, {0x1D000, 0x1D7FF},
      {0x2F800, 0x2FA1F}, {0xE0000, 0xE01FF},
  };
  for (const auto& block : kBlocks) {
    if (InRange(p, block[0], block[1])) return true;
  }
  return false;
}

// 0 when |p| does not settle the direction, 1 left to right, 2 right to left.
int StrongDirection(uint32_t p) {
  if (!HasBidiClass(p)) return 1;
  switch (u_charDirection(static_cast<UChar32>(p))) {
    case U_LEFT_TO_RIGHT: return 1;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC: return 2;
    default: return 0;
  }
}

}  // namespace

int ClassifyValidationCode(int code) {
  switch (code) {
    case 0: return kOk;
    case 3015:  // KEYWORD_PASSED_PCF
    case 4029:  // CREATIVE_PASSED_PCF
    case 5000:  // WEBSITE_PASSED_PCF
      return kGreen;
    case 1008:
    case 1009:
    case 1017:  // CAMPAIGN_TARGETS_CHINA
    case 2007:
    case 2012:  // AD_GROUP_EXISTING_LACKS_CREATIVES
    case 3009:  // KEYWORD_MAX_CPC_BELOW_MIN_CPC
    case 3050:  // KEYWORD_DUPLICATE_OTHER_MATCH_TYPE
    case 3051:  // KEYWORD_DUPLICATE_NEGATIVE_OTHER_MATCH_TYPE
    case 3052:  // CAMPAIGN_NEGATIVE_DUPLICATE_OTHER_MATCH_TYPE
    case 4011:  // CREATIVE_DISPLAY_URL_HAS_SCHEME
    case 5002:  // WEBSITE_URL_INVALID
    // A call refused whole said nothing of the item itself: it goes again
    // with the next upload.
    case 1031:  // CAMPAIGN_CALL_REFUSED
    case 2031:  // AD_GROUP_CALL_REFUSED
    case 3021:  // KEYWORD_CALL_REFUSED
    case 4041:  // CREATIVE_CALL_REFUSED
    case 5021:  // WEBSITE_CALL_REFUSED
    // Nor did an item whose parent could not be added: it goes after
    // its parent.
    case 2032:  // AD_GROUP_PARENT_NOT_ADDED
    case 3022:  // KEYWORD_PARENT_NOT_ADDED
    case 4042:  // CREATIVE_PARENT_NOT_ADDED
    case 5022:  // WEBSITE_PARENT_NOT_ADDED
    case 3023:  // CAMPAIGN_NEGATIVE_PARENT_NOT_ADDED
    case 5023:  // CAMPAIGN_NEGATIVE_WEBSITE_PARENT_NOT_ADDED
      return kYellow;
    case 3005:  // KEYWORD_TEXT_POLICY_VIOLATION
    case 4002:  // CREATIVE_HEADLINE_POLICY_VIOLATION
    case 4005:  // CREATIVE_DESCRIPTION1_POLICY_VIOLATION
    case 4008:  // CREATIVE_DESCRIPTION2_POLICY_VIOLATION
    case 4013:  // CREATIVE_DISPLAY_URL_POLICY_VIOLATION
    case 4030:  // CREATIVE_DESTINATION_URL_POLICY_VIOLATION
    case 4031:  // CREATIVE_POLICY_VIOLATION
    case 5006:  // WEBSITE_URL_POLICY_VIOLATION
    case 5010: return kRedExemptable;
    default: break;
  }
  if (InRange(static_cast<uint32_t>(code), 3056, 3063)) return kYellow;
  return kRed;
}

bool IsAnnexOnlyValidationCode(int code) {
  return code != 2009 /* AD_GROUP_LACKS_CREATIVES */ &&
         code != 2012 /* AD_GROUP_EXISTING_LACKS_CREATIVES */;
}

bool IsSingleItemValidationCode(int code) {
  return !((code >= 1006 && code <= 1009) || (code >= 2005 && code <= 2009) || code == 2012 ||
           (code >= 3050 && code <= 3063) || (code >= 5050 && code <= 5053));
}

bool IsKeywordPcfValidationCode(int code) { return code == 3005; }

bool IsWebsitePcfValidationCode(int code) { return code == 5006 || code == 5010; }

bool IsCreativePcfValidationCode(int code) {
  switch (code) {
    case 4002:
    case 4005:
    case 4008:
    case 4013:
    case 4030:
    case 4031: return true;
    default: return false;
  }
}

int CharDisplayWidth(PRUnichar unit) {
  uint32_t u = unit;
  if (InRange(u, 0x0000, 0x04F9) || u == 0x05BE || InRange(u, 0x05D0, 0x05EA) || u == 0x05F3 ||
      u == 0x05F4 || InRange(u, 0x0E00, 0x0E7F) || InRange(u, 0x1E00, 0x20AF) ||
      InRange(u, 0x2100, 0x213A) || InRange(u, 0xFF61, 0xFFDC)) {
    return 1;
  }
  return 2;
}

void ScanTextWithDKI(const nsAString& text, bool* malformed, int* width, bool* right_to_left) {
  if (!malformed && !width && !right_to_left) return;
  const bool direction_only = !malformed && !width;

  int total = 0;            // W: width of every unit
  int state = 0;            // S: where in a construct the scan is
  int letter = 0;           // J: letters of the word matched so far
  int constructs = 0;       // N: complete constructs
  bool bad = false;         // M: a construct was malformed
  int direction = 0;        // D: 0 unknown, 1 left to right, 2 right to left
  int saved_direction = 0;  // D0: direction at the last opening brace

  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    uint32_t p = c;
    if (InRange(c, 0xD800, 0xDBFF) && i + 1 < n && InRange(text[i + 1], 0xDC00, 0xDFFF)) {
      p = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
          (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
      total += 2;
    } else {
      total += CharDisplayWidth(c);
    }

    switch (state) {
      case 0:
        if (p == '{') {
          saved_direction = direction;
          state = 1;
          letter = 0;
        }
        break;
      case 1:
        if (p == static_cast<uint32_t>(kKeywordUpper[letter]) ||
            p == static_cast<uint32_t>(kKeywordLower[letter])) {
          if (++letter == kKeywordLength) state = 2;
        } else {
          state = 0;
          // The partial word shows as left-to-right text.
          if (letter > 0 && direction == 0) direction = 1;
        }
        break;
      case 2:
        if (p == ':') {
          state = 3;
        } else {
          state = 0;
          bad = true;
        }
        break;
      case 3:
        if (p == '}') {
          state = 0;
          bad = true;  // empty default text
        } else {
          state = 4;
        }
        break;
      case 4:
        if (p == '}') {
          ++constructs;
          state = 0;
        }
        break;
    }

    if (bad && direction == 0) {
      direction = 1;
    } else if (direction == 0 && (state == 0 || state == 3 || state == 4)) {
      direction = StrongDirection(p);
    }

    if (direction_only && state == 0 && direction != 0) break;
  }

  if (malformed) *malformed = bad || state >= 2;
  if (width) *width = total - kConstructOverhead * constructs;
  if (right_to_left) {
    // A construct left open shows as its opening text, not its default text.
    if (state >= 2 || (state == 1 && letter > 0)) {
      direction = saved_direction != 0 ? saved_direction : 1;
    }
    *right_to_left = direction == 2;
  }
}

int DisplayWidth(const nsAString& text, bool* malformed) {
  int width = 0;
  bool bad = false;
  ScanTextWithDKI(text, &bad, &width, nullptr);
  if (malformed) *malformed = bad;
  return width;
}

bool IsTextRtl(const nsAString& text) {
  // No ASCII character is strongly right to left: such a text (a number, a
  // grid's every count and amount) reads left to right without a scan.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return false;
  bool rtl = false;
  ScanTextWithDKI(text, nullptr, nullptr, &rtl);
  return rtl;
}

bool IsDoLocalValidation() {
  nsCOMPtr<nsIEventQueueService> service =
      do_GetService<nsIEventQueueService>(NS_EVENTQUEUESERVICE_CONTRACTID);
  if (!service) return false;
  nsCOMPtr<nsIEventQueue> queue;
  if (NS_FAILED(service->GetSpecialEventQueue(nsIEventQueueService::UI_THREAD_EVENT_QUEUE,
                                              getter_AddRefs(queue))) ||
      !queue) {
    return false;
  }
  bool on_ui_thread = false;
  if (NS_FAILED(queue->IsOnCurrentThread(&on_ui_thread))) return false;
  return on_ui_thread;
}

UrlValidator::UrlValidator() {
  nsCOMPtr<WIRyxRegExpHolder> application =
      do_GetService<WIRyxRegExpHolder>(RYX_APPLICATION_CONTRACTID);
  if (application) application->GetRegExp(getter_AddRefs(regexp_));
}

UrlValidator::~UrlValidator() = default;

bool UrlValidator::PatternTest(const char16_t* pattern, const std::string& url) const {
  if (!regexp_) return false;
  bool matched = false;
  regexp_->Test(nsString(pattern), nsString(kCaseInsensitive), NS_ConvertUTF8toUTF16(url),
                &matched);
  return matched;
}

bool UrlValidator::UrlHasScheme(const std::string& url) const {
  return PatternTest(kURLScheme, url);
}

bool UrlValidator::TestIfUrl(const std::string& url, bool display) const {
  return PatternTest(display ? kDisplayURLRegExp : kURLRegExp, url);
}

bool UrlValidator::IsValidDisplayUrl(const std::string& url) const { return TestIfUrl(url, true); }

bool UrlValidator::IsValid(const std::string& url, bool allow_conditional) const {
  if (!regexp_) return false;
  if (TestIfUrl(url, false)) return true;
  if (!allow_conditional) return false;
  std::string search = Unbracket(url, "{ifsearch:", "{ifcontent:", "}");
  std::string content = Unbracket(url, "{ifcontent:", "{ifsearch:", "}");
  return !search.empty() && !content.empty() && TestIfUrl(search, false) &&
         TestIfUrl(content, false);
}

std::string UrlValidator::Unbracket(const std::string& url, const char* keep, const char* drop,
                                    const char* close) {
  // Empty markers would match everywhere and never end the passes.
  if (!keep || !drop || !close || !*keep || !*drop || !*close) return std::string();
  const size_t keep_length = std::strlen(keep);
  const size_t drop_length = std::strlen(drop);
  const size_t close_length = std::strlen(close);
  std::string result = url;

  bool kept = false;
  size_t at = 0;
  while ((at = result.find(keep, at)) != std::string::npos) {
    size_t end = result.find(close, at + keep_length);
    if (end == std::string::npos) return std::string();
    result.erase(end, close_length);
    result.erase(at, keep_length);
    kept = true;
  }
  if (!kept) return std::string();

  bool dropped = false;
  at = 0;
  while ((at = result.find(drop, at)) != std::string::npos) {
    size_t end = result.find(close, at + drop_length);
    if (end == std::string::npos) return std::string();
    result.erase(at, end + close_length - at);
    dropped = true;
  }
  if (!dropped) return std::string();
  return result;
}

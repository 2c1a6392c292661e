// The vocabulary of validation codes, and the text and URL checks that the
// item kinds' local validation uses.
//
// Validation classes: OK 0, GREEN 1 (passed the service's policy check),
// YELLOW 2 (warning; the item may still be uploaded), RED_EXEMPTABLE 3
// (policy violation for which an exemption request can be sent), RED 4
// (error; the item is not uploaded). Codes: campaign 1000-1999, ad group
// 2000-2999, keyword 3000-3999, creative 4000-4999, website 5000-5999; 0 is
// no code.
//
// The classification, the predicates and the text scans are pure and may run
// on any thread. UrlValidator and everything behind IsDoLocalValidation run
// on the user-interface thread only. Nothing here reports an error.
#ifndef STORE_LOCAL_VALIDATION_H_
#define STORE_LOCAL_VALIDATION_H_

#include <string>

#include "interfaces/WIRyxRegExp.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsString.h"

// The class 0-4 of |code|; a code outside every list (negative ones
// included) is RED.
int ClassifyValidationCode(int code);

// False only for 2009 and 2012, the codes of an ad group that lacks
// creatives.
bool IsAnnexOnlyValidationCode(int code);

// False for the codes that depend on other items: 1006-1009, 2005-2009,
// 2012, 3050-3063 and 5050-5053.
bool IsSingleItemValidationCode(int code);

// The policy-check codes of each kind; together exactly the class-3 codes.
bool IsKeywordPcfValidationCode(int code);
bool IsWebsitePcfValidationCode(int code);
bool IsCreativePcfValidationCode(int code);

// How many columns one UTF-16 unit takes in advertisement text: 1 or 2.
int CharDisplayWidth(PRUnichar unit);

// One pass over |text| that yields whichever of the three results is asked
// for (a null pointer is not asked): whether a keyword-insertion construct
// "{keyword:default}" is malformed, the display width counting only the
// default text of each complete construct, and whether the text reads right
// to left.
void ScanTextWithDKI(const nsAString& text, bool* malformed, int* width, bool* right_to_left);

// The display width of |text|; |malformed| (may be null) gets whether a
// keyword-insertion construct in it is malformed.
int DisplayWidth(const nsAString& text, bool* malformed);

// Whether |text| reads right to left. Stops at the first unit that settles
// the direction.
bool IsTextRtl(const nsAString& text);

// True only on the user-interface thread (the thread of the event-queue
// service's user-interface queue); false when that cannot be told.
bool IsDoLocalValidation();

// URL checks over the user interface's regular-expression object. Every test
// is false when there is none. User-interface thread only.
class UrlValidator {
 public:
  // Binds to the regular-expression object that the application service
  // holds now; none when the service or its object is missing.
  UrlValidator();
  ~UrlValidator();

  UrlValidator(const UrlValidator&) = delete;
  UrlValidator& operator=(const UrlValidator&) = delete;

  // A destination URL. With |allow_conditional| a URL made of "{ifsearch:"
  // and "{ifcontent:" sections is valid when both of its versions are.
  bool IsValid(const std::string& url, bool allow_conditional) const;

  // A display URL: the scheme may be left out.
  bool IsValidDisplayUrl(const std::string& url) const;

  // The URL pattern test; the display pattern when |display| is true.
  bool TestIfUrl(const std::string& url, bool display) const;

  // Whether |url| begins with "http://" or "https://", in any case.
  bool UrlHasScheme(const std::string& url) const;

  // |url| with every |keep| section opened up (its |close| and opener
  // removed, its contents kept) and then every |drop| section removed
  // whole. Empty when a section is not closed, or when either pass found no
  // section.
  static std::string Unbracket(const std::string& url, const char* keep, const char* drop,
                               const char* close);

 private:
  bool PatternTest(const char16_t* pattern, const std::string& url) const;

  nsCOMPtr<WIRyxRegExp> regexp_;
};

#endif  // STORE_LOCAL_VALIDATION_H_

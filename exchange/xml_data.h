// The literals of the XML archive and sharing format, shared by its writer
// and its reader. Ids 0-47 are the element names the reader resolves, 48 the
// empty text (the reader's end-of-element pseudo tag), 49-89 values and
// attribute names.
#ifndef EXCHANGE_XML_DATA_H_
#define EXCHANGE_XML_DATA_H_

#include <cstddef>

// Holds the format's literals as named constants and, in the same class, a table that lists them
// by id. Code that knows which literal it wants uses the constant; code that holds an id goes
// through the table. A new literal needs a constant here, an entry in the table and a larger
// kLiteralCount, and one placed among the element names also shifts the ids after it and raises
// kElementCount.
class XMLData {
 public:
  static constexpr int kLiteralCount = 90;
  // The most UTF-8 bytes of text one element may hold, unescaped: the
  // reader refuses more, so the writer writes no more.
  static constexpr size_t kMaxTextBytes = 1 << 20;
  // Bounds the ids that name elements, from kXVData at 0 to kComment at 47. Some of these, such as
  // kType and kName, also serve as attribute names.
  static constexpr int kElementCount = 48;
  // Indexed by tag id. Any thread (constant).
  static const char* const xml_literals_[kLiteralCount];

  static constexpr const char* kXVData = "xv-data";
  static constexpr const char* kAccounts = "accounts";
  static constexpr const char* kAccount = "account";
  static constexpr const char* kCampaigns = "campaigns";
  static constexpr const char* kCampaign = "campaign";
  static constexpr const char* kAdGroups = "adgroups";
  static constexpr const char* kAdGroup = "adgroup";
  static constexpr const char* kCreatives = "creatives";
  static constexpr const char* kTextAds = "textads";
  static constexpr const char* kTextAd = "textad";
  static constexpr const char* kCriteria = "criteria";
  static constexpr const char* kKeywords = "keywords";
  static constexpr const char* kKeyword = "keyword";
  static constexpr const char* kWebsites = "websites";
  static constexpr const char* kWebsite = "website";
  static constexpr const char* kCampaignData = "campaign-data";
  static constexpr const char* kName = "name";
  static constexpr const char* kDailyBudget = "dailyBudget";
  static constexpr const char* kStartDate = "startDate";
  static constexpr const char* kEndDate = "endDate";
  static constexpr const char* kNetworkTargeting = "networkTargeting";
  static constexpr const char* kNetworkType = "networkType";
  // The text differs from the constant's name. Files contain the text, so changing it changes the
  // format, while the constant can be renamed freely.
  static constexpr const char* kContentBids = "enableSeparateContentBids";
  static constexpr const char* kStatus = "status";
  static constexpr const char* kLanguageTargeting = "languageTargeting";
  static constexpr const char* kLanguage = "language";
  static constexpr const char* kGeoTargeting = "geoTargeting";
  static constexpr const char* kCountries = "countries";
  static constexpr const char* kCountry = "country";
  static constexpr const char* kAdGroupData = "adgroup-data";
  static constexpr const char* kMaxCPC = "maxCpc";
  static constexpr const char* kMaxContentCPC = "maxContentCpc";
  static constexpr const char* kMaxCPM = "maxCpm";
  static constexpr const char* kKeywordData = "keyword-data";
  static constexpr const char* kText = "text";
  // Has three uses: the match type element of a keyword, the attribute on the root that separates
  // data from changes, and the attribute that marks a data element as edited or original.
  static constexpr const char* kType = "type";
  static constexpr const char* kDestinationURL = "destinationUrl";
  static constexpr const char* kExemptionRequest = "exemptionRequest";
  static constexpr const char* kCritPaused = "paused";
  static constexpr const char* kWebsiteData = "website-data";
  static constexpr const char* kUrl = "url";
  static constexpr const char* kTextAdData = "textad-data";
  static constexpr const char* kHeadline = "headline";
  static constexpr const char* kDescription1 = "description1";
  static constexpr const char* kDescription2 = "description2";
  static constexpr const char* kDisplayURL = "displayUrl";
  // An element holding true or false inside text ad data. It differs from the status value
  // kDeleted only in case, and XML names and values are case-sensitive.
  static constexpr const char* kAdDeleted = "deleted";
  static constexpr const char* kComment = "comment";
  static constexpr const char* kEmpty = "";
  static constexpr const char* kZorvanSearch = "ZorvanSearch";
  static constexpr const char* kSearchNetwork = "SearchNetwork";
  static constexpr const char* kContentNetwork = "ContentNetwork";
  // Also what the formatter writes for a campaign status code it does not list.
  static constexpr const char* kActive = "Active";
  static constexpr const char* kPending = "Pending";
  static constexpr const char* kEnded = "Ended";
  static constexpr const char* kPaused = "Paused";
  static constexpr const char* kDeleted = "Deleted";
  static constexpr const char* kSuspended = "Suspended";
  static constexpr const char* kScratchpad = "Scratchpad";
  static constexpr const char* kEnabled = "Enabled";
  static constexpr const char* kDisabled = "Disabled";
  static constexpr const char* kBroad = "Broad";
  static constexpr const char* kExact = "Exact";
  static constexpr const char* kPhrase = "Phrase";
  static constexpr const char* kCustomerId = "customerid";
  // Value of the root's type attribute for anything but the sharing subformat, which writes
  // kChanges.
  static constexpr const char* kData = "data";
  static constexpr const char* kChanges = "changes";
  static constexpr const char* kLastUpdate = "lastupdate";
  // The formatter writes it only as true; a complete container carries no such attribute.
  static constexpr const char* kIncomplete = "incomplete";
  static constexpr const char* kID = "id";
  // Carries the same number on the movefrom and the moveto element of one move.
  static constexpr const char* kMoveID = "moveid";
  static constexpr const char* kOperation = "operation";
  static constexpr const char* kAdd = "add";
  static constexpr const char* kDelete = "delete";
  static constexpr const char* kEdit = "edit";
  // Marks the values before an edit; the data element marked kEdited beside it holds the new ones.
  static constexpr const char* kOriginal = "original";
  static constexpr const char* kEdited = "edited";
  static constexpr const char* kMoveFrom = "movefrom";
  static constexpr const char* kMoveTo = "moveto";
  // Separates the two criteria elements an ad group can hold, which share one element name.
  static constexpr const char* kNegative = "negative";
  static constexpr const char* kComplex = "complex";
  static constexpr const char* kTrue = "true";
  static constexpr const char* kFalse = "false";
  static constexpr const char* kTargeting = "targeting";
  // Value of the targeting attribute. It has the same text as the element kKeywords but its own
  // id.
  static constexpr const char* kKeywordTargeting = "keywords";
  static constexpr const char* kWebsiteTargeting = "websites";
  static constexpr const char* kVersion = "version";
  static constexpr const char* kXVDataVersion = "1.3";
  static constexpr const char* kXMLNS = "xmlns";
  // Identifies the format; a file format constant, not a service address.
  static constexpr const char* kRYXNamespace = "https://brovant.example/ryx/xv-data/";
};

#endif  // EXCHANGE_XML_DATA_H_

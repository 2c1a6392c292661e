// gSOAP interface header of the campaign service "CampaignService" (API
// version 7, SOAP 1.1 document/literal). soapcpp2 turns it into the C++
// namespace `cs` at build time (see CMakeLists.txt): the records, their
// serializers, the call stubs `cs::soap_call___ns1__*` and the proxy class
// `cs::Campaign`.
//
// Every stub and proxy method returns the runtime's status: SOAP_OK after a
// complete exchange, SOAP_EOM when the proxy has no context, otherwise the
// error of the failing step (SOAP_FAULT with the fault left in the context).
// A proxy, its context and everything a call read belong to one thread.
//
// Members stand in wire order. `T m 1;` is required (always written),
// `T *m 0;` optional (null writes nothing), `std::vector<T> *m 0;` repeated
// without a wrapper element (null reads back when absent).

//gsoap ns1 service name: Campaign
//gsoap ns1 service type: CampaignInterface
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 service location: https://@RYX_SERVICE_HOST@/api/brovant/v7/CampaignService
//gsoap ns1 service namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema elementForm: qualified
//gsoap ns1 schema attributeForm: unqualified

// A day as the text "%04d-%02d-%02d"; neither checked nor converted here.
typedef std::string xsd__date;
// Doubles are read by the program's own locale-independent reader
// (bindings/soap_numbers.h), whose global serializers every binding shares.
extern typedef double xsd__double;

// Binary content (an image's bytes), base64 on the wire.
class xsd__base64Binary {
 public:
  unsigned char *__ptr;
  int __size;
  char *id;
  char *type;
  char *options;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// Header element types. The envelope unit writes and reads the SOAP header;
// these copies are only reached through this namespace's type dispatch.

typedef std::string _ns1__requestId;
typedef std::string _ns1__clientCustomerId;
typedef std::string _ns1__clientEmail;
typedef std::string _ns1__developerToken;
typedef std::string _ns1__applicationToken;
typedef std::string _ns1__token;
typedef std::string _ns1__useragent;
typedef std::string _ns1__password;
typedef std::string _ns1__email;
typedef LONG64 _ns1__responseTime;
typedef LONG64 _ns1__operations;
typedef LONG64 _ns1__units;

// ---------------------------------------------------------------------------
// Enumerations. Texts are matched case-sensitively; a value outside the table
// is written as its decimal number.

enum ns1__CampaignStatus {
  ns1__CampaignStatus__Active = 0,
  ns1__CampaignStatus__Pending = 1,
  ns1__CampaignStatus__Ended = 2,
  ns1__CampaignStatus__Paused = 3,
  ns1__CampaignStatus__Deleted = 4,
  ns1__CampaignStatus__Suspended = 5,
  // A campaign that exists only locally; never sent.
  ns1__CampaignStatus__Scratchpad = 50
};

enum ns1__NetworkType {
  ns1__NetworkType__ZorvanSearch = 0,
  ns1__NetworkType__SearchNetwork = 1,
  ns1__NetworkType__ContentNetwork = 2
};

enum ns1__DayOfWeek {
  ns1__DayOfWeek__Monday = 0,
  ns1__DayOfWeek__Tuesday = 1,
  ns1__DayOfWeek__Wednesday = 2,
  ns1__DayOfWeek__Thursday = 3,
  ns1__DayOfWeek__Friday = 4,
  ns1__DayOfWeek__Saturday = 5,
  ns1__DayOfWeek__Sunday = 6
};

enum ns1__AdScheduleStatus {
  ns1__AdScheduleStatus__Disabled = 0,
  ns1__AdScheduleStatus__Enabled = 1
};

enum ns1__CriterionStatus {
  ns1__CriterionStatus__Normal = 0,
  ns1__CriterionStatus__InTrial = 1,
  ns1__CriterionStatus__OnHold = 2,
  ns1__CriterionStatus__Disabled = 3,
  ns1__CriterionStatus__Disapproved = 4,
  ns1__CriterionStatus__Deleted = 5
};

enum ns1__KeywordType {
  ns1__KeywordType__Broad = 0,
  ns1__KeywordType__Exact = 1,
  ns1__KeywordType__Phrase = 2
};

enum ns1__ImageType {
  ns1__ImageType__image = 0,
  ns1__ImageType__dynamicImage = 1,
  ns1__ImageType__flash = 2
};

enum ns1__AdStatus {
  ns1__AdStatus__Enabled = 0,
  ns1__AdStatus__Disabled = 1,
  ns1__AdStatus__Paused = 2
};

// ---------------------------------------------------------------------------
// Criteria and creatives, as the change report carries them. An element's
// xsi:type chooses Keyword or Website; anything else reads as a plain
// Criterion.

class ns1__Criterion {
 public:
  int adGroupId 1;
  std::string *criterionType 0;
  std::string *destinationUrl 0;
  std::string *exemptionRequest 0;
  LONG64 id 1;
  std::string *language 0;
  bool *negative 0;
  bool *paused 0;
  enum ns1__CriterionStatus *status 0;
  struct soap *soap;
};

class ns1__Keyword : public ns1__Criterion {
 public:
  LONG64 *maxCpc 0;
  LONG64 *minCpc 0;
  std::string *text 0;
  enum ns1__KeywordType *type 0;
};

class ns1__Website : public ns1__Criterion {
 public:
  LONG64 *maxCpm 0;
  std::string *url 0;
};

class ns1__Image {
 public:
  std::string name 1;
  xsd__base64Binary *data 0;
  int *width 0;
  int *height 0;
  enum ns1__ImageType *type 0;
  std::string *mimeType 0;
  std::string *imageUrl 0;
  std::string *thumbnailUrl 0;
  struct soap *soap;
};

class ns1__Creative {
 public:
  int adGroupId 1;
  std::string *description1 0;
  std::string *description2 0;
  std::string destinationUrl 1;
  bool disapproved 1;
  std::string displayUrl 1;
  std::string *exemptionRequest 0;
  std::string *headline 0;
  int id 1;
  ns1__Image *image 0;
  enum ns1__AdStatus *status 0;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// The campaign and its targeting.

// Location codes; this service orders the lists alphabetically.
class ns1__GeoTarget {
 public:
  std::vector<std::string> *cities 0;
  std::vector<std::string> *countries 0;
  std::vector<std::string> *metros 0;
  std::vector<std::string> *regions 0;
  struct soap *soap;
};

class ns1__LanguageTarget {
 public:
  std::vector<std::string> *languages 0;
  struct soap *soap;
};

class ns1__NetworkTarget {
 public:
  std::vector<enum ns1__NetworkType> *networkTypes 0;
  struct soap *soap;
};

class ns1__SchedulingInterval {
 public:
  enum ns1__DayOfWeek day 1;
  int startHour 1;
  int startMinute 1;
  int endHour 1;
  int endMinute 1;
  xsd__double multiplier 1;
  struct soap *soap;
};

class ns1__AdSchedule {
 public:
  enum ns1__AdScheduleStatus status 1;
  std::vector<ns1__SchedulingInterval *> *intervals 0;
  struct soap *soap;
};

// Money in micros of the account currency.
class ns1__Campaign {
 public:
  LONG64 *dailyBudget 0;
  bool *enableSeparateContentBids 0;
  xsd__date *endDay 0;
  ns1__GeoTarget *geoTargeting 0;
  int id 1;
  ns1__LanguageTarget *languageTargeting 0;
  std::string *name 0;
  ns1__NetworkTarget *networkTargeting 0;
  xsd__date *startDay 0;
  enum ns1__CampaignStatus *status 0;
  ns1__AdSchedule *schedule 0;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// Change history and statistics.

class ns1__AdGroupChangeInfo {
 public:
  int adGroupId 1;
  bool adGroupChanged 1;
  std::vector<ns1__Creative *> *changedCreatives 0;
  std::vector<ns1__Criterion *> *changedCriteria 0;
  std::vector<LONG64> *deletedCriteria 0;
  struct soap *soap;
};

class ns1__CampaignChangeInfo {
 public:
  int campaignId 1;
  bool campaignChanged 1;
  std::vector<ns1__AdGroupChangeInfo *> *changedAdGroups 0;
  struct soap *soap;
};

// One row of statistics; `id` names the campaign.
class ns1__StatsRecord {
 public:
  xsd__double averagePosition 1;
  LONG64 clicks 1;
  xsd__double conversionRate 1;
  LONG64 conversions 1;
  LONG64 cost 1;
  LONG64 id 1;
  LONG64 impressions 1;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// Fault detail types. The envelope unit reads the fault; these qualified
// copies are only reached through this namespace's type dispatch.

class ns1__ApiError {
 public:
  int index 1;
  std::string *field 0;
  int *textIndex 0;
  int *textLength 0;
  std::string *trigger 0;
  int code 1;
  bool isExemptable 1;
  std::string detail 1;
  struct soap *soap;
};

class ns1__ApiException {
 public:
  int code 1;
  bool internal 1;
  std::string *message 0;
  std::string *trigger 0;
  std::vector<ns1__ApiError *> *errors 0;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// Request and response records, in the order of the operations.

class _ns1__getCampaign {
 public:
  int id 1;
  struct soap *soap;
};

class _ns1__getCampaignResponse {
 public:
  ns1__Campaign *getCampaignReturn 0;
  struct soap *soap;
};

class _ns1__getCampaignList {
 public:
  std::vector<int> *ids 0;
  struct soap *soap;
};

class _ns1__getCampaignListResponse {
 public:
  std::vector<ns1__Campaign *> *getCampaignListReturn 0;
  struct soap *soap;
};

// `dummy` means nothing to the service; callers send 0.
class _ns1__getAllBrovantCampaigns {
 public:
  int dummy 1;
  struct soap *soap;
};

class _ns1__getAllBrovantCampaignsResponse {
 public:
  std::vector<ns1__Campaign *> *getAllBrovantCampaignsReturn 0;
  struct soap *soap;
};

// `since` is a point in time, written in UTC.
class _ns1__getAllChangedBrovantCampaigns {
 public:
  time_t since 1;
  struct soap *soap;
};

class _ns1__getAllChangedBrovantCampaignsResponse {
 public:
  std::vector<ns1__CampaignChangeInfo *> *getAllChangedBrovantCampaignsReturn 0;
  struct soap *soap;
};

class _ns1__addCampaign {
 public:
  ns1__Campaign *campaign 0;
  struct soap *soap;
};

class _ns1__addCampaignResponse {
 public:
  ns1__Campaign *addCampaignReturn 0;
  struct soap *soap;
};

class _ns1__addCampaignList {
 public:
  std::vector<ns1__Campaign *> *campaigns 0;
  struct soap *soap;
};

// One campaign per request entry, in request order.
class _ns1__addCampaignListResponse {
 public:
  std::vector<ns1__Campaign *> *addCampaignListReturn 0;
  struct soap *soap;
};

class _ns1__updateCampaign {
 public:
  ns1__Campaign *campaign 0;
  struct soap *soap;
};

// Success is the absence of a fault; any children are skipped.
class _ns1__updateCampaignResponse {
 public:
  struct soap *soap;
};

class _ns1__updateCampaignList {
 public:
  std::vector<ns1__Campaign *> *campaigns 0;
  struct soap *soap;
};

class _ns1__updateCampaignListResponse {
 public:
  struct soap *soap;
};

class _ns1__getOptimizeAdServing {
 public:
  int campaignId 1;
  struct soap *soap;
};

class _ns1__getOptimizeAdServingResponse {
 public:
  bool getOptimizeAdServingReturn 1;
  struct soap *soap;
};

class _ns1__setOptimizeAdServing {
 public:
  int campaignId 1;
  bool enable 1;
  struct soap *soap;
};

class _ns1__setOptimizeAdServingResponse {
 public:
  struct soap *soap;
};

// The campaign ids are "campaignIds" here, "ids" in getCampaignList.
class _ns1__getCampaignStats {
 public:
  std::vector<int> *campaignIds 0;
  xsd__date startDay 1;
  xsd__date endDay 1;
  bool inPST 1;
  struct soap *soap;
};

class _ns1__getCampaignStatsResponse {
 public:
  std::vector<ns1__StatsRecord *> *getCampaignStatsReturn 0;
  struct soap *soap;
};

// ---------------------------------------------------------------------------
// Operations, in the order of the proxy's methods. The empty action makes
// every request carry SOAPAction: "".

//gsoap ns1 service method-action: getCampaign ""
int __ns1__getCampaign(_ns1__getCampaign *ns1__getCampaign,
                       _ns1__getCampaignResponse *ns1__getCampaignResponse);

//gsoap ns1 service method-action: getCampaignList ""
int __ns1__getCampaignList(_ns1__getCampaignList *ns1__getCampaignList,
                           _ns1__getCampaignListResponse *ns1__getCampaignListResponse);

//gsoap ns1 service method-action: getAllBrovantCampaigns ""
int __ns1__getAllBrovantCampaigns(
    _ns1__getAllBrovantCampaigns *ns1__getAllBrovantCampaigns,
    _ns1__getAllBrovantCampaignsResponse *ns1__getAllBrovantCampaignsResponse);

//gsoap ns1 service method-action: getAllChangedBrovantCampaigns ""
int __ns1__getAllChangedBrovantCampaigns(
    _ns1__getAllChangedBrovantCampaigns *ns1__getAllChangedBrovantCampaigns,
    _ns1__getAllChangedBrovantCampaignsResponse *ns1__getAllChangedBrovantCampaignsResponse);

//gsoap ns1 service method-action: addCampaign ""
int __ns1__addCampaign(_ns1__addCampaign *ns1__addCampaign,
                       _ns1__addCampaignResponse *ns1__addCampaignResponse);

//gsoap ns1 service method-action: addCampaignList ""
int __ns1__addCampaignList(_ns1__addCampaignList *ns1__addCampaignList,
                           _ns1__addCampaignListResponse *ns1__addCampaignListResponse);

//gsoap ns1 service method-action: updateCampaign ""
int __ns1__updateCampaign(_ns1__updateCampaign *ns1__updateCampaign,
                          _ns1__updateCampaignResponse *ns1__updateCampaignResponse);

//gsoap ns1 service method-action: updateCampaignList ""
int __ns1__updateCampaignList(
    _ns1__updateCampaignList *ns1__updateCampaignList,
    _ns1__updateCampaignListResponse *ns1__updateCampaignListResponse);

//gsoap ns1 service method-action: getOptimizeAdServing ""
int __ns1__getOptimizeAdServing(
    _ns1__getOptimizeAdServing *ns1__getOptimizeAdServing,
    _ns1__getOptimizeAdServingResponse *ns1__getOptimizeAdServingResponse);

//gsoap ns1 service method-action: setOptimizeAdServing ""
int __ns1__setOptimizeAdServing(
    _ns1__setOptimizeAdServing *ns1__setOptimizeAdServing,
    _ns1__setOptimizeAdServingResponse *ns1__setOptimizeAdServingResponse);

//gsoap ns1 service method-action: getCampaignStats ""
int __ns1__getCampaignStats(_ns1__getCampaignStats *ns1__getCampaignStats,
                            _ns1__getCampaignStatsResponse *ns1__getCampaignStatsResponse);

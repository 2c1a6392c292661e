// Interface of the criterion service ("CriterionService", API version 7) for
// soapcpp2: keywords, websites and campaign negatives. The generated code
// lives in the C++ namespace `crits`; every type the service carries has its
// own copy here. Members stand in wire order: a plain member is required and
// always written, a pointer is optional, a pointer to a vector is an optional
// repeated element without a wrapper.
//
// Every proxy method and call stub returns the runtime's status: SOAP_OK
// after a complete exchange, SOAP_EOM when the proxy has no context, a fault
// status with the fault left in the context, or the transport's or parser's
// error. A proxy, its context and everything a call read belong to one
// thread; what a response points to lives until the proxy is destroyed.

//gsoap ns1 service name:      Criterion
//gsoap ns1 service type:      CriterionInterface
//gsoap ns1 service location:  https://@RYX_SERVICE_HOST@/api/brovant/v7/CriterionService
//gsoap ns1 service namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema namespace:  https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema elementForm:   qualified
//gsoap ns1 schema attributeForm: unqualified

typedef std::string xsd__date;
// Doubles are read by the program's own locale-independent reader
// (bindings/soap_numbers.h), whose global serializers every binding shares.
extern typedef double xsd__double;

// Request header elements of the service's schema. The header every call
// sends is the envelope's; these are reached only through the element
// dispatch.
typedef std::string _ns1__email;
typedef std::string _ns1__password;
typedef std::string _ns1__useragent;
typedef std::string _ns1__token;
typedef std::string _ns1__applicationToken;
typedef std::string _ns1__developerToken;
typedef std::string _ns1__clientEmail;
typedef std::string _ns1__clientCustomerId;
typedef LONG64 _ns1__responseTime;
typedef LONG64 _ns1__operations;
typedef LONG64 _ns1__units;
typedef std::string _ns1__requestId;

enum ns1__KeywordType {
  ns1__KeywordType__Broad = 0,
  ns1__KeywordType__Exact = 1,
  ns1__KeywordType__Phrase = 2
};

enum ns1__CriterionStatus {
  ns1__CriterionStatus__Normal = 0,
  ns1__CriterionStatus__InTrial = 1,
  ns1__CriterionStatus__OnHold = 2,
  ns1__CriterionStatus__Disabled = 3,
  ns1__CriterionStatus__Disapproved = 4,
  ns1__CriterionStatus__Deleted = 5
};

class ns1__ApiError {
 public:
  int index 1;  // position of the item in the request's list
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

// A criterion is read as the class its xsi:type names ("ns1:Keyword",
// "ns1:Website"), as the base class otherwise; the derived classes always
// write their xsi:type.
class ns1__Criterion {
 public:
  int adGroupId 1;
  std::string *criterionType 0;  // "Keyword" or "Website"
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
  LONG64 *maxCpc 0;  // micros
  LONG64 *minCpc 0;  // micros
  std::string *text 0;
  enum ns1__KeywordType *type 0;
};

class ns1__Website : public ns1__Criterion {
 public:
  LONG64 *maxCpm 0;  // micros
  std::string *url 0;
};

class ns1__LanguageTarget {
 public:
  std::vector<std::string> *languages 0;
  struct soap *soap;
};

// The policy check sends the campaign's own targeting, which goes on the
// wire in the campaign service's order: cities, countries, metros, regions.
class ns1__GeoTarget {
 public:
  std::vector<std::string> *cities 0;
  std::vector<std::string> *countries 0;
  std::vector<std::string> *metros 0;
  std::vector<std::string> *regions 0;
  struct soap *soap;
};

class ns1__StatsRecord {
 public:
  xsd__double averagePosition 1;
  LONG64 clicks 1;
  xsd__double conversionRate 1;
  LONG64 conversions 1;
  LONG64 cost 1;  // micros
  LONG64 id 1;    // the criterion's service id
  LONG64 impressions 1;
  struct soap *soap;
};

// Element names are the service's, capitals included: "ns1:Criteria" in
// updateCriteria, "ns1:criteria" in setCampaignNegativeCriteria and
// checkCriteria, "ns1:newCriteria" in addCriteria.

class _ns1__getAllCriteria {
 public:
  int adGroupId 1;
  struct soap *soap;
};
class _ns1__getAllCriteriaResponse {
 public:
  std::vector<ns1__Criterion *> *getAllCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__getAllChangedCriteria {
 public:
  int adGroupId 1;
  time_t since 1;
  struct soap *soap;
};
class _ns1__getAllChangedCriteriaResponse {
 public:
  std::vector<ns1__Criterion *> *getAllChangedCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__getAllDeletedCriteria {
 public:
  int adGroupId 1;
  time_t since 1;
  struct soap *soap;
};
class _ns1__getAllDeletedCriteriaResponse {
 public:
  std::vector<LONG64> *getAllDeletedCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__getAllCriteriaList {
 public:
  std::vector<int> *adGroupIds 0;
  struct soap *soap;
};
class _ns1__getAllCriteriaListResponse {
 public:
  std::vector<ns1__Criterion *> *getAllCriteriaListReturn 0;
  struct soap *soap;
};

class _ns1__getCriteria {
 public:
  int adGroupId 1;
  std::vector<LONG64> *criterionIds 0;
  struct soap *soap;
};
class _ns1__getCriteriaResponse {
 public:
  std::vector<ns1__Criterion *> *getCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__updateCriteria {
 public:
  std::vector<ns1__Criterion *> *Criteria 0;
  struct soap *soap;
};
class _ns1__updateCriteriaResponse {
 public:
  struct soap *soap;
};

class _ns1__addCriteria {
 public:
  std::vector<ns1__Criterion *> *newCriteria 0;
  struct soap *soap;
};
class _ns1__addCriteriaResponse {
 public:
  std::vector<ns1__Criterion *> *addCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__removeCriteria {
 public:
  int adGroupId 1;
  std::vector<LONG64> *criterionIds 0;
  struct soap *soap;
};
class _ns1__removeCriteriaResponse {
 public:
  struct soap *soap;
};

class _ns1__getCriterionStats {
 public:
  int adGroupId 1;
  std::vector<LONG64> *criterionIds 0;
  xsd__date startDay 1;
  xsd__date endDay 1;
  bool inPST 1;
  struct soap *soap;
};
class _ns1__getCriterionStatsResponse {
 public:
  std::vector<ns1__StatsRecord *> *getCriterionStatsReturn 0;
  struct soap *soap;
};

class _ns1__getCampaignNegativeCriteria {
 public:
  int campaignId 1;
  struct soap *soap;
};
class _ns1__getCampaignNegativeCriteriaResponse {
 public:
  std::vector<ns1__Criterion *> *getCampaignNegativeCriteriaReturn 0;
  struct soap *soap;
};

class _ns1__setCampaignNegativeCriteria {
 public:
  int campaignId 1;
  std::vector<ns1__Criterion *> *criteria 0;
  struct soap *soap;
};
class _ns1__setCampaignNegativeCriteriaResponse {
 public:
  struct soap *soap;
};

class _ns1__checkCriteria {
 public:
  std::vector<ns1__Criterion *> *criteria 0;
  ns1__LanguageTarget *languageTarget 0;
  ns1__GeoTarget *geoTarget 0;
  struct soap *soap;
};
class _ns1__checkCriteriaResponse {
 public:
  std::vector<ns1__ApiError *> *checkCriteriaReturn 0;
  struct soap *soap;
};

// Operations, in the proxy's method order. Every request carries an empty
// SOAPAction.

//gsoap ns1 service method-style:    getAllCriteria document
//gsoap ns1 service method-encoding: getAllCriteria literal
//gsoap ns1 service method-action:   getAllCriteria ""
int __ns1__getAllCriteria(_ns1__getAllCriteria *ns1__getAllCriteria,
                          _ns1__getAllCriteriaResponse *ns1__getAllCriteriaResponse);

//gsoap ns1 service method-style:    getAllChangedCriteria document
//gsoap ns1 service method-encoding: getAllChangedCriteria literal
//gsoap ns1 service method-action:   getAllChangedCriteria ""
int __ns1__getAllChangedCriteria(
    _ns1__getAllChangedCriteria *ns1__getAllChangedCriteria,
    _ns1__getAllChangedCriteriaResponse *ns1__getAllChangedCriteriaResponse);

//gsoap ns1 service method-style:    getAllDeletedCriteria document
//gsoap ns1 service method-encoding: getAllDeletedCriteria literal
//gsoap ns1 service method-action:   getAllDeletedCriteria ""
int __ns1__getAllDeletedCriteria(
    _ns1__getAllDeletedCriteria *ns1__getAllDeletedCriteria,
    _ns1__getAllDeletedCriteriaResponse *ns1__getAllDeletedCriteriaResponse);

//gsoap ns1 service method-style:    getAllCriteriaList document
//gsoap ns1 service method-encoding: getAllCriteriaList literal
//gsoap ns1 service method-action:   getAllCriteriaList ""
int __ns1__getAllCriteriaList(_ns1__getAllCriteriaList *ns1__getAllCriteriaList,
                              _ns1__getAllCriteriaListResponse *ns1__getAllCriteriaListResponse);

//gsoap ns1 service method-style:    getCriteria document
//gsoap ns1 service method-encoding: getCriteria literal
//gsoap ns1 service method-action:   getCriteria ""
int __ns1__getCriteria(_ns1__getCriteria *ns1__getCriteria,
                       _ns1__getCriteriaResponse *ns1__getCriteriaResponse);

//gsoap ns1 service method-style:    updateCriteria document
//gsoap ns1 service method-encoding: updateCriteria literal
//gsoap ns1 service method-action:   updateCriteria ""
int __ns1__updateCriteria(_ns1__updateCriteria *ns1__updateCriteria,
                          _ns1__updateCriteriaResponse *ns1__updateCriteriaResponse);

//gsoap ns1 service method-style:    addCriteria document
//gsoap ns1 service method-encoding: addCriteria literal
//gsoap ns1 service method-action:   addCriteria ""
int __ns1__addCriteria(_ns1__addCriteria *ns1__addCriteria,
                       _ns1__addCriteriaResponse *ns1__addCriteriaResponse);

//gsoap ns1 service method-style:    removeCriteria document
//gsoap ns1 service method-encoding: removeCriteria literal
//gsoap ns1 service method-action:   removeCriteria ""
int __ns1__removeCriteria(_ns1__removeCriteria *ns1__removeCriteria,
                          _ns1__removeCriteriaResponse *ns1__removeCriteriaResponse);

//gsoap ns1 service method-style:    getCriterionStats document
//gsoap ns1 service method-encoding: getCriterionStats literal
//gsoap ns1 service method-action:   getCriterionStats ""
int __ns1__getCriterionStats(_ns1__getCriterionStats *ns1__getCriterionStats,
                             _ns1__getCriterionStatsResponse *ns1__getCriterionStatsResponse);

//gsoap ns1 service method-style:    getCampaignNegativeCriteria document
//gsoap ns1 service method-encoding: getCampaignNegativeCriteria literal
//gsoap ns1 service method-action:   getCampaignNegativeCriteria ""
int __ns1__getCampaignNegativeCriteria(
    _ns1__getCampaignNegativeCriteria *ns1__getCampaignNegativeCriteria,
    _ns1__getCampaignNegativeCriteriaResponse *ns1__getCampaignNegativeCriteriaResponse);

//gsoap ns1 service method-style:    setCampaignNegativeCriteria document
//gsoap ns1 service method-encoding: setCampaignNegativeCriteria literal
//gsoap ns1 service method-action:   setCampaignNegativeCriteria ""
int __ns1__setCampaignNegativeCriteria(
    _ns1__setCampaignNegativeCriteria *ns1__setCampaignNegativeCriteria,
    _ns1__setCampaignNegativeCriteriaResponse *ns1__setCampaignNegativeCriteriaResponse);

//gsoap ns1 service method-style:    checkCriteria document
//gsoap ns1 service method-encoding: checkCriteria literal
//gsoap ns1 service method-action:   checkCriteria ""
int __ns1__checkCriteria(_ns1__checkCriteria *ns1__checkCriteria,
                         _ns1__checkCriteriaResponse *ns1__checkCriteriaResponse);

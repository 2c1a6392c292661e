// The account service ("AccountService", API version 7): interface header
// from which soapcpp2 generates the binding in namespace as, with the proxy
// class as::Account. Document/literal; every element of the requests,
// responses and records is qualified with ns1.

//gsoap ns1 service name: Account
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 service namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 service location: https://@RYX_SERVICE_HOST@/api/brovant/v7/AccountService
//gsoap ns1 schema namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema elementForm: qualified
//gsoap ns1 schema attributeForm: unqualified

class ns1__ApiError;

// Enumerations. A value without a literal is written as its decimal number.

enum ns1__CreditCardType {
  ns1__CreditCardType__VISA = 0,
  ns1__CreditCardType__MasterCard = 1,
  ns1__CreditCardType__AmericanExpress = 2,
  ns1__CreditCardType__JCB = 3,
  ns1__CreditCardType__Switch = 4,
  ns1__CreditCardType__SOLO = 5
};

enum ns1__TaxStatus {
  ns1__TaxStatus__SubjectToTax = 0,
  ns1__TaxStatus__Charity = 1,
  ns1__TaxStatus__ExtraTerritorial = 2,
  ns1__TaxStatus__ZeroRated = 3,
  ns1__TaxStatus__Other = 4
};

// Records, members in wire order.

class ns1__EmailPromotionsPreferences {
 public:
  bool marketResearchEnabled 1;
  bool newsletterEnabled 1;
  bool promotionsEnabled 1;
  struct soap *soap;
};

class ns1__CreditCard {
 public:
  std::string cardNumber 1;
  enum ns1__CreditCardType cardType 1;
  std::string *cardVerificationNumber 0;
  int expirationMonth 1;
  int expirationYear 1;
  std::string *issueNumber 0;
  int startMonth 1;
  int startYear 1;
  // The card holder's tax status, not a state of the card.
  enum ns1__TaxStatus *status 0;
  std::string *taxNumber 0;
  struct soap *soap;
};

class ns1__Address {
 public:
  std::string addressLine1 1;
  std::string *addressLine2 0;
  std::string city 1;
  std::string companyName 1;
  std::string countryCode 1;
  std::string *faxNumber 0;
  std::string name 1;
  std::string phoneNumber 1;
  std::string postalCode 1;
  std::string *state 0;
  std::string *emailAddress 0;
  struct soap *soap;
};

class ns1__CoverageType {
 public:
  bool optInContentNetwork 1;
  bool optInSearchNetwork 1;
  struct soap *soap;
};

class ns1__AccountInfo {
 public:
  std::string *currencyCode 0;
  ns1__Address *billingAddress 0;
  ns1__Address *primaryAddress 0;
  ns1__EmailPromotionsPreferences *emailPromotionsPreferences 0;
  std::string *languagePreference 0;
  std::string *timeZoneId 0;
  LONG64 *timeZoneEffectiveDate 0;
  LONG64 *customerId 0;
  std::string *descriptiveName 0;
  std::string *termsAndConditions 0;
  std::string *primaryBusinessCategory 0;
  ns1__CoverageType *defaultAdsCoverage 0;
  struct soap *soap;
};

// The service's fault detail records. Faults themselves are read by the
// envelope unit; these copies serve the dispatchers of this namespace.

class ns1__ApiException {
 public:
  int code 1;
  bool internal 1;
  std::string *message 0;
  std::string *trigger 0;
  std::vector<ns1__ApiError *> *errors 0;
  struct soap *soap;
};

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

// The request header's elements (the envelope unit writes the header itself,
// with one more element, loginTicket).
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

// Requests and responses, in the order of the proxy's operations.

class _ns1__createBrovantAccount {
 public:
  std::string loginEmail 1;
  std::string password 1;
  std::string languagePreference 1;
  ns1__EmailPromotionsPreferences *emailPrefs 0;
  std::string currencyCode 1;
  ns1__CreditCard *cardInfo 0;
  ns1__Address *contactInfo 0;
  ns1__CoverageType *defaultAdsCoverage 0;
  std::string timeZoneId 1;
  struct soap *soap;
};

class _ns1__createBrovantAccountResponse {
 public:
  struct soap *soap;
};

class _ns1__setLoginInfo {
 public:
  std::string login 1;
  std::string newPassword 1;
  struct soap *soap;
};

class _ns1__setLoginInfoResponse {
 public:
  struct soap *soap;
};

class _ns1__getCreditCard {
 public:
  struct soap *soap;
};

class _ns1__getCreditCardResponse {
 public:
  ns1__CreditCard *getCreditCardReturn 0;
  struct soap *soap;
};

class _ns1__getClientAccounts {
 public:
  struct soap *soap;
};

class _ns1__getClientAccountsResponse {
 public:
  std::vector<std::string> *getClientAccountsReturn 0;
  struct soap *soap;
};

class _ns1__getAccountInfo {
 public:
  struct soap *soap;
};

class _ns1__getAccountInfoResponse {
 public:
  ns1__AccountInfo *getAccountInfoReturn 0;
  struct soap *soap;
};

class _ns1__updateAccountInfo {
 public:
  ns1__AccountInfo *accountInfo 0;
  struct soap *soap;
};

class _ns1__updateAccountInfoResponse {
 public:
  struct soap *soap;
};

// Operations. Each request carries an empty SOAPAction.

//gsoap ns1 service method-action: createBrovantAccount ""
int __ns1__createBrovantAccount(_ns1__createBrovantAccount *ns1__createBrovantAccount,
                                _ns1__createBrovantAccountResponse *ns1__createBrovantAccountResponse);

//gsoap ns1 service method-action: setLoginInfo ""
int __ns1__setLoginInfo(_ns1__setLoginInfo *ns1__setLoginInfo,
                        _ns1__setLoginInfoResponse *ns1__setLoginInfoResponse);

//gsoap ns1 service method-action: getCreditCard ""
int __ns1__getCreditCard(_ns1__getCreditCard *ns1__getCreditCard,
                         _ns1__getCreditCardResponse *ns1__getCreditCardResponse);

//gsoap ns1 service method-action: getClientAccounts ""
int __ns1__getClientAccounts(_ns1__getClientAccounts *ns1__getClientAccounts,
                             _ns1__getClientAccountsResponse *ns1__getClientAccountsResponse);

//gsoap ns1 service method-action: getAccountInfo ""
int __ns1__getAccountInfo(_ns1__getAccountInfo *ns1__getAccountInfo,
                          _ns1__getAccountInfoResponse *ns1__getAccountInfoResponse);

//gsoap ns1 service method-action: updateAccountInfo ""
int __ns1__updateAccountInfo(_ns1__updateAccountInfo *ns1__updateAccountInfo,
                             _ns1__updateAccountInfoResponse *ns1__updateAccountInfoResponse);

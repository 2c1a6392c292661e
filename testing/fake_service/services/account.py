"""AccountService: account information and the client accounts of a login.

Model: an account's "info" holds its AccountInfo fields (customerId comes
from the account itself), "credit_card" its CreditCard, "clients" the
customer ids of the accounts its login manages.
"""

from schema import Schema
from service import Service

S = (Schema()
     .enum("CreditCardType", "VISA MasterCard AmericanExpress JCB Switch SOLO")
     .enum("TaxStatus", "SubjectToTax Charity ExtraTerritorial ZeroRated Other")
     .type("Address", """
         addressLine1 string
         addressLine2 string?
         city string
         companyName string
         countryCode string
         faxNumber string?
         name string
         phoneNumber string
         postalCode string
         state string?
         emailAddress string?""")
     .type("EmailPromotionsPreferences", """
         marketResearchEnabled boolean
         newsletterEnabled boolean
         promotionsEnabled boolean""")
     .type("CoverageType", "optInContentNetwork boolean; optInSearchNetwork boolean")
     .type("CreditCard", """
         cardNumber string
         cardType CreditCardType
         cardVerificationNumber string?
         expirationMonth int
         expirationYear int
         issueNumber string?
         startMonth int
         startYear int
         status TaxStatus?
         taxNumber string?""")
     .type("AccountInfo", """
         currencyCode string?
         billingAddress Address?
         primaryAddress Address?
         emailPromotionsPreferences EmailPromotionsPreferences?
         languagePreference string?
         timeZoneId string?
         timeZoneEffectiveDate long?
         customerId long?
         descriptiveName string?
         termsAndConditions string?
         primaryBusinessCategory string?
         defaultAdsCoverage CoverageType?"""))

SERVICE = Service("AccountService", S)


def _info(account):
    info = dict(account.info)
    info["customerId"] = account.customer_id
    return info


@SERVICE.operation("createBrovantAccount", auth=False, request="""
        loginEmail string
        password string
        languagePreference string
        emailPrefs EmailPromotionsPreferences?
        currencyCode string
        cardInfo CreditCard?
        contactInfo Address?
        defaultAdsCoverage CoverageType?
        timeZoneId string""")
def create_account(call):
    p = call.params
    if call.model.by_login(p["loginEmail"]) is not None:
        raise call.fault(1, "The login %s exists already." % p["loginEmail"])
    info = {"currencyCode": p["currencyCode"], "languagePreference": p["languagePreference"],
            "timeZoneId": p["timeZoneId"]}
    for src, dst in (("emailPrefs", "emailPromotionsPreferences"), ("contactInfo", "primaryAddress"),
                     ("defaultAdsCoverage", "defaultAdsCoverage")):
        if src in p:
            info[dst] = p[src]
    call.model.add_account({"customer_id": call.model.new_id(), "login": p["loginEmail"],
                            "password": p["password"], "info": info,
                            "credit_card": p.get("cardInfo")})
    return {}


@SERVICE.operation("setLoginInfo", request="login string; newPassword string")
def set_login_info(call):
    target = call.model.by_login(call.params["login"])
    if target is None or (target is not call.login and target.customer_id not in call.login.clients):
        raise call.fault(17, "The login may not change %s." % call.params["login"])
    target.password = call.params["newPassword"]
    return {}


@SERVICE.operation("getCreditCard", response="getCreditCardReturn CreditCard?")
def get_credit_card(call):
    return {"getCreditCardReturn": call.account.credit_card}


@SERVICE.operation("getClientAccounts", response="getClientAccountsReturn string*")
def get_client_accounts(call):
    logins = []
    for cid in call.account.clients:
        client = call.model.by_customer_id(cid)
        if client is not None and client.login:
            logins.append(client.login)
    return {"getClientAccountsReturn": logins}


@SERVICE.operation("getAccountInfo", response="getAccountInfoReturn AccountInfo?")
def get_account_info(call):
    return {"getAccountInfoReturn": _info(call.account)}


@SERVICE.operation("updateAccountInfo", request="accountInfo AccountInfo?")
def update_account_info(call):
    info = dict(call.params.get("accountInfo", {}))
    cid = info.pop("customerId", None)
    if cid is not None and cid != call.account.customer_id:
        raise call.fault(17, "The account info names another customer id.")
    call.account.info.update(info)
    return {}

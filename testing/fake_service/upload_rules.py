"""What the service does with an upload's mutate calls, beside the plain
handlers of services/: a call is applied whole or not at all, and items the
service will not take are refused together in one fault.

install(services) wraps the list mutate operations of the criterion, ad
group, campaign and creative services named in MUTATES. Before the
handler runs, every item of the request is checked; when any is refused the
call is answered with fault 122 (ITEM_ERRORS) whose detail carries one
ApiError per refused item (index = its position in the request) and nothing
is applied. Otherwise the handler runs on the account; when it raises, every
change it made is undone: from a copy of the account made before it runs,
except for the handlers of ATOMIC, which check everything before they
change anything and then change the account in steps that cannot fail.

Refusals come from the account's collections:
    upload_refusals   scripted refusals: {"operation": name, "index": i
                      (request position) or "match": text (in a criterion's
                      text or url, an ad group's or campaign's name, a text
                      ad's headline), "code": n, "field": name?, "detail":
                      text?, "times": n (default every call)}; code 17 stands
                      for the service's stop inside the errors
    policy_findings   the policy check's rules (services/criterion.py); an
                      add that draws one is refused with its code (121) and
                      field, unless the rule is exemptable and the criterion
                      carries an exemptionRequest: then it is added OnHold
A campaign's negative list (setCampaignNegativeCriteria) is refused the
same way, by position in the list or by text or url.
An id that names no criterion of the ad group in removeCriteria is refused
with code 5 at its index. (updateCriteria keeps the service's whole-call
fault 5 for an unknown id.)
"""

import copy

FAULT_ITEM_ERRORS = 122
CODE_NOT_FOUND = 5

# service -> operation -> the request's list of items.
MUTATES = {
    "CriterionService": {
        "addCriteria": "newCriteria",
        "updateCriteria": "Criteria",
        "removeCriteria": "criterionIds",
        "setCampaignNegativeCriteria": "criteria",
    },
    "AdGroupService": {
        "addAdGroupList": "newData",
        "updateAdGroupList": "changedData",
    },
    "CampaignService": {
        "addCampaignList": "campaigns",
        "updateCampaignList": "campaigns",
    },
    "CreativeService": {
        "addCreativeList": "creatives",
        "updateCreatives": "creative",
    },
}


# The operations whose handlers leave the account as it was whenever they
# raise, so that no copy of it is needed: copying the account before each
# of an upload's calls was most of the service's time on a large account.
ATOMIC = {"addCriteria", "updateCriteria"}


def _subject(item):
    if not isinstance(item, dict):
        return ""
    return " ".join(item.get(k) or "" for k in ("text", "url", "name", "headline"))


def _error(index, code, field=None, detail="", exemptable=False):
    error = {"index": index, "code": code, "isExemptable": bool(exemptable),
             "detail": detail or ""}
    if field:
        error["field"] = field
    return error


def _scripted(call, items):
    errors = []
    for rule in call.account.items("upload_refusals"):
        if rule.get("operation") not in (call.operation, "*") or rule.get("times", -1) == 0:
            continue
        hit = False
        for index, item in enumerate(items):
            if "index" in rule and rule["index"] != index:
                continue
            if "match" in rule and rule["match"] not in _subject(item):
                continue
            errors.append(_error(index, rule["code"], rule.get("field"), rule.get("detail", "")))
            hit = True
        if hit and rule.get("times", -1) > 0:
            rule["times"] -= 1
    return errors


def _policy(call, items):
    """Findings of the policy rules on added criteria; exempted items are
    marked to be stored OnHold."""
    errors, on_hold = [], set()
    rules = call.account.items("policy_findings")
    for index, item in enumerate(items):
        for rule in rules:
            if rule["match"] not in _subject(item):
                continue
            if rule.get("isExemptable") and item.get("exemptionRequest"):
                on_hold.add(index)
                continue
            errors.append(_error(index, rule["code"], rule.get("field"), rule.get("detail", ""),
                                 rule.get("isExemptable", False)))
    return errors, on_hold


def _unknown_removals(call, ids):
    known = {c.get("id") for c in call.account.items("criteria")
             if c.get("adGroupId") == call.params.get("adGroupId")}
    return [_error(index, CODE_NOT_FOUND, None, "no such criterion")
            for index, criterion_id in enumerate(ids) if criterion_id not in known]


def _wrap(handler, list_field):
    def mutate(call):
        items = call.params.get(list_field, []) or []
        errors = _scripted(call, items)
        on_hold = set()
        if call.operation == "addCriteria":
            found, on_hold = _policy(call, items)
            errors += found
        elif call.operation == "removeCriteria":
            errors += _unknown_removals(call, items)
        if errors:
            errors.sort(key=lambda e: e["index"])
            raise call.fault(FAULT_ITEM_ERRORS, "%d item(s) refused." % len(errors),
                             errors=errors)
        if call.operation in ATOMIC:
            result = handler(call)
        else:
            saved = copy.deepcopy(call.account.data)
            try:
                result = handler(call)
            except BaseException:
                call.account.data.clear()
                call.account.data.update(saved)
                raise
        if on_hold and call.operation == "addCriteria":
            for index in on_hold:
                added = result.get("addCriteriaReturn", [])
                if index < len(added):
                    _set_status(call, added[index], "OnHold")
        return result
    return mutate


def _set_status(call, returned, status):
    returned["status"] = status
    for c in call.account.items("criteria"):
        if c.get("id") == returned.get("id"):
            c["status"] = status


def install(services):
    """Wraps the mutate operations of the loaded services in place."""
    for service_name, operations in MUTATES.items():
        service = services.get(service_name)
        if service is None:
            continue
        for name, list_field in operations.items():
            op = service.operations.get(name)
            if op is not None:
                op.handler = _wrap(op.handler, list_field)


# What makes two items of a kind the same item to the advertiser, for the
# duplicates query: an upload that sent an add twice leaves two of them.
_SAME_ITEM = {
    "campaigns": ("name",),
    "ad_groups": ("campaignId", "name"),
    "creatives": ("adGroupId", "headline", "description1", "description2", "displayUrl",
                  "destinationUrl"),
    "criteria": ("adGroupId", "criterionType", "text", "url", "type", "negative"),
}
# The status an item of the kind keeps on the service once deleted (a
# creative's is Disabled; a criterion may be Disabled and still stand).
_GONE = {"campaigns": "Deleted", "ad_groups": "Deleted", "creatives": "Disabled",
         "criteria": "Deleted"}


def _field(item, name):
    # A keyword sent without "negative" is not negative.
    return bool(item.get(name)) if name == "negative" else item.get(name)


def duplicates(model):
    """Per account (by customer id) and kind, the items that stand more than
    once on the service, deleted ones left out: {"1000": {"criteria":
    [{"key": [...], "ids": [...]}], ...}}; accounts and kinds without
    duplicates are left out."""
    found = {}
    for account in model.accounts:
        kinds = {}
        for kind, fields in _SAME_ITEM.items():
            groups = {}
            for item in account.data.get(kind, []):
                if item.get("status") == _GONE[kind]:
                    continue
                key = tuple(_field(item, f) for f in fields)
                groups.setdefault(key, []).append(item.get("id"))
            twice = [{"key": list(k), "ids": ids} for k, ids in groups.items() if len(ids) > 1]
            if twice:
                kinds[kind] = twice
        if kinds:
            found[str(account.customer_id)] = kinds
    return found

"""CriterionService: keywords and websites of ad groups, the negative
criteria of campaigns, their statistics and the policy check.

Account collections (wire field names):
    criteria            Criterion dicts; "xsi:type" "Keyword" or "Website"
                        selects the derived type, none a plain Criterion
    campaign_negatives  {"campaignId": id, "criteria": [Criterion dicts]}
    deleted_criteria    {"adGroupId": id, "id": criterion id}
    criterion_stats     StatsRecord dicts; "id" is the criterion's id
    policy_findings     rules of the policy check: {"match": text,
                        "code": n, "field": name?, "detail": text?,
                        "isExemptable": bool?}; a criterion whose text or
                        url contains "match" draws an ApiError

The list elements are named as the service names them: "Criteria" in
updateCriteria, "criteria" in setCampaignNegativeCriteria and checkCriteria,
"newCriteria" in addCriteria.
"""

import copy

import render_cache
import shape
from schema import Schema
from service import Service

FAULT_NO_SUCH_CRITERION = 5

SCHEMA = (
    Schema()
    .enum("KeywordType", "Broad Exact Phrase")
    .enum("CriterionStatus", "Normal InTrial OnHold Disabled Disapproved Deleted")
    .type("Criterion", """
        adGroupId int
        criterionType string?
        destinationUrl string?
        exemptionRequest string?
        id long
        language string?
        negative boolean?
        paused boolean?
        status CriterionStatus?
    """)
    .type("Keyword", """
        maxCpc long?
        minCpc long?
        text string?
        type KeywordType?
    """, base="Criterion")
    .type("Website", """
        maxCpm long?
        url string?
    """, base="Criterion")
    .type("LanguageTarget", "languages string*")
    # The policy check's targets are the campaign's own records, which go on
    # the wire in the campaign service's order.
    .type("GeoTarget", """
        cities string*
        countries string*
        metros string*
        regions string*
    """)
    .type("StatsRecord", """
        averagePosition double
        clicks long
        conversionRate double
        conversions long
        cost long
        id long
        impressions long
    """)
    .type("ApiError", """
        index int
        field string?
        textIndex int?
        textLength int?
        trigger string?
        code int
        isExemptable boolean
        detail string
    """)
)

SERVICE = Service("CriterionService", SCHEMA)

_BASE_FIELDS = ("adGroupId", "criterionType", "destinationUrl", "exemptionRequest", "id",
                "language", "negative", "paused", "status")
_FIELDS = {
    None: _BASE_FIELDS,
    "Criterion": _BASE_FIELDS,
    "Keyword": _BASE_FIELDS + ("maxCpc", "minCpc", "text", "type"),
    "Website": _BASE_FIELDS + ("maxCpm", "url"),
}


def _public(criterion):
    kind = criterion.get("xsi:type")
    fields = _FIELDS.get(kind, _BASE_FIELDS)
    out = {k: copy.deepcopy(v) for k, v in criterion.items() if k in fields}
    if kind in ("Keyword", "Website"):
        out["xsi:type"] = kind
    return out


def _stored(new):
    """A criterion as received, ready to keep: its kind from xsi:type."""
    kind = new.get("xsi:type")
    kept = {k: v for k, v in new.items() if k in _FIELDS.get(kind, _BASE_FIELDS)}
    if kind in ("Keyword", "Website"):
        kept["xsi:type"] = kind
        kept["criterionType"] = kind
    return kept


def _find(call, ad_group_id, criterion_id):
    # An ad group id of None names no ad group: no criterion has it, though
    # the look-up by id alone would take any.
    if ad_group_id is None:
        for c in call.account.items("criteria"):
            if c.get("adGroupId") is None and c.get("id") == criterion_id:
                return c
        return None
    return render_cache.find(call.account, "criteria", criterion_id, ad_group_id)


def _negatives(call, campaign_id):
    for entry in call.account.items("campaign_negatives"):
        if entry.get("campaignId") == campaign_id:
            return entry
    entry = {"campaignId": campaign_id, "criteria": []}
    call.account.items("campaign_negatives").append(entry)
    return entry


@SERVICE.operation("getAllCriteria", request="adGroupId int",
                   response="getAllCriteriaReturn Criterion*")
def get_all_criteria(call):
    ad_group_id = call.params["adGroupId"]
    return {"getAllCriteriaReturn": [_public(c) for c in call.account.items("criteria")
                                     if c.get("adGroupId") == ad_group_id]}


@SERVICE.operation("getAllChangedCriteria", request="adGroupId int; since dateTime",
                   response="getAllChangedCriteriaReturn Criterion*")
def get_all_changed_criteria(call):
    # The stand-in keeps no change times: everything counts as changed.
    ad_group_id = call.params["adGroupId"]
    return {"getAllChangedCriteriaReturn": [_public(c) for c in call.account.items("criteria")
                                            if c.get("adGroupId") == ad_group_id]}


@SERVICE.operation("getAllDeletedCriteria", request="adGroupId int; since dateTime",
                   response="getAllDeletedCriteriaReturn long*")
def get_all_deleted_criteria(call):
    ad_group_id = call.params["adGroupId"]
    return {"getAllDeletedCriteriaReturn": [d["id"] for d in call.account.items("deleted_criteria")
                                            if d.get("adGroupId") == ad_group_id]}


@SERVICE.operation("getAllCriteriaList", request="adGroupIds int*",
                   response="getAllCriteriaListReturn Criterion*")
def get_all_criteria_list(call):
    # Ad group by ad group, each part written once until the account changes.
    wanted = call.params.get("adGroupIds", [])
    parts = render_cache.parts(call, "criteria", wanted, "getAllCriteriaListReturn", _public)
    if parts is not None:
        return {"getAllCriteriaListReturn": parts}
    wanted = set(wanted)
    return {"getAllCriteriaListReturn": [_public(c) for c in call.account.items("criteria")
                                         if c.get("adGroupId") in wanted]}


@SERVICE.operation("getCriteria", request="adGroupId int; criterionIds long*",
                   response="getCriteriaReturn Criterion*")
def get_criteria(call):
    ad_group_id = call.params["adGroupId"]
    found = [_find(call, ad_group_id, i) for i in call.params.get("criterionIds", [])]
    return {"getCriteriaReturn": [_public(c) for c in found if c is not None]}


@SERVICE.operation("updateCriteria", request="Criteria Criterion*", response="")
def update_criteria(call):
    # Every criterion is found before any is changed, and the changes cannot
    # fail (upload_rules.ATOMIC).
    changed = call.params.get("Criteria", [])
    targets = []
    for index, c in enumerate(changed):
        target = _find(call, c.get("adGroupId"), c.get("id"))
        if target is None:
            raise call.fault(FAULT_NO_SUCH_CRITERION,
                             "No criterion %s in ad group %s." % (c.get("id"), c.get("adGroupId")),
                             errors=[{"index": index, "code": FAULT_NO_SUCH_CRITERION,
                                      "isExemptable": False, "detail": "no such criterion"}])
        targets.append(target)
    for target, c in zip(targets, changed):
        for k, v in c.items():
            if k in _FIELDS.get(target.get("xsi:type"), _BASE_FIELDS) and k not in ("id", "adGroupId"):
                target[k] = v
    return {}


@SERVICE.operation("addCriteria", request="newCriteria Criterion*",
                   response="addCriteriaReturn Criterion*")
def add_criteria(call):
    # Every criterion is made before any is kept: the call changes the
    # account in one step that cannot fail (upload_rules.ATOMIC).
    made = []
    for new in call.params.get("newCriteria", []):
        kept = _stored(new)
        kept["id"] = call.model.new_id("criteria")
        kept.setdefault("status", "Normal")
        made.append(kept)
    added = [_public(kept) for kept in made]
    call.account.items("criteria").extend(made)
    return {"addCriteriaReturn": added}


@SERVICE.operation("removeCriteria", request="adGroupId int; criterionIds long*", response="")
def remove_criteria(call):
    ad_group_id = call.params["adGroupId"]
    ids = set(call.params.get("criterionIds", []))
    items = call.account.items("criteria")
    removed = [c for c in items if c.get("adGroupId") == ad_group_id and c.get("id") in ids]
    items[:] = [c for c in items if c not in removed]
    call.account.items("deleted_criteria").extend(
        {"adGroupId": ad_group_id, "id": c["id"]} for c in removed)
    return {}


@SERVICE.operation("getCriterionStats", request="""
        adGroupId int
        criterionIds long*
        startDay date
        endDay date
        inPST boolean
    """, response="getCriterionStatsReturn StatsRecord*")
def get_criterion_stats(call):
    if call.account.data.get("generated_stats"):
        return {"getCriterionStatsReturn": shape.stats(
            call.account, call.account.items("criterion_stats"),
            call.params.get("criterionIds", []))}
    wanted = set(call.params.get("criterionIds", []))
    return {"getCriterionStatsReturn": [copy.deepcopy(r)
                                        for r in call.account.items("criterion_stats")
                                        if r.get("id") in wanted]}


@SERVICE.operation("getCampaignNegativeCriteria", request="campaignId int",
                   response="getCampaignNegativeCriteriaReturn Criterion*")
def get_campaign_negative_criteria(call):
    entry = _negatives(call, call.params["campaignId"])
    return {"getCampaignNegativeCriteriaReturn": [_public(c) for c in entry["criteria"]]}


@SERVICE.operation("setCampaignNegativeCriteria", request="campaignId int; criteria Criterion*",
                   response="")
def set_campaign_negative_criteria(call):
    entry = _negatives(call, call.params["campaignId"])
    entry["criteria"] = [_stored(c) for c in call.params.get("criteria", [])]
    return {}


@SERVICE.operation("checkCriteria", request="""
        criteria Criterion*
        languageTarget LanguageTarget?
        geoTarget GeoTarget?
    """, response="checkCriteriaReturn ApiError*")
def check_criteria(call):
    findings = []
    rules = call.account.items("policy_findings")
    for index, c in enumerate(call.params.get("criteria", [])):
        subject = (c.get("text") or "") + " " + (c.get("url") or "")
        for rule in rules:
            if rule["match"] in subject:
                finding = {"index": index, "code": rule["code"],
                           "isExemptable": bool(rule.get("isExemptable", False)),
                           "detail": rule.get("detail", "")}
                if rule.get("field"):
                    finding["field"] = rule["field"]
                findings.append(finding)
    return {"checkCriteriaReturn": findings}

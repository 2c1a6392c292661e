"""CreativeService: the creatives (text and image ads) of ad groups, their
statistics and the policy check.

Account collections (wire field names):
    creatives        Creative dicts: adGroupId, description1, description2,
                     destinationUrl, disapproved, displayUrl,
                     exemptionRequest, headline, id, image (an Image dict,
                     "data" as base64 text), status
    creative_stats   StatsRecord dicts; "id" is the creative's id
    policy_findings  rules of the policy check: {"match": text, "code": n,
                     "field": name?, "detail": text?, "isExemptable": bool?};
                     a creative whose headline or descriptions contain
                     "match" draws an ApiError

updateCreatives names its list "creative", in the singular; addCreativeList
and checkCreativeList name theirs "creatives".
"""

import base64
import binascii
import copy
import re

import render_cache
import shape
from schema import Schema, SimpleType
from service import Service

FAULT_NO_SUCH_CREATIVE = 5

_BASE64_RE = re.compile(r"^[A-Za-z0-9+/]*={0,2}$")


def _base64(text):
    t = "".join(text.split())
    if not _BASE64_RE.match(t):
        return None
    try:
        base64.b64decode(t, validate=True)
    except (binascii.Error, ValueError):
        return None
    return t


SCHEMA = (
    Schema()
    .enum("AdStatus", "Enabled Disabled Paused")
    .enum("ImageType", "image dynamicImage flash")
    .type("Image", """
        data base64Binary?
        height int?
        imageUrl string?
        mimeType string?
        name string
        thumbnailUrl string?
        type ImageType?
        width int?
    """)
    .type("Creative", """
        adGroupId int
        description1 string?
        description2 string?
        destinationUrl string
        disapproved boolean
        displayUrl string
        exemptionRequest string?
        headline string?
        id int
        image Image?
        status AdStatus?
    """)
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
# xsd:base64Binary is used by this service alone.
SCHEMA.types["base64Binary"] = SimpleType("base64Binary", "xsd:base64Binary", _base64, str)

SERVICE = Service("CreativeService", SCHEMA)

_FIELDS = ("adGroupId", "description1", "description2", "destinationUrl", "disapproved",
           "displayUrl", "exemptionRequest", "headline", "id", "image", "status")


def _public(creative):
    return {k: copy.deepcopy(v) for k, v in creative.items() if k in _FIELDS}


def _add(call, new):
    kept = {k: v for k, v in new.items() if k in _FIELDS}
    kept["id"] = call.model.new_id()
    kept.setdefault("status", "Enabled")
    call.account.items("creatives").append(kept)
    return _public(kept)


def _in_ad_groups(call, ad_group_ids, active_only=False):
    wanted = set(ad_group_ids)
    return [_public(c) for c in call.account.items("creatives")
            if c.get("adGroupId") in wanted
            and (not active_only or c.get("status", "Enabled") == "Enabled")]


def _check(call, creatives):
    findings = []
    rules = call.account.items("policy_findings")
    for index, c in enumerate(creatives):
        subject = " ".join(c.get(k) or "" for k in ("headline", "description1", "description2"))
        for rule in rules:
            if rule["match"] in subject:
                finding = {"index": index, "code": rule["code"],
                           "isExemptable": bool(rule.get("isExemptable", False)),
                           "detail": rule.get("detail", "")}
                if rule.get("field"):
                    finding["field"] = rule["field"]
                findings.append(finding)
    return findings


@SERVICE.operation("getAllCreatives", request="adGroupId int",
                   response="getAllCreativesReturn Creative*")
def get_all_creatives(call):
    return {"getAllCreativesReturn": _in_ad_groups(call, [call.params["adGroupId"]])}


@SERVICE.operation("getAllCreativesList", request="adGroupIds int*",
                   response="getAllCreativesListReturn Creative*")
def get_all_creatives_list(call):
    # Ad group by ad group, each part written once until the account changes.
    wanted = call.params.get("adGroupIds", [])
    parts = render_cache.parts(call, "creatives", wanted, "getAllCreativesListReturn", _public)
    if parts is not None:
        return {"getAllCreativesListReturn": parts}
    return {"getAllCreativesListReturn": _in_ad_groups(call, wanted)}


@SERVICE.operation("getActiveCreatives", request="adGroupId int",
                   response="getActiveCreativesReturn Creative*")
def get_active_creatives(call):
    return {"getActiveCreativesReturn": _in_ad_groups(call, [call.params["adGroupId"]], True)}


@SERVICE.operation("getActiveCreativesList", request="adGroupIds int*",
                   response="getActiveCreativesListReturn Creative*")
def get_active_creatives_list(call):
    return {"getActiveCreativesListReturn":
            _in_ad_groups(call, call.params.get("adGroupIds", []), True)}


@SERVICE.operation("getCreative", request="adGroupId int; creativeId int",
                   response="getCreativeReturn Creative?")
def get_creative(call):
    for c in call.account.items("creatives"):
        if c.get("adGroupId") == call.params["adGroupId"] and \
                c.get("id") == call.params["creativeId"]:
            return {"getCreativeReturn": _public(c)}
    raise call.fault(FAULT_NO_SUCH_CREATIVE, "No creative with id %d." % call.params["creativeId"])


@SERVICE.operation("addCreative", request="creative Creative?",
                   response="addCreativeReturn Creative?")
def add_creative(call):
    new = call.params.get("creative")
    return {"addCreativeReturn": _add(call, new)} if new is not None else {}


@SERVICE.operation("addCreativeList", request="creatives Creative*",
                   response="addCreativeListReturn Creative*")
def add_creative_list(call):
    return {"addCreativeListReturn": [_add(call, c) for c in call.params.get("creatives", [])]}


@SERVICE.operation("getCreativeStats", request="""
        adGroupId int
        creativeIds int*
        startDay date
        endDay date
        inPST boolean
    """, response="getCreativeStatsReturn StatsRecord*")
def get_creative_stats(call):
    if call.account.data.get("generated_stats"):
        return {"getCreativeStatsReturn": shape.stats(
            call.account, call.account.items("creative_stats"),
            call.params.get("creativeIds", []))}
    wanted = set(call.params.get("creativeIds", []))
    return {"getCreativeStatsReturn": [copy.deepcopy(r)
                                       for r in call.account.items("creative_stats")
                                       if r.get("id") in wanted]}


@SERVICE.operation("updateCreatives", request="creative Creative*", response="")
def update_creatives(call):
    changed = call.params.get("creative", [])
    targets = []
    for index, c in enumerate(changed):
        target = next((t for t in call.account.items("creatives")
                       if t.get("adGroupId") == c.get("adGroupId") and t.get("id") == c.get("id")),
                      None)
        if target is None:
            raise call.fault(FAULT_NO_SUCH_CREATIVE, "No creative with id %s." % c.get("id"),
                             errors=[{"index": index, "code": FAULT_NO_SUCH_CREATIVE,
                                      "isExemptable": False, "detail": "no such creative"}])
        targets.append(target)
    for target, c in zip(targets, changed):
        for k, v in c.items():
            if k in _FIELDS and k not in ("id", "adGroupId"):
                target[k] = v
    return {}


@SERVICE.operation("checkCreative", request="""
        creative Creative?
        languageTarget LanguageTarget?
        geoTarget GeoTarget?
    """, response="checkCreativeReturn ApiError*")
def check_creative(call):
    creative = call.params.get("creative")
    return {"checkCreativeReturn": _check(call, [creative] if creative is not None else [])}


@SERVICE.operation("checkCreativeList", request="""
        creatives Creative*
        languageTarget LanguageTarget?
        geoTarget GeoTarget?
    """, response="checkCreativeListReturn ApiError*")
def check_creative_list(call):
    return {"checkCreativeListReturn": _check(call, call.params.get("creatives", []))}

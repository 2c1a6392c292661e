"""AdGroupService: the ad groups of a campaign and their statistics.

Account collections (wire field names):
    ad_groups       AdGroup dicts: campaignId, id, maxContentCpc, maxCpc,
                    maxCpm, name, status
    ad_group_stats  StatsRecord dicts; "id" is the ad group's id

Element names differ between operations as the service's schema has them:
"campaignID" in getAllAdGroups, addAdGroup and addAdGroupList but
"campaignId" in getAdGroupStats and in AdGroup; "adgroupIDs" in
getAdGroupList but "adGroupIds" in getAdGroupStats.
"""

import copy

import render_cache
import shape
from schema import Schema
from service import Service

# Fault codes of this stand-in for requests the model refuses.
FAULT_NO_SUCH_AD_GROUP = 5
FAULT_NO_SUCH_CAMPAIGN = 7

SCHEMA = (
    Schema()
    .enum("AdGroupStatus", "Enabled Paused Deleted")
    .type("AdGroup", """
        campaignId int
        id int
        maxContentCpc long?
        maxCpc long?
        maxCpm long?
        name string?
        status AdGroupStatus?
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
)

SERVICE = Service("AdGroupService", SCHEMA)

_AD_GROUP_FIELDS = ("campaignId", "id", "maxContentCpc", "maxCpc", "maxCpm", "name", "status")


def _public(ad_group):
    return {k: copy.deepcopy(v) for k, v in ad_group.items() if k in _AD_GROUP_FIELDS}


def _check_campaign(call, campaign_id):
    # Only accounts that hold campaigns are checked, so a test may seed ad
    # groups alone.
    campaigns = call.account.data.get("campaigns")
    if campaigns is not None and not any(c.get("id") == campaign_id for c in campaigns):
        raise call.fault(FAULT_NO_SUCH_CAMPAIGN, "No campaign with id %d." % campaign_id)


def _add(call, campaign_id, new_data):
    _check_campaign(call, campaign_id)
    added = {k: v for k, v in new_data.items() if k in _AD_GROUP_FIELDS}
    added["campaignId"] = campaign_id
    added["id"] = call.model.new_id()
    added.setdefault("status", "Enabled")
    call.account.items("ad_groups").append(added)
    return _public(added)


def _update(call, changed):
    target = call.account.find("ad_groups", changed.get("id"))
    if target is None:
        raise call.fault(FAULT_NO_SUCH_AD_GROUP, "No ad group with id %s." % changed.get("id"))
    for k, v in changed.items():
        if k in _AD_GROUP_FIELDS and k not in ("id", "campaignId"):
            target[k] = v


@SERVICE.operation("getAdGroupList", request="adgroupIDs int*",
                   response="getAdGroupListReturn AdGroup*")
def get_ad_group_list(call):
    found = [call.account.find("ad_groups", i) for i in call.params.get("adgroupIDs", [])]
    return {"getAdGroupListReturn": [_public(g) for g in found if g is not None]}


@SERVICE.operation("getAllAdGroups", request="campaignID int",
                   response="getAllAdGroupsReturn AdGroup*")
def get_all_ad_groups(call):
    ad_groups = call.account.items("ad_groups")
    found = render_cache.positions(call.account, "ad_groups", "campaignId")
    return {"getAllAdGroupsReturn": [_public(ad_groups[at])
                                     for at in found.get(call.params["campaignID"], ())]}


@SERVICE.operation("getAdGroup", request="adGroupId int",
                   response="getAdGroupReturn AdGroup?")
def get_ad_group(call):
    found = call.account.find("ad_groups", call.params["adGroupId"])
    if found is None:
        raise call.fault(FAULT_NO_SUCH_AD_GROUP,
                         "No ad group with id %d." % call.params["adGroupId"])
    return {"getAdGroupReturn": _public(found)}


@SERVICE.operation("addAdGroup", request="campaignID int; newData AdGroup?",
                   response="addAdGroupReturn AdGroup?")
def add_ad_group(call):
    new_data = call.params.get("newData")
    if new_data is None:
        return {}
    return {"addAdGroupReturn": _add(call, call.params["campaignID"], new_data)}


@SERVICE.operation("addAdGroupList", request="campaignID int; newData AdGroup*",
                   response="addAdGroupListReturn AdGroup*")
def add_ad_group_list(call):
    campaign_id = call.params["campaignID"]
    return {"addAdGroupListReturn": [_add(call, campaign_id, g)
                                     for g in call.params.get("newData", [])]}


@SERVICE.operation("updateAdGroup", request="changedData AdGroup?", response="")
def update_ad_group(call):
    if "changedData" in call.params:
        _update(call, call.params["changedData"])
    return {}


@SERVICE.operation("updateAdGroupList", request="changedData AdGroup*", response="")
def update_ad_group_list(call):
    changed = call.params.get("changedData", [])
    # All or nothing: refuse the batch before changing any of it.
    for c in changed:
        if call.account.find("ad_groups", c.get("id")) is None:
            raise call.fault(FAULT_NO_SUCH_AD_GROUP, "No ad group with id %s." % c.get("id"))
    for c in changed:
        _update(call, c)
    return {}


@SERVICE.operation("getAdGroupStats", request="""
        campaignId int
        adGroupIds int*
        startDay date
        endDay date
        inPST boolean
    """, response="getAdGroupStatsReturn StatsRecord*")
def get_ad_group_stats(call):
    if call.account.data.get("generated_stats"):
        return {"getAdGroupStatsReturn": shape.stats(
            call.account, call.account.items("ad_group_stats"),
            call.params.get("adGroupIds", []))}
    wanted = set(call.params.get("adGroupIds", []))
    rows = [copy.deepcopy(r) for r in call.account.items("ad_group_stats")
            if r.get("id") in wanted]
    return {"getAdGroupStatsReturn": rows}

"""The campaign service, "CampaignService": campaigns with their targeting,
the change history and campaign statistics.

Collections of an account in the seed (wire field names throughout):

    "campaigns":        [Campaign, ...]
    "campaign_stats":   [StatsRecord, ...]   rows by campaign "id"; a campaign
                                             without a row reports zeros
    "campaign_changes": [CampaignChangeInfo, ...], each optionally with
                        "changed_at": "YYYY-MM-DDTHH:MM:SSZ"; a report is
                        returned when it has no "changed_at" or when that is
                        not before the request's "since"
    "optimize_ad_serving": {"<campaign id>": true/false}  (default true)
"""

import copy
import datetime

import shape
from schema import Schema
from service import Service

# Fault codes this stand-in answers with; the client only passes them on.
FAULT_NO_SUCH_CAMPAIGN = 16
FAULT_MISSING_NAME = 21

S = (Schema()
     .enum("CampaignStatus", "Active Pending Ended Paused Deleted Suspended Scratchpad")
     .enum("NetworkType", "ZorvanSearch SearchNetwork ContentNetwork")
     .enum("DayOfWeek", "Monday Tuesday Wednesday Thursday Friday Saturday Sunday")
     .enum("AdScheduleStatus", "Disabled Enabled")
     .enum("CriterionStatus", "Normal InTrial OnHold Disabled Disapproved Deleted")
     .enum("KeywordType", "Broad Exact Phrase")
     .enum("ImageType", "image dynamicImage flash")
     .enum("AdStatus", "Enabled Disabled Paused")
     # This service lists the location codes alphabetically, cities first.
     .type("GeoTarget", "cities string*; countries string*; metros string*; regions string*")
     .type("LanguageTarget", "languages string*")
     .type("NetworkTarget", "networkTypes NetworkType*")
     .type("SchedulingInterval", """
         day DayOfWeek
         startHour int
         startMinute int
         endHour int
         endMinute int
         multiplier double""")
     .type("AdSchedule", "status AdScheduleStatus; intervals SchedulingInterval*")
     # Alphabetical, except that the schedule comes last.
     .type("Campaign", """
         dailyBudget long?
         enableSeparateContentBids boolean?
         endDay date?
         geoTargeting GeoTarget?
         id int
         languageTargeting LanguageTarget?
         name string?
         networkTargeting NetworkTarget?
         startDay date?
         status CampaignStatus?
         schedule AdSchedule?""")
     .type("Criterion", """
         adGroupId int
         criterionType string?
         destinationUrl string?
         exemptionRequest string?
         id long
         language string?
         negative boolean?
         paused boolean?
         status CriterionStatus?""")
     .type("Keyword", "maxCpc long?; minCpc long?; text string?; type KeywordType?",
           base="Criterion")
     .type("Website", "maxCpm long?; url string?", base="Criterion")
     .type("Image", """
         name string
         data string?         # base64 text
         width int?
         height int?
         type ImageType?
         mimeType string?
         imageUrl string?
         thumbnailUrl string?""")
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
         status AdStatus?""")
     .type("AdGroupChangeInfo", """
         adGroupId int
         adGroupChanged boolean
         changedCreatives Creative*
         changedCriteria Criterion*
         deletedCriteria long*""")
     .type("CampaignChangeInfo", """
         campaignId int
         campaignChanged boolean
         changedAdGroups AdGroupChangeInfo*""")
     .type("StatsRecord", """
         averagePosition double
         clicks long
         conversionRate double
         conversions long
         cost long
         id long
         impressions long"""))

SERVICE = Service("CampaignService", S)

_CAMPAIGN_FIELDS = ("dailyBudget", "enableSeparateContentBids", "endDay", "geoTargeting",
                    "id", "languageTargeting", "name", "networkTargeting", "startDay",
                    "status", "schedule")
_STATS_FIELDS = ("averagePosition", "clicks", "conversionRate", "conversions", "cost",
                 "id", "impressions")


def _wire_campaign(c):
    return {k: copy.deepcopy(v) for k, v in c.items() if k in _CAMPAIGN_FIELDS}


def _campaign(call, campaign_id):
    c = call.account.find("campaigns", campaign_id)
    if c is None:
        raise call.fault(FAULT_NO_SUCH_CAMPAIGN,
                         "Campaign %d does not belong to the account." % campaign_id)
    return c


def _add(call, campaign):
    if not campaign.get("name"):
        raise call.fault(FAULT_MISSING_NAME, "A new campaign needs a name.")
    added = _wire_campaign(campaign)
    added["id"] = call.model.new_id()
    added.setdefault("status", "Active")
    added.setdefault("startDay", datetime.datetime.now(datetime.timezone.utc)
                     .strftime("%Y-%m-%d"))
    call.account.items("campaigns").append(added)
    return _wire_campaign(added)


def _update(call, campaign):
    stored = _campaign(call, campaign["id"])
    for k, v in campaign.items():
        if k in _CAMPAIGN_FIELDS and k != "id":
            stored[k] = copy.deepcopy(v)


def _parse_utc(text):
    t = text.strip()
    if t.endswith("Z"):
        t = t[:-1] + "+00:00"
    moment = datetime.datetime.fromisoformat(t)
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    return moment


def _optimize_flags(call):
    return call.account.data.setdefault("optimize_ad_serving", {})


@SERVICE.operation("getCampaign", request="id int", response="getCampaignReturn Campaign?")
def get_campaign(call):
    return {"getCampaignReturn": _wire_campaign(_campaign(call, call.params["id"]))}


@SERVICE.operation("getCampaignList", request="ids int*",
                   response="getCampaignListReturn Campaign*")
def get_campaign_list(call):
    found = [_wire_campaign(_campaign(call, i)) for i in call.params.get("ids", [])]
    return {"getCampaignListReturn": found}


@SERVICE.operation("getAllBrovantCampaigns", request="dummy int",
                   response="getAllBrovantCampaignsReturn Campaign*")
def get_all_campaigns(call):
    return {"getAllBrovantCampaignsReturn":
            [_wire_campaign(c) for c in call.account.items("campaigns")]}


@SERVICE.operation("getAllChangedBrovantCampaigns", request="since dateTime",
                   response="getAllChangedBrovantCampaignsReturn CampaignChangeInfo*")
def get_all_changed_campaigns(call):
    since = _parse_utc(call.params["since"])
    reports = []
    for report in call.account.items("campaign_changes"):
        changed_at = report.get("changed_at")
        if changed_at is not None and _parse_utc(changed_at) < since:
            continue
        reports.append({k: copy.deepcopy(v) for k, v in report.items() if k != "changed_at"})
    # Then what the change log holds since then (changes.py).
    log = getattr(call.model, "change_log", None)
    if log is not None:
        reports.extend(log.reports(call.account, since.timestamp()))
    return {"getAllChangedBrovantCampaignsReturn": reports}


@SERVICE.operation("addCampaign", request="campaign Campaign?",
                   response="addCampaignReturn Campaign?")
def add_campaign(call):
    campaign = call.params.get("campaign")
    if campaign is None:
        return {}
    return {"addCampaignReturn": _add(call, campaign)}


@SERVICE.operation("addCampaignList", request="campaigns Campaign*",
                   response="addCampaignListReturn Campaign*")
def add_campaign_list(call):
    # One answer per request entry, in request order; nothing is added when
    # any entry is refused.
    campaigns = call.params.get("campaigns", [])
    for c in campaigns:
        if not c.get("name"):
            raise call.fault(FAULT_MISSING_NAME, "A new campaign needs a name.")
    return {"addCampaignListReturn": [_add(call, c) for c in campaigns]}


@SERVICE.operation("updateCampaign", request="campaign Campaign?", response="")
def update_campaign(call):
    campaign = call.params.get("campaign")
    if campaign is not None:
        _update(call, campaign)
    return {}


@SERVICE.operation("updateCampaignList", request="campaigns Campaign*", response="")
def update_campaign_list(call):
    campaigns = call.params.get("campaigns", [])
    for c in campaigns:
        _campaign(call, c["id"])
    for c in campaigns:
        _update(call, c)
    return {}


@SERVICE.operation("getOptimizeAdServing", request="campaignId int",
                   response="getOptimizeAdServingReturn boolean")
def get_optimize_ad_serving(call):
    campaign_id = call.params["campaignId"]
    _campaign(call, campaign_id)
    return {"getOptimizeAdServingReturn":
            bool(_optimize_flags(call).get(str(campaign_id), True))}


@SERVICE.operation("setOptimizeAdServing", request="campaignId int; enable boolean",
                   response="")
def set_optimize_ad_serving(call):
    campaign_id = call.params["campaignId"]
    _campaign(call, campaign_id)
    _optimize_flags(call)[str(campaign_id)] = bool(call.params["enable"])
    return {}


@SERVICE.operation("getCampaignStats",
                   request="campaignIds int*; startDay date; endDay date; inPST boolean",
                   response="getCampaignStatsReturn StatsRecord*")
def get_campaign_stats(call):
    if call.account.data.get("generated_stats"):
        ids = call.params.get("campaignIds", [])
        for campaign_id in ids:
            _campaign(call, campaign_id)
        return {"getCampaignStatsReturn": shape.stats(
            call.account, call.account.items("campaign_stats"), ids)}
    rows = {r.get("id"): r for r in call.account.items("campaign_stats")}
    out = []
    for campaign_id in call.params.get("campaignIds", []):
        _campaign(call, campaign_id)
        row = {k: 0 for k in _STATS_FIELDS}
        row["averagePosition"] = 0.0
        row["conversionRate"] = 0.0
        row.update({k: v for k, v in rows.get(campaign_id, {}).items() if k in _STATS_FIELDS})
        row["id"] = campaign_id
        out.append(row)
    return {"getCampaignStatsReturn": out}

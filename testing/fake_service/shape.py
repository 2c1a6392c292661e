"""Accounts seeded by shape (POST /seed_shape), for downloads at scale, and
the statistics such an account reports for every id.

    {"customer_id": 1000, "login": "shape@example.com", "password": "pw",
     "info": {AccountInfo fields},
     "campaigns": 2, "ended_campaigns": 0,      the last ones are Ended
     "ad_groups": 3,                            per campaign
     "keywords": 4, "websites": 0,              per ad group
     "text_ads": 2, "image_ads": 0,             per ad group
     "negatives": 0,                            negative keywords per campaign
     "first_id": 1,                             campaigns, ad groups, creatives
     "criterion_id_base": 2147484648}           criteria and negatives

Campaign, ad group and creative ids count up from first_id and must stay
below 2^31 (the service's 32-bit ids); criterion ids count up from
criterion_id_base, by default above 2^31, so that a client that keeps them
in 32 bits shows it. Items added later keep to these ranges: new
campaigns, ad groups and creatives take the next ids below 2^31, new
criteria the next ids after the seeded criteria. Campaigns target both
search networks, English and the United States. The account replaces the
model's account of the same customer id, or is added beside the others; it
answers
`{"ok": true, "ids": {"campaigns": [first, last], ...}}` with the id range
of each level.

Items are generated in service order: campaign by campaign, each
campaign's ad groups, each ad group's keywords then websites, text ads then
image ads. Names and texts carry the item's position ("kw 3-2-1"), so a
test can tell where a row came from.

Statistics: every id asked for without a seeded row gets one made from the
id itself (stats_row), so each id has its own figures.
"""

import copy

MAX_32 = (1 << 31) - 1
DEFAULT_CRITERION_BASE = (1 << 31) + 1000
_32_BIT_LEVELS = ("campaigns", "ad_groups", "text_ads", "image_ads")
_CRITERION_LEVELS = ("keywords", "websites", "negatives")
_COUNTS = ("campaigns", "ended_campaigns", "ad_groups", "keywords", "websites", "text_ads",
           "image_ads", "negatives")


def _count(request, name):
    value = request.get(name, 0)
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        raise ValueError("%s is a count, not negative" % name)
    return value


def build(request):
    """The account seed for |request| and the id ranges; raises ValueError on a
    malformed request."""
    if not isinstance(request, dict):
        raise ValueError("a shape is an object")
    counts = {name: _count(request, name) for name in _COUNTS}
    if counts["ended_campaigns"] > counts["campaigns"]:
        raise ValueError("more ended campaigns than campaigns")
    next_id = request.get("first_id", 1)
    criterion_id = request.get("criterion_id_base", DEFAULT_CRITERION_BASE)
    if not isinstance(next_id, int) or not isinstance(criterion_id, int) or \
            next_id < 1 or criterion_id < 1:
        raise ValueError("first_id and criterion_id_base are positive integers")
    n_campaigns = counts["campaigns"]
    n_groups = n_campaigns * counts["ad_groups"]
    n_creatives = n_groups * (counts["text_ads"] + counts["image_ads"])
    if next_id + n_campaigns + n_groups + n_creatives - 1 > MAX_32:
        raise ValueError("campaign, ad group and creative ids would pass 2^31 - 1")

    campaigns, ad_groups, creatives, criteria, negatives = [], [], [], [], []
    ranges = {}

    counters = {"ids": next_id, "criteria": criterion_id}

    def take(level, counter="ids"):
        value = counters[counter]
        counters[counter] += 1
        ranges.setdefault(level, [value, value])[1] = value
        return value

    def take_criterion(level):
        return take(level, "criteria")

    for c in range(1, n_campaigns + 1):
        ended = c > n_campaigns - counts["ended_campaigns"]
        cid = take("campaigns")
        campaigns.append({"id": cid, "name": "campaign %d" % c,
                          "status": "Ended" if ended else "Active",
                          "dailyBudget": 10000000, "startDay": "2024-01-01",
                          # Targets as a real campaign has them, so that an
                          # edit of one is sound.
                          "networkTargeting": {"networkTypes": ["ZorvanSearch",
                                                                "SearchNetwork"]},
                          "languageTargeting": {"languages": ["en"]},
                          "geoTargeting": {"countries": ["US"]}})
        if counts["negatives"]:
            negatives.append({"campaignId": cid, "criteria": [
                {"xsi:type": "Keyword", "criterionType": "Keyword", "adGroupId": 0,
                 "id": take_criterion("negatives"), "negative": True, "type": "Broad",
                 "text": "neg %d-%d" % (c, n)}
                for n in range(1, counts["negatives"] + 1)]})
    for c, campaign in enumerate(campaigns, 1):
        for a in range(1, counts["ad_groups"] + 1):
            agid = take("ad_groups")
            ad_groups.append({"campaignId": campaign["id"], "id": agid,
                              "name": "ad group %d-%d" % (c, a), "status": "Enabled",
                              "maxCpc": 500000})
            for k in range(1, counts["keywords"] + 1):
                criteria.append({"xsi:type": "Keyword", "criterionType": "Keyword",
                                 "adGroupId": agid, "id": take_criterion("keywords"),
                                 "status": "Normal", "type": "Broad", "maxCpc": 1000000,
                                 "text": "kw %d-%d-%d" % (c, a, k)})
            for w in range(1, counts["websites"] + 1):
                criteria.append({"xsi:type": "Website", "criterionType": "Website",
                                 "adGroupId": agid, "id": take_criterion("websites"),
                                 "status": "Normal", "maxCpm": 2000000,
                                 "url": "site-%d-%d-%d.example" % (c, a, w)})
            for t in range(1, counts["text_ads"] + 1):
                creatives.append({"adGroupId": agid, "id": take("text_ads"),
                                  "headline": "ad %d-%d-%d" % (c, a, t),
                                  "description1": "first line", "description2": "second line",
                                  "displayUrl": "shop.example",
                                  "destinationUrl": "http://shop.example/%d" % t,
                                  "disapproved": False, "status": "Enabled"})
            for i in range(1, counts["image_ads"] + 1):
                creatives.append({"adGroupId": agid, "id": take("image_ads"),
                                  "displayUrl": "shop.example",
                                  "destinationUrl": "http://shop.example/img%d" % i,
                                  "disapproved": False, "status": "Enabled",
                                  "image": {"name": "image %d-%d-%d" % (c, a, i),
                                            "type": "image", "width": 300, "height": 250,
                                            "mimeType": "image/gif"}})
    seed = {"customer_id": request.get("customer_id", 1000),
            "login": request.get("login", "shape@example.com"),
            "password": request.get("password", "pw"),
            "info": copy.deepcopy(request.get("info", {})),
            "campaigns": campaigns, "ad_groups": ad_groups, "creatives": creatives,
            "criteria": criteria, "campaign_negatives": negatives, "generated_stats": True}
    return seed, ranges


def seed(model, request):
    """Puts the account of |request| into |model| in place of the one with the
    same customer id. Returns the id ranges."""
    account_seed, ranges = build(request)
    from model import Account
    # Built around the generated lists, not from a deep copy of them: a
    # million keywords are copied in seconds, not in no time.
    collections = {k: account_seed.pop(k) for k in
                   ("campaigns", "ad_groups", "creatives", "criteria", "campaign_negatives",
                    "generated_stats")}
    account = Account(account_seed)
    account.data.update(collections)
    with model.lock:
        model.accounts = [a for a in model.accounts if a.customer_id != account.customer_id]
        model.accounts.append(account)
        # Ids handed out later must not meet the seeded ones, and each kind
        # goes on from its own range: campaigns, ad groups and creatives
        # below 2^31, criteria after the seeded criteria.
        def top(levels):
            return max([ranges[l][1] for l in levels if l in ranges] + [0])
        model.reserve_ids(top(_32_BIT_LEVELS), top(_CRITERION_LEVELS))
    return ranges


def stats_row(item_id):
    """Figures of their own for |item_id|, the same on every call."""
    clicks = item_id % 101
    conversions = item_id % 7 if clicks else 0
    return {"averagePosition": 1.0 + (item_id % 50) / 10.0, "clicks": clicks,
            "conversionRate": conversions / clicks if clicks else 0.0,
            "conversions": conversions, "cost": clicks * 10000, "id": item_id,
            "impressions": 1000 + item_id % 997}


def stats(account, stored, ids):
    """Rows for |ids| in request order: the stored row (from |stored|, by
    "id") or, on an account seeded by shape, one made from the id; ids
    without either are left out."""
    rows = {r.get("id"): r for r in stored}
    out = []
    for i in ids:
        if i in rows:
            out.append(copy.deepcopy(rows[i]))
        elif account.data.get("generated_stats"):
            out.append(stats_row(i))
    return out

"""The change log: every change to an account, by the client's own calls or
by "another user" through POST /mutate, stamped by the server clock; the
change history (getAllChangedBrovantCampaigns) is answered from it, after
the reports seeded as "campaign_changes".

An entry: {"at": seconds since 1970, "by": "client" or "another user",
"customer_id": n, "operation": name, "touched": [[kind, ...], ...]} where a
touched thing is ["campaign", id], ["ad_group", id], ["creative", ad group
id, id], ["criterion", ad group id, id] or ["deleted_criterion", ad group
id, id]. A change to a campaign's negatives counts as a change of the
campaign.

POST /mutate: {"customer_id": n (default: the first account), "changes":
[change, ...]}, applied in order under the model's lock, each one entry:
  {"kind": "campaign" | "ad_group" | "creative" | "criterion",
   "op": "update", "id": n, "adGroupId": n (creative, criterion), "set": {...}}
  {"kind": ..., "op": "add", "item": {... wire fields; "id" given or new}}
  {"kind": "criterion", "op": "remove", "adGroupId": n, "id": n}
  {"kind": "negatives", "op": "set", "campaignId": n, "criteria": [...]}
A change that names nothing in the model is refused (400) and nothing of
the request is applied.
"""

import copy

import render_cache

_COLLECTIONS = {"campaign": "campaigns", "ad_group": "ad_groups", "creative": "creatives",
                "criterion": "criteria"}


class ChangeLog:
    def __init__(self, clock):
        self.clock = clock
        self.entries = []

    def reset(self):
        self.entries = []

    def record(self, account, operation, touched, by):
        render_cache.forget(account)
        if not touched:
            return
        self.entries.append({"at": self.clock.now(), "by": by,
                             "customer_id": account.customer_id, "operation": operation,
                             "touched": [list(t) for t in touched]})

    # -- the client's calls -------------------------------------------------

    def after_call(self, call, result):
        """Logs what a successful call changed (nothing for a read)."""
        if render_cache.is_read(call.operation):
            return
        touched = _touched_by_call(call.operation, call.params or {}, result or {})
        self.record(call.account, call.operation, touched, "client")

    # -- the change history -------------------------------------------------

    def reports(self, account, since):
        """CampaignChangeInfo dicts for the changes at or after |since|
        (seconds since 1970), one per campaign in the order first touched."""
        campaigns = {}
        order = []

        def campaign(cid):
            if cid not in campaigns:
                campaigns[cid] = {"campaignId": cid, "campaignChanged": False, "groups": {},
                                  "group_order": []}
                order.append(cid)
            return campaigns[cid]

        def group(agid):
            found = account.find("ad_groups", agid)
            if found is None:
                return None
            report = campaign(found["campaignId"])
            if agid not in report["groups"]:
                report["groups"][agid] = {"adGroupId": agid, "adGroupChanged": False,
                                          "creatives": [], "criteria": [], "deleted": []}
                report["group_order"].append(agid)
            return report["groups"][agid]

        for entry in self.entries:
            if entry["customer_id"] != account.customer_id or entry["at"] < since:
                continue
            for t in entry["touched"]:
                kind = t[0]
                if kind == "campaign":
                    campaign(t[1])["campaignChanged"] = True
                elif kind == "ad_group":
                    g = group(t[1])
                    if g is not None:
                        g["adGroupChanged"] = True
                else:
                    g = group(t[1])
                    if g is None:
                        continue
                    bucket = {"creative": "creatives", "criterion": "criteria",
                              "deleted_criterion": "deleted"}[kind]
                    if t[2] not in g[bucket]:
                        g[bucket].append(t[2])
        return [_write_report(account, campaigns[cid]) for cid in order]

    # -- another user -------------------------------------------------------

    def mutate(self, model, body):
        if not isinstance(body, dict) or not isinstance(body.get("changes"), list):
            raise ValueError("mutate takes {\"customer_id\": n, \"changes\": [...]}")
        with model.lock:
            cid = body.get("customer_id")
            account = model.by_customer_id(cid) if cid is not None else \
                (model.accounts[0] if model.accounts else None)
            if account is None:
                raise ValueError("no account %s" % cid)
            # Changed on copies of the lists, whose changed items are new
            # dicts: a refused request leaves the account as it was, and a
            # large account is not copied whole.
            work = {k: list(v) if isinstance(v, list) else v for k, v in account.data.items()}
            found = {}
            planned = [_apply(work, model, change, found) for change in body["changes"]]
            for positions in found.values():
                positions.close()
            account.data = work
            for operation, touched in planned:
                self.record(account, operation, touched, "another user")
        return len(planned)


def _touched_by_call(operation, params, result):
    def each(value):
        if value is None:
            return []
        return value if isinstance(value, list) else [value]

    if operation in ("addCampaign", "addCampaignList"):
        return [("campaign", c["id"]) for c in each(result.get(operation + "Return"))]
    if operation in ("updateCampaign", "updateCampaignList"):
        key = "campaign" if operation == "updateCampaign" else "campaigns"
        return [("campaign", c["id"]) for c in each(params.get(key))]
    if operation in ("setOptimizeAdServing", "setCampaignNegativeCriteria"):
        return [("campaign", params["campaignId"])]
    if operation in ("addAdGroup", "addAdGroupList"):
        return [("ad_group", g["id"]) for g in each(result.get(operation + "Return"))]
    if operation in ("updateAdGroup", "updateAdGroupList"):
        return [("ad_group", g["id"]) for g in each(params.get("changedData"))]
    if operation in ("addCreative", "addCreativeList"):
        return [("creative", c["adGroupId"], c["id"])
                for c in each(result.get(operation + "Return"))]
    if operation == "updateCreatives":
        return [("creative", c["adGroupId"], c["id"]) for c in each(params.get("creative"))]
    if operation == "addCriteria":
        return [("criterion", c["adGroupId"], c["id"])
                for c in each(result.get("addCriteriaReturn"))]
    if operation == "updateCriteria":
        return [("criterion", c["adGroupId"], c["id"]) for c in each(params.get("Criteria"))]
    if operation == "removeCriteria":
        return [("deleted_criterion", params["adGroupId"], i)
                for i in each(params.get("criterionIds"))]
    return []


class _Positions:
    """Where the items of one collection that a request changes lie, by id,
    so that each change finds its item without a scan of the collection (a
    request of thousands of changes over a million criteria scanned it once
    for each). Finds what that scan found: the first item of the id (of the
    ad group, when one is named). An item removed leaves a hole, so no
    other item moves, until close() drops the holes at the request's end.
    An id that is no dictionary key turns it into the scan it replaces."""

    _HOLE = object()

    def __init__(self, items):
        self.items = items
        self.by_id = None  # id -> positions in order; False: scan instead
        self.holes = False

    def _index(self):
        if self.by_id is None:
            by_id = {}
            try:
                for at, item in enumerate(self.items):
                    by_id.setdefault(item.get("id"), []).append(at)
                self.by_id = by_id
            except TypeError:
                self.by_id = False
        return self.by_id

    def find(self, item_id, ad_group_id=None):
        """The position of the first item of |item_id| (and of
        |ad_group_id|, unless None), or None."""
        by_id = self._index()
        if by_id is not False:
            try:
                candidates = by_id.get(item_id, ())
            except TypeError:
                candidates = None
            if candidates is not None:
                for at in candidates:
                    if ad_group_id is None or self.items[at].get("adGroupId") == ad_group_id:
                        return at
                return None
        for at, item in enumerate(self.items):
            if item is not self._HOLE and item.get("id") == item_id and \
                    (ad_group_id is None or item.get("adGroupId") == ad_group_id):
                return at
        return None

    def add(self, item):
        self.items.append(item)
        by_id = self._index()
        if by_id is False:
            return
        try:
            by_id.setdefault(item.get("id"), []).append(len(self.items) - 1)
        except TypeError:
            self.by_id = False

    def replace(self, at, item):
        self.items[at] = item

    def remove(self, at):
        item = self.items[at]
        by_id = self._index()
        if by_id is False:
            del self.items[at]
            return
        by_id[item.get("id")].remove(at)
        self.items[at] = self._HOLE
        self.holes = True

    def close(self):
        if self.holes:
            self.items[:] = [item for item in self.items if item is not self._HOLE]
            self.holes = False
        self.by_id = None


def _positions(data, found, collection):
    """The positions of |collection|, made on first use; None when the
    account has no such collection (a look-up must not add one)."""
    if collection not in found:
        if collection not in data:
            return None
        found[collection] = _Positions(data[collection])
    return found[collection]


def _apply(data, model, change, found):
    """Applies one change to an account's collections; returns (operation
    name for the log, touched things). Raises ValueError when it names
    nothing. |found| keeps the positions of the collections changed so far
    (see _Positions)."""
    if not isinstance(change, dict):
        raise ValueError("a change is an object")
    kind, op = change.get("kind"), change.get("op")
    if kind == "negatives" and op == "set":
        cid = change.get("campaignId")
        campaigns = _positions(data, found, "campaigns")
        if campaigns is None or campaigns.find(cid) is None:
            raise ValueError("no campaign %s" % cid)
        entries = data.setdefault("campaign_negatives", [])
        entries[:] = [e for e in entries if e.get("campaignId") != cid]
        entries.append({"campaignId": cid, "criteria": copy.deepcopy(change.get("criteria", []))})
        return "mutate negatives", [("campaign", cid)]
    if kind not in _COLLECTIONS or op not in ("update", "add", "remove"):
        raise ValueError("unknown change %s %s" % (kind, op))
    data.setdefault(_COLLECTIONS[kind], [])
    items = _positions(data, found, _COLLECTIONS[kind])
    nested = kind in ("creative", "criterion")
    if op == "add":
        item = copy.deepcopy(change.get("item"))
        if not isinstance(item, dict):
            raise ValueError("add takes an item")
        item.setdefault("id", model.new_id("criteria" if kind == "criterion" else None))
        items.add(item)
        target = item
    else:
        at = items.find(change.get("id"), change.get("adGroupId") if nested else None)
        if at is None:
            raise ValueError("no %s %s" % (kind, change.get("id")))
        target = items.items[at]
        if op == "remove":
            if kind != "criterion":
                raise ValueError("only criteria are removed")
            items.remove(at)
            data.setdefault("deleted_criteria", []).append(
                {"adGroupId": target["adGroupId"], "id": target["id"]})
            return "mutate remove", [("deleted_criterion", target["adGroupId"], target["id"])]
        changed = copy.deepcopy(target)
        for k, v in (change.get("set") or {}).items():
            if k not in ("id", "adGroupId"):
                changed[k] = copy.deepcopy(v)
        items.replace(at, changed)
        target = changed
    if nested:
        return "mutate " + op, [(kind, target.get("adGroupId"), target["id"])]
    return "mutate " + op, [(kind, target["id"])]


def _write_report(account, report):
    from services import campaign as campaign_module
    from services import creative as creative_module
    from services import criterion as criterion_module
    groups = []
    for agid in report["group_order"]:
        g = report["groups"][agid]
        info = {"adGroupId": agid, "adGroupChanged": g["adGroupChanged"]}
        creatives = [c for c in (render_cache.find(account, "creatives", i, agid)
                                 for i in g["creatives"]) if c is not None]
        criteria = [c for c in (render_cache.find(account, "criteria", i, agid)
                                for i in g["criteria"]) if c is not None]
        if creatives:
            # The campaign service's creative record, which lacks some of
            # the creative service's fields.
            fields = {f.name for f in campaign_module.S.lookup("Creative").fields}
            info["changedCreatives"] = [
                {k: v for k, v in creative_module._public(c).items() if k in fields}
                for c in creatives]
        if criteria:
            info["changedCriteria"] = [criterion_module._public(c) for c in criteria]
        if g["deleted"]:
            info["deletedCriteria"] = list(g["deleted"])
        groups.append(info)
    out = {"campaignId": report["campaignId"], "campaignChanged": report["campaignChanged"]}
    if groups:
        out["changedAdGroups"] = groups
    return out


"""Each ad group's part of a list answer (its criteria, its creatives),
written once and kept until the account changes.

A download asks for every ad group of a large account in batches; writing
each criterion's XML anew for every request made the stand-in, not the
client, the slow side. A cached part is a schema.Prerendered (encoded
bytes) that goes into the answer as one piece of its own, never copied.

It also keeps where a collection's items of each value of a field lie
(a campaign's ad groups), for answers that would otherwise scan the whole
collection on every call.

Any call that is not a read (its operation's name starts with neither "get"
nor "check"), every change through the control port (/seed, /seed_shape,
/mutate, /reset) and every change-log entry drop the account's parts and
positions, so neither is ever older than the model. The model's lock
guards the cache.
"""

import schema as schema_mod

_parts = {}      # (customer id, kind, ad group id) -> Prerendered
_indexes = {}    # (customer id, collection) -> {ad group id: (first, end)};
                 # (customer id, collection, field) -> {value: [positions]}
_stats = {"rendered": 0, "reused": 0}


def is_read(operation):
    return operation.startswith("get") or operation.startswith("check")


def forget(account=None):
    """Drops the parts (and ad-group indexes) of one account, or of all."""
    if account is None:
        _parts.clear()
        _indexes.clear()
        return
    cid = account.customer_id
    for key in [k for k in _parts if k[0] == cid]:
        del _parts[key]
    for key in [k for k in _indexes if k[0] == cid]:
        del _indexes[key]


def _index(account, collection):
    """{ad group id: (position of its first item, position after its last)},
    or None when some ad group's items are not side by side in the
    collection (then no answer can be put together from parts in the
    collection's order). Positions, not lists of items: the collector need
    not walk a second list of a million items on each full collection."""
    key = (account.customer_id, collection)
    if key in _indexes:
        return _indexes[key]
    items = account.items(collection)
    index = {}
    first = 0
    # Each run of items of one ad group, recorded where it ends.
    for end in range(1, len(items) + 1):
        group = items[first].get("adGroupId")
        if end < len(items) and items[end].get("adGroupId") == group:
            continue
        if group in index:
            index = None
            break
        index[group] = (first, end)
        first = end
    _indexes[key] = index
    return index


def positions(account, collection, field):
    """{value of |field|: [positions of the items of |collection| that hold
    it, in the collection's order]}, kept until the account changes. A
    download lists a campaign's ad groups once per campaign: scanning every
    ad group of the account each time held the model's lock for most of
    the download's first seconds."""
    key = (account.customer_id, collection, field)
    index = _indexes.get(key)
    if index is None:
        index = {}
        for at, item in enumerate(account.items(collection)):
            index.setdefault(item.get(field), []).append(at)
        _indexes[key] = index
    return index


def find(account, collection, item_id, ad_group_id=None):
    """The first item of |collection| whose "id" is |item_id| (and whose
    "adGroupId" is |ad_group_id|, unless that is None), as a scan of the
    collection in its order finds it, from the positions of its ids kept
    until the account changes; None when there is none. Calls that update
    or read criteria by id looked each one up by a scan of every criterion
    of the account, under the model's lock."""
    items = account.items(collection)
    key = (account.customer_id, collection, "id")
    for _ in range(2):
        try:
            candidates = positions(account, collection, "id").get(item_id, ())
        except TypeError:  # an id that is no dictionary key: only a scan compares it
            return _scan(items, item_id, ad_group_id)
        if all(at < len(items) and items[at].get("id") == item_id for at in candidates):
            break
        # Moved by a change that did not drop the positions: read them again.
        _indexes.pop(key, None)
    for at in candidates:
        item = items[at]
        if ad_group_id is None or item.get("adGroupId") == ad_group_id:
            return item
    return None


def _scan(items, item_id, ad_group_id):
    for item in items:
        if item.get("id") == item_id and (ad_group_id is None or
                                          item.get("adGroupId") == ad_group_id):
            return item
    return None


def parts(call, collection, ad_group_ids, field, public):
    """The answer's values for |field| (a repeated field of the operation's
    response): one Prerendered part per ad group of |ad_group_ids| that has
    items, in the collection's order, each holding the public form of the
    ad group's items of |collection|. None when the
    collection does not keep each ad group's items together: the caller
    then writes the answer item by item."""
    op = call.service.operations[call.operation]
    typ = next(f.type for f in op.response_fields if f.name == field)
    index = _index(call.account, collection)
    if index is None:
        return None
    wanted = sorted({i for i in ad_group_ids if i in index}, key=lambda i: index[i][0])
    out = []
    for ad_group_id in wanted:
        key = (call.account.customer_id, call.operation, ad_group_id)
        part = _parts.get(key)
        if part is None:
            written = []
            first, end = index[ad_group_id]
            for item in call.account.items(collection)[first:end]:
                schema_mod.write_value(written, "ns1:" + field, typ, public(item),
                                       "%sResponse.%s" % (call.operation, field))
            part = schema_mod.Prerendered("".join(written).encode("utf-8"))
            _parts[key] = part
            _stats["rendered"] += 1
        else:
            _stats["reused"] += 1
        out.append(part)
    return out


def stats():
    return dict(_stats, parts=len(_parts))

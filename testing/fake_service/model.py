"""The seedable in-memory account model that the handlers read and update.

Seed (JSON):

    {
      "developer_token": "...",        optional; when given, every request must carry it
      "application_token": "...",      optional; likewise
      "tickets": {"TICKET": "login@example.com"},   login tickets the service accepts
      "next_id": 5000,                 first id that new_id() hands out (default 100000)
      "next_criterion_id": 2147484648, optional: first id of new criteria, which
                                       then count on their own; without it they
                                       share next_id with the other kinds
      "accounts": [
        {"customer_id": 1000, "login": "agency@example.com", "password": "pw",
         "clients": [1001, "shop@example.com"],   the accounts this login manages,
                                       by customer id or by login
         "info": {AccountInfo fields without customerId},
         "credit_card": {CreditCard fields},
         "campaigns": [...], "ad_groups": [...], ...   any other key: a collection
        }
      ]
    }

An account's other keys are kept as they are (deep copies) in Account.data;
each service module decides what its collections hold, in wire field names.
Every access goes through Model.lock (the server holds it around a handler).
"""

import copy
import threading

# The fault codes with which this stand-in refuses a caller. The service's
# own codes for these cases are not known to the client; 65 is the one the
# client acts on (its login ticket expired).
FAULT_TICKET_EXPIRED = 65
FAULT_AUTHENTICATION = 9
FAULT_ACCESS_DENIED = 17
FAULT_BAD_TOKEN = 4


class Account:
    FIXED = ("customer_id", "login", "password", "clients", "info", "credit_card")

    def __init__(self, seed):
        self.customer_id = int(seed["customer_id"])
        self.login = seed.get("login", "")
        self.password = seed.get("password", "")
        # Logins are resolved to customer ids once every account is known.
        self.clients = [c if isinstance(c, str) else int(c) for c in seed.get("clients", [])]
        self.info = copy.deepcopy(seed.get("info", {}))
        self.credit_card = copy.deepcopy(seed.get("credit_card"))
        self.data = {k: copy.deepcopy(v) for k, v in seed.items() if k not in self.FIXED}

    def items(self, kind):
        """The list of a collection, created empty on first use."""
        return self.data.setdefault(kind, [])

    def find(self, kind, item_id, id_field="id"):
        for item in self.items(kind):
            if item.get(id_field) == item_id:
                return item
        return None

    def dump(self):
        d = {"customer_id": self.customer_id, "login": self.login,
             "password": self.password, "clients": list(self.clients),
             "info": copy.deepcopy(self.info)}
        if self.credit_card is not None:
            d["credit_card"] = copy.deepcopy(self.credit_card)
        d.update(copy.deepcopy(self.data))
        return d


class Model:
    def __init__(self):
        self.lock = threading.RLock()
        self.load({})

    def load(self, seed):
        """Replaces the whole model with a seed; raises ValueError (with the
        reason) on a malformed one and then leaves the model as it was."""
        try:
            accounts = [Account(a) for a in seed.get("accounts", [])]
            tickets = {str(k): str(v) for k, v in seed.get("tickets", {}).items()}
            next_id = int(seed.get("next_id", 100000))
            next_criterion_id = seed.get("next_criterion_id")
            if next_criterion_id is not None:
                next_criterion_id = int(next_criterion_id)
        except (KeyError, TypeError, ValueError, AttributeError) as e:
            raise ValueError("bad seed: %s" % e) from None
        ids = [a.customer_id for a in accounts]
        if len(set(ids)) != len(ids):
            raise ValueError("bad seed: duplicate customer_id")
        by_login = {a.login: a.customer_id for a in accounts if a.login}
        for a in accounts:
            for i, c in enumerate(a.clients):
                if isinstance(c, str):
                    if c not in by_login:
                        raise ValueError("bad seed: no account has the client login %r" % c)
                    a.clients[i] = by_login[c]
        with self.lock:
            self.accounts = accounts
            self.tickets = tickets
            self.developer_token = seed.get("developer_token")
            self.application_token = seed.get("application_token")
            self._next_id = next_id
            self._next_criterion_id = next_criterion_id

    def dump(self):
        with self.lock:
            d = {"accounts": [a.dump() for a in self.accounts],
                 "tickets": dict(self.tickets), "next_id": self._next_id}
            if self._next_criterion_id is not None:
                d["next_criterion_id"] = self._next_criterion_id
            return d

    def new_id(self, kind=None):
        """A fresh id for an item of |kind|: criteria ("criteria") count on
        their own counter once one is set (64-bit ids); everything else, the
        32-bit kinds, on next_id."""
        with self.lock:
            if kind == "criteria" and self._next_criterion_id is not None:
                v = self._next_criterion_id
                self._next_criterion_id += 1
                return v
            v = self._next_id
            self._next_id += 1
            return v

    def reserve_ids(self, top_32, top_criteria):
        """Keeps ids handed out later clear of seeded ones: the 32-bit kinds'
        counter above |top_32|, the criteria's above |top_criteria| (its own
        counter from then on)."""
        with self.lock:
            if self._next_id <= top_32:
                self._next_id = top_32 + 1
            start = self._next_criterion_id
            if start is None:
                start = self._next_id
            self._next_criterion_id = max(start, top_criteria + 1)

    def by_login(self, login):
        for a in self.accounts:
            if a.login and a.login == login:
                return a
        return None

    def by_customer_id(self, customer_id):
        for a in self.accounts:
            if a.customer_id == customer_id:
                return a
        return None

    def add_account(self, seed):
        a = Account(seed)
        if self.by_customer_id(a.customer_id) is not None:
            raise ValueError("customer id %d exists" % a.customer_id)
        self.accounts.append(a)
        return a

    def authorize(self, header):
        """Finds who calls and for which account, from the request header.
        Returns (login account, acting account); raises ServiceFault when
        the caller is not known or may not act on the account it names."""
        from service import ServiceFault
        if self.developer_token is not None and header.get("developerToken") != self.developer_token:
            raise ServiceFault(FAULT_BAD_TOKEN, "The developer token is not valid.")
        if self.application_token is not None and \
                header.get("applicationToken") != self.application_token:
            raise ServiceFault(FAULT_BAD_TOKEN, "The application token is not valid.")
        ticket = header.get("loginTicket")
        if ticket is not None:
            user = self.tickets.get(ticket)
            login = self.by_login(user) if user is not None else None
            if login is None:
                raise ServiceFault(FAULT_TICKET_EXPIRED, "The login ticket has expired.")
        else:
            login = self.by_login(header.get("email", ""))
            if login is None or login.password != header.get("password", ""):
                raise ServiceFault(FAULT_AUTHENTICATION, "The user could not be authenticated.")
        target = login
        cid = header.get("clientCustomerId", "")
        email = header.get("clientEmail", "")
        if cid:
            try:
                target = self.by_customer_id(int(cid))
            except ValueError:
                target = None
        elif email:
            target = self.by_login(email)
        if target is None or (target is not login and target.customer_id not in login.clients):
            raise ServiceFault(FAULT_ACCESS_DENIED,
                               "The login may not act on the client account.")
        return login, target

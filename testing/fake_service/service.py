"""The plugin form of a service module.

A module under services/ builds one Service and names it SERVICE:

    from service import Service
    from schema import Schema

    S = Schema().type("Thing", "id long; name string?")
    SERVICE = Service("ThingService", S)

    @SERVICE.operation("getThing", request="id long", response="getThingReturn Thing?")
    def get_thing(call):
        return {"getThingReturn": call.account.find("things", call.params["id"])}

The handler gets a Call and returns the response element's children as a
dict (field name to value), or raises call.fault(...).
"""

from schema import parse_fields


class ServiceFault(Exception):
    """Answers the call with the service's fault, its ApiException detail
    carrying code, message and errors."""

    def __init__(self, code, message="", errors=None, trigger=None, internal=False):
        super().__init__("fault %d: %s" % (code, message))
        self.code = code
        self.message = message
        self.errors = errors or []
        self.trigger = trigger
        self.internal = internal


class Operation:
    def __init__(self, service, name, request, response, handler, auth, soap_action):
        self.service = service
        self.name = name
        self.request_fields = parse_fields(request)
        self.response_fields = parse_fields(response)
        self.handler = handler
        self.auth = auth
        self.soap_action = soap_action


class Service:
    def __init__(self, name, schema):
        self.name = name
        self.schema = schema
        self.operations = {}

    def operation(self, name, request="", response="", auth=True, soap_action=""):
        """Declares an operation: its request and response children (field
        lines as in schema.py), whether the caller must be authenticated,
        and the SOAPAction the client must send (empty)."""
        def register(handler):
            if name in self.operations:
                raise ValueError("operation %s declared twice" % name)
            self.operations[name] = Operation(self, name, request, response, handler,
                                              auth, soap_action)
            return handler
        return register

    def finish(self):
        """Resolves every type reference; a bad declaration fails here, at
        start-up, not in the middle of a test."""
        self.schema.resolve()
        for op in self.operations.values():
            self.schema.resolve_fields(op.request_fields)
            self.schema.resolve_fields(op.response_fields)


class Call:
    """What a handler sees of one request."""

    def __init__(self, service, operation, params, header, model, login, account):
        self.service = service
        self.operation = operation
        self.params = params      # the request's children, parsed (dict)
        self.header = header      # the SOAP header's children, parsed (dict)
        self.model = model        # the whole account model
        self.login = login        # the Account whose login authenticated
        self.account = account    # the Account the call acts on

    @staticmethod
    def fault(code, message="", errors=None, trigger=None, internal=False):
        """Returns a ServiceFault to raise: `raise call.fault(42, "...")`.
        errors: list of dicts with the ApiError fields (index, field,
        textIndex, textLength, trigger, code, isExemptable, detail)."""
        return ServiceFault(code, message, errors, trigger, internal)

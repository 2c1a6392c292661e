"""Schemas of the service's messages, compact to declare.

A complex type is a sequence of fields, one per line (or separated by ';'):

    name type        required, exactly once
    name type?       optional, at most once
    name type*       repeated, any number
    name type+       repeated, at least once

Types are the simple types below, an enumeration or another complex type of
the same schema (forward references are fine). Every field element is
qualified with the service's namespace. A complex type may derive from
another (base=...): its fields follow the base's, and an element of the base
type carries xsi:type to say that it holds the derived type.

The validator checks a request element against a type and answers the first
violation as a sentence naming the element's path; the writer turns a Python
value (dict, list, str, int, bool, float) into the elements of a type.
"""

import math
import re

from xmltree import escape

XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"

_INT_RE = re.compile(r"^[+-]?[0-9]+$")
_DOUBLE_RE = re.compile(r"^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$")
_DATE_RE = re.compile(r"^-?[0-9]{4,}-[0-9]{2}-[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})?$")
_DATETIME_RE = re.compile(
    r"^-?[0-9]{4,}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?"
    r"(Z|[+-][0-9]{2}:[0-9]{2})?$")


class Invalid(Exception):
    """A request violates its schema; the message says where and how."""


def _integer(bits):
    low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1

    def check(text):
        t = text.strip()
        if not _INT_RE.match(t):
            return None
        v = int(t)
        if v < low or v > high:
            return None
        return v
    return check


def _boolean(text):
    t = text.strip()
    if t in ("true", "1"):
        return True
    if t in ("false", "0"):
        return False
    return None


def _double(text):
    t = text.strip()
    if t in ("INF", "+INF"):
        return math.inf
    if t == "-INF":
        return -math.inf
    if t == "NaN":
        return "NaN"
    if not _DOUBLE_RE.match(t):
        return None
    return float(t)


def _matching(regex):
    def check(text):
        t = text.strip()
        return t if regex.match(t) else None
    return check


class SimpleType:
    def __init__(self, name, xsd_name, parse, write):
        self.name = name
        self.xsd_name = xsd_name
        self.parse = parse   # text -> value, or None when invalid
        self.write = write   # value -> text

    is_complex = False


def _write_double(v):
    if isinstance(v, str):
        return v
    if math.isinf(v):
        return "INF" if v > 0 else "-INF"
    if math.isnan(v):
        return "NaN"
    return repr(float(v))


def _write_bool(v):
    if isinstance(v, str):
        return v
    return "true" if v else "false"


BUILTINS = {
    "string": SimpleType("string", "xsd:string", lambda t: t, str),
    "int": SimpleType("int", "xsd:int", _integer(32), str),
    "long": SimpleType("long", "xsd:long", _integer(64), str),
    "byte": SimpleType("byte", "xsd:byte", _integer(8), str),
    "boolean": SimpleType("boolean", "xsd:boolean", _boolean, _write_bool),
    "double": SimpleType("double", "xsd:double", _double, _write_double),
    "date": SimpleType("date", "xsd:date", _matching(_DATE_RE), str),
    "dateTime": SimpleType("dateTime", "xsd:dateTime", _matching(_DATETIME_RE), str),
}


class EnumType:
    is_complex = False

    def __init__(self, name, literals):
        self.name = name
        self.xsd_name = "ns1:" + name
        self.literals = list(literals)

    def parse(self, text):
        t = text.strip()
        return t if t in self.literals else None

    def write(self, v):
        # A number is written as it stands: tests use it to send a value
        # that the enumeration's table lacks.
        return str(v)


class Field:
    __slots__ = ("name", "type_name", "min", "max", "type")

    def __init__(self, name, type_name, occurs):
        self.name = name
        self.type_name = type_name
        self.min, self.max = {"": (1, 1), "?": (0, 1), "*": (0, None), "+": (1, None)}[occurs]
        self.type = None

    @property
    def repeated(self):
        return self.max is None

    def describe(self):
        return {(1, 1): "required", (0, 1): "optional",
                (0, None): "repeated", (1, None): "repeated, at least once"}[(self.min, self.max)]


_FIELD_RE = re.compile(r"^([A-Za-z_][\w.-]*)\s+([A-Za-z_][\w.-]*)([?*+]?)$")


def parse_fields(declaration):
    """Turns the field lines of a type or message into Fields."""
    fields = []
    if not declaration:
        return fields
    for raw in re.split(r"[\n;]", declaration):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        m = _FIELD_RE.match(line)
        if not m:
            raise ValueError("bad field declaration: %r" % line)
        fields.append(Field(m.group(1), m.group(2), m.group(3)))
    names = [f.name for f in fields]
    if len(set(names)) != len(names):
        raise ValueError("duplicate field in %r" % declaration)
    return fields


class ComplexType:
    is_complex = True

    def __init__(self, schema, name, fields, base=None, abstract=False):
        self.schema = schema
        self.name = name
        self.xsd_name = "ns1:" + name
        self.own_fields = fields
        self.base_name = base
        self.base = None
        self.abstract = abstract
        self.derived = []   # direct and indirect subtypes

    @property
    def fields(self):
        if self.base is None:
            return self.own_fields
        return self.base.fields + self.own_fields

    def is_a(self, other):
        t = self
        while t is not None:
            if t is other:
                return True
            t = t.base
        return False


class Schema:
    """The named types of one service."""

    def __init__(self):
        self.types = {}
        self._resolved = False

    def enum(self, name, literals):
        if isinstance(literals, str):
            literals = literals.split()
        self._add(EnumType(name, literals))
        return self

    def type(self, name, fields="", base=None, abstract=False):
        self._add(ComplexType(self, name, parse_fields(fields), base, abstract))
        return self

    def include(self, other, *names):
        """Copies named types (all when none named) of another schema, so
        that services sharing types need declare them once."""
        for n in names or list(other.types):
            t = other.types[n]
            if isinstance(t, EnumType):
                self.enum(n, t.literals)
            else:
                self._add(ComplexType(self, n, list(t.own_fields), t.base_name, t.abstract))
        return self

    def _add(self, t):
        if t.name in self.types or t.name in BUILTINS:
            raise ValueError("type %s declared twice" % t.name)
        self.types[t.name] = t
        self._resolved = False

    def lookup(self, name):
        if name in BUILTINS:
            return BUILTINS[name]
        if name in self.types:
            return self.types[name]
        raise ValueError("unknown type %s" % name)

    def resolve(self):
        if self._resolved:
            return
        for t in self.types.values():
            if isinstance(t, ComplexType):
                t.base = self.lookup(t.base_name) if t.base_name else None
                t.derived = []
        for t in self.types.values():
            if isinstance(t, ComplexType):
                b = t.base
                while b is not None:
                    b.derived.append(t)
                    b = b.base
                for f in t.own_fields:
                    f.type = self.lookup(f.type_name)
        self._resolved = True

    def resolve_fields(self, fields):
        self.resolve()
        for f in fields:
            f.type = self.lookup(f.type_name)
        return fields


# ---------------------------------------------------------------------------
# Validation of a request element.

def _show(ns, local, api_ns):
    if ns == api_ns:
        return "ns1:" + local
    if ns is None:
        return local + " (no namespace)"
    return "{%s}%s" % (ns, local)


def validate_children(node, fields, api_ns, path, schema):
    """Checks node's children against a sequence of fields and returns the
    parsed value: a dict of field name to value (a list for repeated
    fields). Raises Invalid at the first violation."""
    if node.text.strip():
        raise Invalid("%s holds text %r where only elements may stand"
                      % (path, node.text.strip()[:40]))
    by_local = {f.name: i for i, f in enumerate(fields)}
    counts = [0] * len(fields)
    current = 0
    last_seen = None
    result = {}

    def missing_before(upto, before_name, later):
        for k in range(current, upto):
            if counts[k] < fields[k].min:
                if before_name and any(c.local == fields[k].name and c.ns == api_ns
                                       for c in later):
                    raise Invalid("%s/ns1:%s is out of order: it must come before ns1:%s"
                                  % (path, fields[k].name, before_name))
                where = (" (it must come before ns1:%s)" % before_name) if before_name else ""
                raise Invalid("%s lacks the required element ns1:%s%s"
                              % (path, fields[k].name, where))

    for position, child in enumerate(node.children):
        k = by_local.get(child.local)
        if k is None or child.ns != api_ns:
            if k is not None:
                raise Invalid("%s/%s has namespace %s; expected %s"
                              % (path, child.qname, repr(child.ns), repr(api_ns)))
            allowed = [("ns1:" + f.name) for f in fields[current:]]
            raise Invalid("%s holds an unexpected element %s; expected %s"
                          % (path, _show(child.ns, child.local, api_ns),
                             ", ".join(allowed) if allowed else "no further element"))
        if k < current:
            raise Invalid("%s/%s is out of order: it must come before ns1:%s"
                          % (path, child.qname, last_seen))
        if k > current:
            missing_before(k, fields[k].name, node.children[position + 1:])
            current = k
        f = fields[k]
        counts[k] += 1
        if f.max is not None and counts[k] > f.max:
            raise Invalid("%s holds ns1:%s more than once" % (path, f.name))
        last_seen = f.name
        index = ("[%d]" % counts[k]) if f.repeated else ""
        value = validate_value(child, f.type, api_ns, "%s/%s%s" % (path, child.qname, index), schema)
        if f.repeated:
            result.setdefault(f.name, []).append(value)
        else:
            result[f.name] = value
    missing_before(len(fields), None, ())
    return result


def validate_value(node, typ, api_ns, path, schema):
    if node.attr(XSI_NS, "nil") is not None:
        raise Invalid("%s carries xsi:nil; an absent value must be left out" % path)
    xsi_type = node.attr(XSI_NS, "type")
    if not typ.is_complex:
        if node.children:
            raise Invalid("%s holds element %s; it must hold only a %s value"
                          % (path, node.children[0].qname, typ.xsd_name))
        if xsi_type is not None:
            resolved = node.resolve_qname_value(xsi_type)
            if not _simple_type_matches(resolved, typ, api_ns):
                raise Invalid("%s carries xsi:type %r; expected %s"
                              % (path, xsi_type, typ.xsd_name))
        v = typ.parse(node.text)
        if v is None:
            raise Invalid("%s: %r is not a valid %s" % (path, node.text, typ.xsd_name))
        return v
    actual = typ
    if xsi_type is not None:
        resolved = node.resolve_qname_value(xsi_type)
        if resolved is None or resolved[0] != api_ns or resolved[1] not in schema.types \
                or not schema.types[resolved[1]].is_complex \
                or not schema.types[resolved[1]].is_a(typ):
            raise Invalid("%s carries xsi:type %r, which is not %s or a type derived from it"
                          % (path, xsi_type, typ.xsd_name))
        actual = schema.types[resolved[1]]
    elif typ.derived and typ.abstract:
        raise Invalid("%s lacks the xsi:type that names which %s it holds (one of %s)"
                      % (path, typ.xsd_name, ", ".join(d.xsd_name for d in typ.derived)))
    if actual.abstract:
        raise Invalid("%s: %s is abstract" % (path, actual.xsd_name))
    value = validate_children(node, actual.fields, api_ns, path, schema)
    if actual is not typ or typ.derived:
        value = dict(value)
        value["xsi:type"] = actual.name
    return value


_XSD_NAMESPACES = ("http://www.w3.org/2001/XMLSchema",)


def _simple_type_matches(resolved, typ, api_ns):
    if resolved is None:
        return False
    ns, local = resolved
    if isinstance(typ, EnumType):
        return ns == api_ns and local == typ.name
    return ns in _XSD_NAMESPACES and local == typ.xsd_name.split(":", 1)[1]


# ---------------------------------------------------------------------------
# Writing a response value.

class WriteError(Exception):
    """A handler produced a value that its response type cannot hold."""


def write_fields(out, fields, value, path):
    if not isinstance(value, dict):
        raise WriteError("%s: expected a dict, got %r" % (path, type(value).__name__))
    known = {f.name for f in fields} | {"xsi:type"}
    extra = [k for k in value if k not in known]
    if extra:
        raise WriteError("%s: no field named %s" % (path, ", ".join(sorted(extra))))
    for f in fields:
        v = value.get(f.name)
        if v is None:
            if f.min > 0:
                raise WriteError("%s: required field %s is missing" % (path, f.name))
            continue
        items = v if f.repeated else [v]
        if f.repeated and not isinstance(v, list):
            raise WriteError("%s.%s: a repeated field takes a list" % (path, f.name))
        for item in items:
            write_value(out, "ns1:" + f.name, f.type, item, "%s.%s" % (path, f.name))


class Prerendered(bytes):
    """Elements already written and encoded (by render_cache): they stay one
    piece of the answer, sent as they are, so that a large answer made of
    them is never copied into one string."""


def write_value(out, tag, typ, value, path):
    """Appends the elements of |value| to |out| as str pieces, and a
    Prerendered value as itself (bytes): encode_pieces turns the mix into
    the answer's bytes."""
    if isinstance(value, Prerendered):
        out.append(value)
        return
    if not typ.is_complex:
        text = typ.write(value)
        if text == "":
            out.append("<%s/>" % tag)
        else:
            out.append("<%s>%s</%s>" % (tag, escape(text), tag))
        return
    actual = typ
    type_attr = ""
    if isinstance(value, dict) and value.get("xsi:type"):
        name = value["xsi:type"]
        derived = typ.schema.types.get(name)
        if derived is None or not derived.is_complex or not derived.is_a(typ):
            raise WriteError("%s: %s is not %s or derived from it" % (path, name, typ.name))
        actual = derived
    # Only an object of a derived type names its type, as the service does.
    if actual.base is not None:
        type_attr = ' xsi:type="ns1:%s"' % actual.name
    body = []
    write_fields(body, actual.fields, value, path)
    if body:
        out.append("<%s%s>" % (tag, type_attr))
        out.extend(body)
        out.append("</%s>" % tag)
    else:
        out.append("<%s%s/>" % (tag, type_attr))


def encode_pieces(out):
    """The pieces written by write_value as bytes: each run of str pieces
    joined and encoded once, each Prerendered piece as it is."""
    pieces = []
    run = []
    for piece in out:
        if isinstance(piece, bytes):
            if run:
                pieces.append("".join(run).encode("utf-8"))
                run = []
            pieces.append(piece)
        else:
            run.append(piece)
    if run:
        pieces.append("".join(run).encode("utf-8"))
    return pieces

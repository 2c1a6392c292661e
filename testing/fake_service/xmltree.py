"""A small namespace-aware XML tree built on expat.

The service must see exactly what a client sent: prefixes, namespaces, text
and element order. expat runs without its own namespace processing so that
the prefixes stay visible; this module resolves them itself. Document type
declarations and entity declarations are refused: nothing a client sends can
make the parser fetch or expand anything.
"""

import xml.parsers.expat

XMLNS_NS = "http://www.w3.org/2000/xmlns/"
XML_NS = "http://www.w3.org/XML/1998/namespace"


class XmlError(Exception):
    """The request is not well-formed XML (or uses a refused construct)."""


class Node:
    """One element: its name as written, its resolved namespace, its
    attributes keyed by (namespace, local name), its children and the
    character data directly inside it."""

    __slots__ = ("qname", "prefix", "local", "ns", "attrs", "nsmap",
                 "children", "text", "line")

    def __init__(self, qname, nsmap, line):
        self.qname = qname
        if ":" in qname:
            self.prefix, self.local = qname.split(":", 1)
        else:
            self.prefix, self.local = None, qname
        self.nsmap = nsmap
        self.ns = None
        self.attrs = {}
        self.children = []
        self.text = ""
        self.line = line

    def attr(self, ns, local):
        return self.attrs.get((ns, local))

    def resolve_qname_value(self, value):
        """Resolves a QName-valued attribute (xsi:type) in this element's
        scope; returns (namespace, local) or None when the prefix is unbound."""
        value = value.strip()
        if ":" in value:
            prefix, local = value.split(":", 1)
        else:
            prefix, local = None, value
        if prefix is None:
            return (self.nsmap.get(None), local)
        if prefix not in self.nsmap:
            return None
        return (self.nsmap[prefix], local)

    def element_children(self):
        return self.children

    def __repr__(self):
        return "<Node %s>" % self.qname


def parse(data):
    """Parses bytes into the root Node; raises XmlError with the parser's
    message and position when the text is not well-formed."""
    parser = xml.parsers.expat.ParserCreate()
    stack = []
    root = []

    def refuse_doctype(*_args):
        raise XmlError("document type declarations are not accepted")

    def refuse_entity(*_args):
        raise XmlError("entity declarations are not accepted")

    def start(name, attrs):
        parent_map = stack[-1].nsmap if stack else {"xml": XML_NS}
        nsmap = None
        plain = []
        # expat gives attributes in document order as a flat list.
        for i in range(0, len(attrs), 2):
            key, value = attrs[i], attrs[i + 1]
            if key == "xmlns" or key.startswith("xmlns:"):
                if nsmap is None:
                    nsmap = dict(parent_map)
                prefix = None if key == "xmlns" else key[6:]
                nsmap[prefix] = value if value != "" else None
            else:
                plain.append((key, value))
        if nsmap is None:
            nsmap = parent_map
        node = Node(name, nsmap, parser.CurrentLineNumber)
        if node.prefix is not None:
            if node.prefix not in nsmap or nsmap[node.prefix] is None:
                raise XmlError("unbound prefix '%s' on element %s" % (node.prefix, name))
            node.ns = nsmap[node.prefix]
        else:
            node.ns = nsmap.get(None)
        for key, value in plain:
            if ":" in key:
                prefix, local = key.split(":", 1)
                if prefix not in nsmap or nsmap[prefix] is None:
                    raise XmlError("unbound prefix '%s' on attribute %s" % (prefix, key))
                node.attrs[(nsmap[prefix], local)] = value
            else:
                node.attrs[(None, key)] = value
        if stack:
            stack[-1].children.append(node)
        else:
            root.append(node)
        stack.append(node)

    def end(_name):
        stack.pop()

    def chars(data_):
        if stack:
            stack[-1].text += data_

    parser.StartDoctypeDeclHandler = refuse_doctype
    parser.EntityDeclHandler = refuse_entity
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.ordered_attributes = True
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as e:
        raise XmlError("malformed XML: %s" % e) from None
    except (LookupError, ValueError) as e:
        # expat hands an encoding it does not know to Python's codecs, which
        # fail for a name they lack, a codec that is not text, or a
        # multi-byte one: the request cannot be read, like malformed XML.
        raise XmlError("unreadable XML: the declared encoding cannot be read: %s" % e) from None
    if not root:
        raise XmlError("malformed XML: no root element")
    return root[0]


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace('"', "&quot;"))

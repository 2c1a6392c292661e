"""The schema form on its own: derived types by xsi:type, and writing."""

import unittest

import schema
import xmltree
from tests.support import API_NS

XSI = "http://www.w3.org/2001/XMLSchema-instance"

S = (schema.Schema()
     .enum("KeywordType", "Broad Phrase Exact")
     .type("Criterion", "adGroupId int; id long?")
     .type("Keyword", "text string; type KeywordType", base="Criterion")
     .type("Website", "url string", base="Criterion")
     .type("Shape", "name string", abstract=True)
     .type("Circle", "radius double", base="Shape")
     .type("Holder", "criteria Criterion*; shape Shape?; day date?"))
FIELDS = S.resolve_fields(schema.parse_fields("holder Holder"))


def check(inner):
    doc = ('<ns1:op xmlns:ns1="%s" xmlns:xsi="%s"><ns1:holder>%s</ns1:holder></ns1:op>'
           % (API_NS, XSI, inner))
    return schema.validate_children(xmltree.parse(doc.encode()), FIELDS, API_NS, "op", S)


class DerivedTypes(unittest.TestCase):
    def test_xsi_type_selects_the_derived_type(self):
        v = check('<ns1:criteria xsi:type="ns1:Keyword"><ns1:adGroupId>1</ns1:adGroupId>'
                  '<ns1:text>shoes</ns1:text><ns1:type>Exact</ns1:type></ns1:criteria>'
                  '<ns1:criteria xsi:type="ns1:Website"><ns1:adGroupId>1</ns1:adGroupId>'
                  '<ns1:url>example.com</ns1:url></ns1:criteria>'
                  '<ns1:criteria><ns1:adGroupId>2</ns1:adGroupId></ns1:criteria>'
                  '<ns1:shape xsi:type="ns1:Circle"><ns1:name>c</ns1:name>'
                  '<ns1:radius>1.5</ns1:radius></ns1:shape><ns1:day>2007-05-15</ns1:day>')
        kinds = [c["xsi:type"] for c in v["holder"]["criteria"]]
        self.assertEqual(kinds, ["Keyword", "Website", "Criterion"])
        self.assertEqual(v["holder"]["shape"]["radius"], 1.5)

    def test_refusals(self):
        cases = [
            ('<ns1:criteria xsi:type="ns1:Keyword"><ns1:adGroupId>1</ns1:adGroupId>'
             '<ns1:url>x</ns1:url></ns1:criteria>', "unexpected element ns1:url"),
            ('<ns1:criteria xsi:type="ns1:Holder"><ns1:adGroupId>1</ns1:adGroupId>'
             '</ns1:criteria>', "is not ns1:Criterion or a type derived from it"),
            ('<ns1:criteria xsi:type="other:Keyword"/>', "carries xsi:type 'other:Keyword'"),
            ('<ns1:shape><ns1:name>c</ns1:name></ns1:shape>', "lacks the xsi:type"),
            ('<ns1:criteria><ns1:adGroupId>99999999999</ns1:adGroupId></ns1:criteria>',
             "is not a valid xsd:int"),
            ('<ns1:day>15.05.2007</ns1:day>', "is not a valid xsd:date"),
            ('<ns1:criteria>text<ns1:adGroupId>1</ns1:adGroupId></ns1:criteria>',
             "holds text"),
            ('<ns1:day><ns1:x/></ns1:day>', "it must hold only a xsd:date value"),
        ]
        for inner, expected in cases:
            with self.subTest(expected):
                with self.assertRaises((schema.Invalid, xmltree.XmlError)) as e:
                    check(inner)
                self.assertIn(expected, str(e.exception))


class Writing(unittest.TestCase):
    def write(self, value):
        out = []
        schema.write_fields(out, FIELDS, {"holder": value}, "r")
        return "".join(out)

    def test_derived_objects_carry_their_type_and_fields_keep_schema_order(self):
        text = self.write({"criteria": [
            {"xsi:type": "Keyword", "type": "Broad", "text": "a&b", "adGroupId": 3},
            {"adGroupId": 4, "id": 9}], "day": "2007-05-15"})
        self.assertEqual(
            text,
            '<ns1:holder><ns1:criteria xsi:type="ns1:Keyword"><ns1:adGroupId>3</ns1:adGroupId>'
            '<ns1:text>a&amp;b</ns1:text><ns1:type>Broad</ns1:type></ns1:criteria>'
            '<ns1:criteria><ns1:adGroupId>4</ns1:adGroupId><ns1:id>9</ns1:id></ns1:criteria>'
            '<ns1:day>2007-05-15</ns1:day></ns1:holder>')

    def test_written_parts_stay_pieces_of_their_own_among_encoded_text(self):
        keyword = {"xsi:type": "Keyword", "type": "Exact", "text": "caf\u00e9 & bar",
                   "adGroupId": 3}
        website = {"xsi:type": "Website", "url": "http://\u00fcber.example/", "adGroupId": 3}
        out = []
        schema.write_value(out, "ns1:criteria", S.lookup("Criterion"), keyword, "k")
        part = schema.Prerendered("".join(out).encode("utf-8"))
        # Text before, between and after the part, non-ASCII on each side.
        value = {"criteria": [website, part, website, part], "day": "2007-05-15"}
        out = []
        schema.write_fields(out, FIELDS, {"holder": value}, "r")
        pieces = schema.encode_pieces(out)
        self.assertTrue(all(isinstance(p, bytes) for p in pieces))
        self.assertEqual([p for p in pieces if p is part], [part, part])
        self.assertEqual(b"".join(pieces), self.write(
            {"criteria": [website, keyword, website, keyword], "day": "2007-05-15"}
        ).encode("utf-8"))

    def test_handler_mistakes_are_reported(self):
        for value, expected in (({"criteria": [{}]}, "required field adGroupId is missing"),
                                ({"criteria": {"adGroupId": 1}}, "takes a list"),
                                ({"colour": "red"}, "no field named colour"),
                                ({"criteria": [{"xsi:type": "Holder"}]}, "not Criterion")):
            with self.subTest(expected):
                with self.assertRaises(schema.WriteError) as e:
                    self.write(value)
                self.assertIn(expected, str(e.exception))


if __name__ == "__main__":
    unittest.main()

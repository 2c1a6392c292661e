#!/usr/bin/env python3
"""Writes zip containers for reader tests with Python's own zipfile module,
independent of the writer under test.

usage: zip_maker.py KIND OUTPUT PAYLOAD

KIND is one of:
  stored      one stored entry "data.xml"
  deflated    one deflated entry "data.xml"
  descriptor  deflated, written to an unseekable stream: sizes in a data
              descriptor after the data (general-purpose bit 3)
  renamed     one deflated entry named "export.xml" and no "data.xml"
  encrypted   deflated, with the encryption bit (general-purpose bit 0)
              set by hand in both headers: Python writes no encrypted zips
  bzip2       one bzip2 entry
  badcrc      deflated, with the CRC changed in both headers
  cut         deflated, cut in the middle of the entry's data
  bomb        PAYLOAD followed by 8 MiB of spaces inside the root element,
              which deflates to a few KiB
  many        1001 small entries, "data.xml" first
  understated deflated, with a quarter less than the entry inflates to as
              its size in both headers, as a bomb that hides its size does
"""
import io
import struct
import sys
import zipfile


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def single(payload, method, name="data.xml"):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        z.writestr(name, payload)
    return bytearray(out.getvalue())


def patch_headers(data, offset_in_local, offset_in_central, fn):
    """Applies fn(data, position) to the field at the given offsets of every
    local header and central directory record."""
    i = 0
    while True:
        i = data.find(b"PK\x03\x04", i)
        if i < 0:
            break
        fn(data, i + offset_in_local)
        i += 4
    i = 0
    while True:
        i = data.find(b"PK\x01\x02", i)
        if i < 0:
            break
        fn(data, i + offset_in_central)
        i += 4


def main():
    kind, output, payload_path = sys.argv[1:4]
    payload = open(payload_path, "rb").read()
    if kind == "stored":
        data = single(payload, zipfile.ZIP_STORED)
    elif kind == "deflated":
        data = single(payload, zipfile.ZIP_DEFLATED)
    elif kind == "descriptor":
        stream = Unseekable()
        with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("data.xml", payload)
        data = stream.data
        assert struct.unpack_from("<H", data, 6)[0] & 8, "no data descriptor"
    elif kind == "renamed":
        data = single(payload, zipfile.ZIP_DEFLATED, "export.xml")
    elif kind == "encrypted":
        data = single(payload, zipfile.ZIP_DEFLATED)

        def set_bit(d, at):
            flags = struct.unpack_from("<H", d, at)[0]
            struct.pack_into("<H", d, at, flags | 1)

        patch_headers(data, 6, 8, set_bit)
    elif kind == "bzip2":
        data = single(payload, zipfile.ZIP_BZIP2)
    elif kind == "badcrc":
        data = single(payload, zipfile.ZIP_DEFLATED)

        def flip(d, at):
            crc = struct.unpack_from("<I", d, at)[0]
            struct.pack_into("<I", d, at, crc ^ 0x5A5A5A5A)

        patch_headers(data, 14, 16, flip)
    elif kind == "cut":
        data = single(payload, zipfile.ZIP_DEFLATED)
        data = data[: 30 + 8 + (len(data) - 30 - 8 - 22 - 46 - 8) // 2]
    elif kind == "bomb":
        text = payload.rstrip()
        closing = text.rfind(b"</")
        big = text[:closing] + b" " * (8 << 20) + text[closing:]
        data = single(big, zipfile.ZIP_DEFLATED)
    elif kind == "understated":
        data = single(payload, zipfile.ZIP_DEFLATED)

        def shrink(d, at):
            size = struct.unpack_from("<I", d, at)[0]
            struct.pack_into("<I", d, at, size - size // 4)

        patch_headers(data, 22, 24, shrink)
    elif kind == "many":
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("data.xml", payload)
            for n in range(1000):
                z.writestr("extra%d.txt" % n, b"x")
        data = out.getvalue()
    else:
        sys.exit("unknown kind " + kind)
    with open(output, "wb") as f:
        f.write(bytes(data))


if __name__ == "__main__":
    main()

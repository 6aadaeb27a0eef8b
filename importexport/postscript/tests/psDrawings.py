#!/usr/bin/python3
"""Writes the test drawings of the PostScript import into the folder given.

Every file is written byte by byte here, independently of the program's own
writers: EPS files by hand, and a three-page PDF with its cross-reference
offsets computed from the bytes written.
"""
import struct
import sys
from pathlib import Path

K = 0.5522847498307936  # 4/3 (sqrt 2 - 1): a quarter circle as one cubic


def grid(v):
    """On the 1/8-point grid: Ghostscript keeps device coordinates to 1/256 of a
    point and pstoedit prints six significant digits, so values on this grid
    below 1000 points come back exactly."""
    return round(v * 8) / 8


def circle(cx, cy, r):
    """A circle of four curveto, anticlockwise from (cx + r, cy)."""
    k = grid(K * r)
    return [
        f"{cx + r} {cy} moveto",
        f"{cx + r} {cy + k} {cx + k} {cy + r} {cx} {cy + r} curveto",
        f"{cx - k} {cy + r} {cx - r} {cy + k} {cx - r} {cy} curveto",
        f"{cx - r} {cy - k} {cx - k} {cy - r} {cx} {cy - r} curveto",
        f"{cx + k} {cy - r} {cx + r} {cy - k} {cx + r} {cy} curveto",
        "closepath",
    ]


def eps(box, body, ending="\n", extra_header=()):
    lines = ["%!PS-Adobe-3.0 EPSF-3.0", f"%%BoundingBox: {box}", "%%Creator: psDrawings.py", *extra_header,
             "%%EndComments", *body, "showpage", "%%EOF"]
    return (ending.join(lines) + ending).encode("ascii")


RECT = ["newpath", "100 100 moveto", "300 100 lineto", "300 200 lineto", "100 200 lineto", "closepath", "stroke"]
CIRCLE = ["newpath", *circle(400, 500, 50), "stroke"]


def three_page_pdf():
    pages = [
        b"10 10 m 110 10 l 110 60 l h S",                              # page 1: a stroked triangle
        b"20 20 m 30 90 70 90 80 20 c h f",                            # page 2: a filled curve
        b"30 30 m 130 30 l 130 130 l 30 130 l h B",                    # page 3: filled and stroked
    ]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"]
    for i, content in enumerate(pages):
        page_obj = 3 + 2 * i
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R >>" % (page_obj + 1))
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def dos_eps(ps):
    """A DOS EPS binary header (C5 D0 D3 C6, offsets) in front of the PostScript."""
    header_size = 30
    header = b"\xc5\xd0\xd3\xc6" + struct.pack("<IIIIIIH", header_size, len(ps), 0, 0, 0, 0, 0xFFFF)
    return header + ps


def main(folder):
    d = Path(folder)
    d.mkdir(parents=True, exist_ok=True)
    (d / "rect_circle.eps").write_bytes(eps("36 36 576 756", RECT + CIRCLE))
    (d / "rect_circle_crlf.eps").write_bytes(eps("36 36 576 756", RECT + CIRCLE, ending="\r\n"))
    (d / "atend.eps").write_bytes(eps("(atend)", ["<< /PageSize [400 300] >> setpagedevice"] + RECT))
    (d / "dos.eps").write_bytes(dos_eps(eps("36 36 576 756", RECT)))
    (d / "missing_procset.eps").write_bytes(
        eps("0 0 400 400", RECT, extra_header=["%%DocumentProcSets: Adobe_NoSuchSet 1.0 0"]))
    (d / "traversal.eps").write_bytes(
        eps("0 0 400 400", RECT, extra_header=["%%IncludeResource: procset ../../etc/passwd"]))
    (d / "loop.eps").write_bytes(eps("0 0 100 100", ["{} loop"]))
    (d / "broken.eps").write_bytes(eps("0 0 100 100", RECT[:3] + ["nosuchoperator"]))
    (d / "three_pages.pdf").write_bytes(three_page_pdf())


if __name__ == "__main__":
    main(sys.argv[1])

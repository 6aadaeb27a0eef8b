#!/usr/bin/env python3
"""Writes the program's drawn pictures: data/icons, data/cursors, data/images.

Every picture is composed here from the shared primitives below, so the style of
data/icons/STYLE.md (grid, stroke, palette, signs) is kept in one place. Run it
from anywhere after changing a drawing and commit the SVGs it writes:

    /usr/bin/python3 tools/art/make_art.py

Drawn for this project; GPL-3.0-or-later.
"""
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(ROOT, "data")

# The palette (STYLE.md): nothing else may appear in a picture.
INK = "#1f2933"
ACCENT = "#2f80ed"
RESULT = "#f2994a"
START = "#27ae60"
PAPER = "#ffffff"
PALETTE = (INK, ACCENT, RESULT, START, PAPER)

ICON_GRID = 24
CURSOR_GRID = 32
STROKE = 1.5


def _f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def _stroke(c, dash, width, fill):
    s = ' stroke="%s"' % c if c else ' stroke="none"'
    s += ' fill="%s"' % fill
    if width is not None:
        s += ' stroke-width="%s"' % _f(width)
    if dash:
        s += ' stroke-dasharray="2 2"'
    return s


# ---- primitives ------------------------------------------------------------------------------
def line(x1, y1, x2, y2, c=INK, dash=False, w=None):
    return '<line x1="%s" y1="%s" x2="%s" y2="%s"%s/>' % (_f(x1), _f(y1), _f(x2), _f(y2), _stroke(c, dash, w, "none"))


def poly(pts, c=INK, closed=False, fill="none", dash=False, w=None):
    tag = "polygon" if closed else "polyline"
    p = " ".join("%s,%s" % (_f(x), _f(y)) for x, y in pts)
    return '<%s points="%s"%s/>' % (tag, p, _stroke(c, dash, w, fill))


def path(d, c=INK, fill="none", dash=False, w=None):
    return '<path d="%s"%s/>' % (d, _stroke(c, dash, w, fill))


def circle(cx, cy, r, c=INK, fill="none", dash=False, w=None):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (_f(cx), _f(cy), _f(r), _stroke(c, dash, w, fill))


def ellipse(cx, cy, rx, ry, c=INK, fill="none", dash=False, w=None):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (_f(cx), _f(cy), _f(rx), _f(ry), _stroke(c, dash, w, fill))


def rect(x, y, w, h, c=INK, fill="none", r=0, dash=False, sw=None):
    rr = ' rx="%s"' % _f(r) if r else ""
    return '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (_f(x), _f(y), _f(w), _f(h), rr, _stroke(c, dash, sw, fill))


def group(*els, transform=None, opacity=None, width=None):
    a = ' transform="%s"' % transform if transform else ""
    a += ' opacity="%s"' % _f(opacity) if opacity is not None else ""
    a += ' stroke-width="%s"' % _f(width) if width is not None else ""
    return "<g%s>%s</g>" % (a, "".join(els))


# ---- the signs -------------------------------------------------------------------------------
def node(x, y, c=INK):
    """A node: a filled square."""
    return rect(x - 1.5, y - 1.5, 3, 3, c=None, fill=c)


def start(x, y):
    """A start point: the green dot."""
    return circle(x, y, 1.9, c=None, fill=START)


def head(x, y, angle, c=INK, size=4.0):
    """A direction: a filled arrowhead with its tip at (x, y), pointing at `angle` degrees."""
    a = math.radians(angle)
    bx, by = x - size * math.cos(a), y - size * math.sin(a)
    px, py = -math.sin(a) * size * 0.55, math.cos(a) * size * 0.55
    return poly([(x, y), (bx + px, by + py), (bx - px, by - py)], c=c, closed=True, fill=c, w=1)


def arrow(x1, y1, x2, y2, c=INK, both=False):
    ang = math.degrees(math.atan2(y2 - y1, x2 - x1))
    back = 2.5
    a = math.radians(ang)
    sx, sy = x2 - back * math.cos(a), y2 - back * math.sin(a)
    els = []
    if both:
        x1, y1 = x1 + back * math.cos(a), y1 + back * math.sin(a)
        els.append(head(x1 - back * math.cos(a), y1 - back * math.sin(a), ang + 180, c))
    els.insert(0, line(x1, y1, sx, sy, c))
    els.append(head(x2, y2, ang, c))
    return "".join(els)


def selection(x, y, w, h):
    """A selection: a dashed outline."""
    return rect(x, y, w, h, c=ACCENT, dash=True, sw=1)


def arc_path(cx, cy, r, a0, a1):
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    large = 1 if abs(a1 - a0) > 180 else 0
    sweep = 1 if a1 > a0 else 0
    return "M%s %s A%s %s 0 %d %d %s %s" % (_f(x0), _f(y0), _f(r), _f(r), large, sweep, _f(x1), _f(y1))


def curved_arrow(cx, cy, r, a0, a1, c=INK):
    """A turning arrow along a circle from a0 to a1 degrees (y down, so positive turns clockwise)."""
    tip = (cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1)))
    tangent = a1 + (90 if a1 > a0 else -90)
    shorten = 9 if a1 > a0 else -9
    return path(arc_path(cx, cy, r, a0, a1 - shorten), c) + head(tip[0], tip[1], tangent, c)


def star_points(cx, cy, ro, ri, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def regular(cx, cy, r, n, rot=-90):
    return [(cx + r * math.cos(math.radians(rot + i * 360.0 / n)), cy + r * math.sin(math.radians(rot + i * 360.0 / n)))
            for i in range(n)]


def letter_t(x, y, h, c=INK):
    """A capital T of height h drawn with strokes (no fonts: they differ between machines)."""
    return line(x - h * 0.4, y, x + h * 0.4, y, c) + line(x, y, x, y + h, c)


def magnifier(cx, cy, r=5.5, c=INK):
    d = r * 0.72
    return circle(cx, cy, r, c) + line(cx + d, cy + d, cx + d + 5, cy + d + 5, c, w=2.2)


def page(x=5, y=3, w=14, h=18):
    f = 4
    return path("M%s %s H%s L%s %s V%s H%s Z" % (_f(x), _f(y), _f(x + w - f), _f(x + w), _f(y + f), _f(y + h), _f(x))) + \
        path("M%s %s V%s H%s" % (_f(x + w - f), _f(y), _f(y + f), _f(x + w)))


def plus(cx, cy, s=3, c=ACCENT):
    return line(cx - s, cy, cx + s, cy, c, w=2) + line(cx, cy - s, cx, cy + s, c, w=2)


def cross(cx, cy, s=3, c=INK):
    return line(cx - s, cy - s, cx + s, cy + s, c, w=2) + line(cx - s, cy + s, cx + s, cy - s, c, w=2)


def scissors(cx, cy, c=INK, s=1.0):
    return circle(cx - 3 * s, cy + 5 * s, 2 * s, c) + circle(cx + 3 * s, cy + 5 * s, 2 * s, c) + \
        line(cx - 1.8 * s, cy + 3.5 * s, cx + 3 * s, cy - 6 * s, c) + line(cx + 1.8 * s, cy + 3.5 * s, cx - 3 * s, cy - 6 * s, c)


# ---- shapes the icons share --------------------------------------------------------------------
def two_curves_open():
    return path("M3 17 C5 11 8 10 10 12", INK) + path("M14 12 C16 14 19 13 21 7", INK) + node(10, 12) + node(14, 12)


def open_curve():
    return path("M6 19 C2 12 6 4 12 4 C18 4 22 12 17 19", INK) + start(6, 19) + node(17, 19)


def align_icon(kind):
    """Two bars aligned on the edge or centre line `kind` names, the line in accent.

    Top, bottom and the horizontal centre line are left, right and the vertical
    centre line mirrored about the diagonal, so both families stay alike.
    """
    across = {"top": "left", "bottom": "right", "cy": "cx"}
    base = across.get(kind, kind)
    x = {"left": 4, "right": 20, "cx": 12}[base]
    bars = {"left": (4, 4), "right": (8, 13), "cx": (6, 8.5)}[base]
    els = line(x, 3, x, 21, ACCENT, dash=base == "cx") + rect(bars[0], 6, 12, 4) + rect(bars[1], 14, 7, 4)
    return group(els, transform="matrix(0 1 1 0 0 0)") if kind in across else els


def centre_icon(axes):
    els = [rect(2.5, 2.5, 19, 19, INK, r=1), rect(8, 8, 8, 8, INK, fill=PAPER)]
    if "x" in axes:
        els += [arrow(3.5, 12, 7, 12, ACCENT), arrow(20.5, 12, 17, 12, ACCENT)]
    if "y" in axes:
        els += [arrow(12, 3.5, 12, 7, ACCENT), arrow(12, 20.5, 12, 17, ACCENT)]
    return "".join(els)


# ---- the icons: data/icons/<command>.svg -------------------------------------------------------
ICONS = {
    # File and clipboard, on the drawing toolbox's first page.
    57600: ("New", page() + plus(16, 17)),
    57601: ("Open", path("M2.5 19 V6 H9 L11 8.5 H19 V11") + path("M2.5 19 L6 11 H21.5 L18 19 Z")),
    57603: ("Save", path("M4 4 H17 L20 7 V20 H4 Z") + rect(7.5, 4, 8, 5) + rect(7, 13, 10, 7, ACCENT)),
    32849: ("Import Vectors", page(9, 3, 12, 18) + path("M12 16 C13 11 16 12 18 8", ACCENT) + arrow(1.5, 12, 8, 12, INK)),
    33125: ("Import Bitmap", rect(9, 5, 12, 14, INK) + poly([(10.5, 17), (14, 12), (16, 14.5), (17.5, 13), (19.5, 17)], ACCENT) +
            circle(17.5, 8.5, 1.2, None, fill=ACCENT) + arrow(1.5, 12, 8, 12, INK)),
    32937: ("Job Setup", path("M4 9 L10 5 H21 L15 9 Z") + path("M4 9 V17 H15 V9 M15 17 L21 13 V5") +
            arrow(4, 21, 15, 21, ACCENT, both=True)),
    57635: ("Cut", scissors(12, 11)),
    57634: ("Copy", rect(4, 3, 11, 14, INK, r=1) + rect(9, 7, 11, 14, ACCENT, fill=PAPER, r=1)),
    57637: ("Paste", rect(5, 5, 14, 16, INK, r=1) + rect(9, 3, 6, 4, INK, fill=PAPER, r=1) + line(8.5, 12, 15.5, 12, ACCENT) +
            line(8.5, 16, 13.5, 16, ACCENT)),
    57643: ("Undo", path("M8 6 H14 A6 6 0 0 1 14 18 H7") + head(4, 6, 180, ACCENT, 5) + line(4, 6, 8, 6, ACCENT)),
    57644: ("Redo", path("M16 6 H10 A6 6 0 0 0 10 18 H17") + head(20, 6, 0, ACCENT, 5) + line(16, 6, 20, 6, ACCENT)),
    # Viewing.
    32795: ("Pan", arrow(12, 12, 12, 2.5) + arrow(12, 12, 12, 21.5) + arrow(12, 12, 2.5, 12) + arrow(12, 12, 21.5, 12) +
            circle(12, 12, 2, None, fill=ACCENT)),
    32798: ("Zoom", magnifier(10, 10, 6.5) + plus(10, 10, 3)),
    32800: ("Zoom to Material", rect(2.5, 4, 13, 10, ACCENT, r=1) + magnifier(14, 14, 4.5)),
    32958: ("Zoom to Selection", selection(2.5, 3, 12, 10) + node(7, 8, INK) + magnifier(14, 14, 4.5)),
    33047: ("Zoom to Extents", path("M3 8 V3 H8 M16 3 H21 V8 M21 16 V21 H16 M8 21 H3 V16", ACCENT) + magnifier(11, 11, 4.5)),
    33048: ("Zoom to Machine Bed", rect(2.5, 5, 19, 13, INK) + line(2.5, 9, 21.5, 9, INK, w=1) + line(2.5, 14, 21.5, 14, INK, w=1) +
            magnifier(13, 11, 3.5)),
    57652: ("Previous Window", rect(9, 4, 12, 10, INK) + rect(4, 9, 12, 10, INK, fill=PAPER) + arrow(14, 14, 6, 14, ACCENT)),
    57651: ("Next Window", rect(3, 4, 12, 10, INK) + rect(8, 9, 12, 10, INK, fill=PAPER) + arrow(10, 14, 18, 14, ACCENT)),
    32918: ("2D View", rect(3, 3, 18, 18, INK, r=1) + line(3, 12, 21, 12, INK, w=1, dash=True) + line(12, 3, 12, 21, INK, w=1, dash=True) +
            rect(7, 7, 10, 10, ACCENT)),
    32917: ("3D View", path("M12 3 L20 7.5 V16.5 L12 21 L4 16.5 V7.5 Z") + path("M4 7.5 L12 12 L20 7.5 M12 12 V21", ACCENT)),
    32974: ("Drawing", path("M4 20 L5 15 L16 4 L20 8 L9 19 Z") + line(14, 6, 18, 10) + line(4, 20, 20, 20, ACCENT)),
    32915: ("Toolpaths", path("M3 20 V5 H7 V19 H11 V5 H15 V19 H19 V4", ACCENT) + path("M17 2 H21 V5 L19 7 L17 5 Z", INK, fill=INK)),
    33259: ("Layers", poly([(12, 3), (21, 8), (12, 13), (3, 8)], INK, closed=True) + path("M3 12 L12 17 L21 12", ACCENT) +
            path("M3 16 L12 21 L21 16", ACCENT)),
    33189: ("Toggle Rulers", path("M3 3 H21 V8 H8 V21 H3 Z") + line(8, 3, 8, 6, INK, w=1) + line(13, 3, 13, 6, INK, w=1) +
            line(18, 3, 18, 6, INK, w=1) + line(3, 13, 6, 13, INK, w=1) + line(3, 18, 6, 18, INK, w=1) + rect(12, 12, 8, 8, ACCENT, dash=True, sw=1)),
    33049: ("Select or Clear", path("M5 3 V17 L8.5 13.5 L11 19 L13 18 L10.5 12.5 H15 Z", INK, fill=PAPER) + selection(13, 13, 8, 8)),
    33050: ("Node Editing Tool", path("M3 19 C6 8 12 6 20 5", INK) + node(3, 19) + node(20, 5) + node(10, 9, ACCENT) +
            path("M13 11 V21 L15.5 18.5 L17.5 22 L19 21 L17 17.5 H20 Z", INK, fill=PAPER, w=1.2)),
    33076: ("Toggle Node Editing", path("M3 19 C6 8 12 6 20 5", INK) + node(3, 19) + node(20, 5) + node(10, 9, ACCENT) +
            curved_arrow(16, 16, 4.5, 200, 430, ACCENT)),
    33151: ("Snap Settings", path("M6 4 V12 A6 6 0 0 0 18 12 V4") + line(3.5, 4, 8.5, 4, ACCENT, w=2.5) + line(15.5, 4, 20.5, 4, ACCENT, w=2.5) +
            node(12, 21, RESULT)),
    57607: ("Print", rect(6, 3, 12, 6) + rect(3, 9, 18, 8, INK, r=1) + rect(6, 14, 12, 7, INK, fill=PAPER) + line(8.5, 17.5, 15.5, 17.5, ACCENT)),
    57609: ("Print Preview", page(3, 3, 13, 18) + magnifier(14, 13, 4.5, ACCENT)),
    # Drawing.
    32787: ("Circle", circle(12, 12, 8.5) + node(12, 12, ACCENT) + line(12, 12, 20.5, 12, ACCENT, dash=True, w=1)),
    32827: ("Rectangle", rect(3, 6, 18, 12) + node(3, 6, ACCENT) + node(21, 18, ACCENT)),
    32829: ("Ellipse", ellipse(12, 12, 9.5, 6) + node(12, 12, ACCENT) + line(12, 12, 21.5, 12, ACCENT, dash=True, w=1) +
            line(12, 12, 12, 6, ACCENT, dash=True, w=1)),
    32826: ("Smooth Polyline", path("M3 18 C6 6 10 6 12 12 S18 18 21 6") + node(3, 18, ACCENT) + node(12, 12, ACCENT) + node(21, 6, ACCENT)),
    32830: ("Arc", path(arc_path(12, 16, 8.5, 180, 360)) + node(3.5, 16, ACCENT) + node(20.5, 16, ACCENT) + node(12, 7.5, ACCENT)),
    32848: ("Polyline", poly([(3, 19), (8, 7), (14, 15), (21, 5)]) + node(3, 19, ACCENT) + node(8, 7, ACCENT) + node(14, 15, ACCENT) +
            node(21, 5, ACCENT)),
    32828: ("Polygon", poly(regular(12, 12.5, 9, 6, -90), closed=True) + node(12, 12.5, ACCENT)),
    33155: ("Star", poly(star_points(12, 12.5, 9.5, 4.2), closed=True) + node(12, 12.5, ACCENT)),
    32831: ("Text", letter_t(12, 4, 15) + line(4, 21, 20, 21, ACCENT, w=1)),
    33055: ("Text Layout", letter_t(12, 7, 10) + rect(3, 4, 18, 16, ACCENT, dash=True, sw=1) + node(3, 4, ACCENT) + node(21, 20, ACCENT)),
    33058: ("Edit Text", letter_t(9, 5, 14) + path("M16 5 H20 M18 5 V19 M16 19 H20", ACCENT)),
    33077: ("Convert to Curves", letter_t(7, 4, 10, INK) + arrow(9, 16, 13, 16, ACCENT) +
            path("M14 20 C14 10 20 10 21 4", RESULT) + node(14, 20, RESULT) + node(21, 4, RESULT)),
    33134: ("Wrap Text", path("M3 18 C7 10 17 10 21 18", ACCENT) + group(letter_t(0, -8, 6), transform="translate(6.5 14) rotate(-28)") +
            letter_t(12, 4, 6) + group(letter_t(0, -8, 6), transform="translate(17.5 14) rotate(28)")),
    33130: ("Plate Production", rect(2.5, 5, 19, 14, INK, r=3) + line(7, 10, 17, 10, ACCENT) + line(9, 14, 15, 14, ACCENT) +
            circle(5.5, 8, 0.8, None, fill=INK) + circle(18.5, 8, 0.8, None, fill=INK)),
    33126: ("Trace Bitmap", rect(3, 3, 5, 5, None, fill=INK) + rect(8, 3, 5, 5, None, fill=INK) + rect(3, 8, 5, 5, None, fill=INK) +
            rect(3, 13, 5, 5, None, fill=INK) + rect(8, 8, 5, 5, None, fill=INK) +
            path("M3 21 C9 21 15 17 16 8 C16.5 4 18 3 21 3", RESULT) + node(16, 8, RESULT)),
    # Editing.
    32923: ("Select", path("M6 3 V18 L9.8 14.2 L12.5 20.5 L14.8 19.5 L12.1 13.3 H17.5 Z", INK, fill=PAPER)),
    33362: ("Select by Filter", poly([(2.5, 3), (14.5, 3), (10, 8.5), (10, 14), (7, 15.5), (7, 8.5)], ACCENT, closed=True) +
            selection(12.5, 12.5, 9, 9) + rect(14.5, 14.5, 5, 5)),
    32924: ("Node Editing", path("M3 20 C4 9 15 5 21 4") + node(3, 20) + node(21, 4) + node(11, 9.5, ACCENT) +
            line(11, 9.5, 16, 16.5, ACCENT, w=1) + circle(16, 16.5, 1.5, ACCENT)),
    33142: ("Transform", selection(4, 6, 14, 14) + node(4, 6) + node(18, 6) + node(4, 20) + node(18, 20) + curved_arrow(18, 6, 4.5, -170, -10, ACCENT)),
    32925: ("Move", rect(8, 8, 8, 8, INK) + arrow(12, 8, 12, 2.5, ACCENT) + arrow(12, 16, 12, 21.5, ACCENT) + arrow(8, 12, 2.5, 12, ACCENT) +
            arrow(16, 12, 21.5, 12, ACCENT)),
    32926: ("Size", rect(3, 11, 10, 10, INK) + rect(3, 3, 18, 18, RESULT, dash=True, sw=1.2) + arrow(10, 14, 19.5, 4.5, ACCENT)),
    32927: ("Rotate", rect(8, 9, 8, 8, INK) + curved_arrow(12, 13, 9, 200, 330, ACCENT)),
    32928: ("Mirror", line(12, 2.5, 12, 21.5, ACCENT, dash=True, w=1) + poly([(9.5, 5), (9.5, 19), (3, 19)], INK, closed=True) +
            poly([(14.5, 5), (14.5, 19), (21, 19)], RESULT, closed=True)),
    32867: ("Offset", rect(8, 8, 8, 8, INK) + rect(3.5, 3.5, 17, 17, RESULT, r=4.5) + arrow(16, 16, 19.5, 19.5, ACCENT)),
    32861: ("Weld", path("M9 4 A7 7 0 1 0 13.5 17.3 A7 7 0 1 0 9 4", RESULT) + circle(9, 11, 7, INK, dash=True, w=1) +
            circle(15, 13, 7, INK, dash=True, w=1)),
    32862: ("Subtract", circle(15, 13, 6.5, INK, dash=True, w=1) + path("M14 5.3 A7 7 0 1 0 9.3 18.2 A6.5 6.5 0 0 1 14 5.3 Z", RESULT)),
    32863: ("Intersect", circle(9, 12, 6.5, INK, dash=True, w=1) + circle(15, 12, 6.5, INK, dash=True, w=1) +
            path("M12 6.2 A6.5 6.5 0 0 1 12 17.8 A6.5 6.5 0 0 1 12 6.2 Z", RESULT, fill=RESULT)),
    33161: ("Fillet", path("M4 4 V20 H20", INK, dash=True, w=1) + path("M4 4 V12 A8 8 0 0 0 12 20 H20", RESULT) + node(4, 20, ACCENT)),
    33252: ("Trim", line(3, 12, 21, 12, INK) + line(14, 3, 14, 21, INK) + line(3, 12, 11, 12, RESULT, dash=True) +
            group(scissors(0, 0, ACCENT, 0.6), transform="translate(7 17)")),
    32994: ("Join", path("M3 18 C4 10 8 9 11 12", INK) + path("M13 12 C16 15 20 14 21 6", INK) + line(11, 12, 13, 12, RESULT, w=2.5) +
            start(3, 18) + node(21, 6)),
    33221: ("Curve Fit", poly([(3, 18), (7, 8), (12, 14), (16, 5), (21, 12)], INK, dash=True, w=1) +
            path("M3 18 C5 8 9 9 12 12 S17 3 21 12", RESULT) + node(3, 18) + node(21, 12)),
    33133: ("Block Copy", rect(3, 3, 7, 7, INK) + rect(14, 3, 7, 7, RESULT) + rect(3, 14, 7, 7, RESULT) + rect(14, 14, 7, 7, RESULT)),
    33144: ("Copy Along Vectors", path("M2.5 18 C7 4 17 4 21.5 18", ACCENT, dash=True, w=1) + circle(4.5, 13, 2.2, INK) +
            circle(12, 7.5, 2.2, RESULT) + circle(19.5, 13, 2.2, RESULT)),
    33265: ("Distort", path("M4 6 C9 3 15 9 20 6 V18 C15 21 9 15 4 18 Z", RESULT) + line(4, 12, 20, 12, RESULT, w=1) +
            line(12, 5.5, 12, 18.5, RESULT, w=1) + node(4, 6) + node(20, 6) + node(4, 18) + node(20, 18)),
    33127: ("Measure", group(rect(0, 0, 20, 7, INK, r=1) + line(4, 0, 4, 3, INK, w=1) + line(8, 0, 8, 4.5, INK, w=1) + line(12, 0, 12, 3, INK, w=1) +
                             line(16, 0, 16, 4.5, INK, w=1), transform="translate(2 15.5) rotate(-35)") +
            arrow(3, 5, 12, 5, ACCENT, both=True)),
    33172: ("Nesting", rect(2.5, 2.5, 19, 19, INK) + poly([(5, 5), (11, 5), (5, 11)], RESULT, closed=True) + circle(15.5, 8.5, 3, RESULT) +
            rect(5, 14, 6, 5, RESULT) + poly(regular(16, 16, 3.2, 6), RESULT, closed=True)),
    33078: ("Group", selection(2.5, 2.5, 19, 19) + rect(5.5, 5.5, 7, 7) + circle(15, 15, 3.5)),
    33370: ("Ungroup", selection(2.5, 2.5, 10, 10) + rect(4.5, 4.5, 6, 6) + selection(11.5, 11.5, 10, 10) + circle(16.5, 16.5, 3)),
    # Joining and closing open vectors: with a straight line, a curve, or by moving the ends together.
    33091: ("Join with a Line", two_curves_open() + line(10, 12, 14, 12, RESULT, w=2.2)),
    33092: ("Join with a Curve", path("M3 17 C5 11 8 10 10 10", INK) + path("M14 14 C16 14 19 13 21 7", INK) + node(10, 10) + node(14, 14) +
            path("M10 10 C13 10 11 14 14 14", RESULT)),
    33093: ("Join by Moving Ends", path("M3 17 C5 11 8 10 10 12", INK) + path("M14 12 C16 14 19 13 21 7", INK) +
            arrow(10, 12, 11.6, 12, RESULT) + arrow(14, 12, 12.4, 12, RESULT) + node(12, 12, RESULT) + line(12, 6, 12, 9, ACCENT, w=1)),
    33096: ("Close with a Line", open_curve() + line(6, 19, 17, 19, RESULT, w=2.2)),
    33095: ("Close with a Curve", open_curve() + path("M6 19 C9 22 14 22 17 19", RESULT)),
    33097: ("Close by Moving Ends", open_curve() + arrow(6, 19, 10.5, 19, RESULT) + arrow(17, 19, 12.5, 19, RESULT)),
    # Arranging.
    32948: ("Centre Both", centre_icon("xy")),
    33101: ("Centre in X", centre_icon("x")),
    33102: ("Centre in Y", centre_icon("y")),
    32949: ("Align Centres", rect(4, 4, 10, 10, INK) + rect(10, 10, 10, 10, INK) + line(12, 2, 12, 22, ACCENT, dash=True) +
            line(2, 12, 22, 12, ACCENT, dash=True)),
    32950: ("Align Left", align_icon("left")),
    32945: ("Align Right", align_icon("right")),
    32946: ("Align Top", align_icon("top")),
    32947: ("Align Bottom", align_icon("bottom")),
    32953: ("Align Centres in X", align_icon("cx")),
    32954: ("Align Centres in Y", align_icon("cy")),
    33159: ("Show Guides", line(8, 2.5, 8, 21.5, ACCENT, dash=True) + line(2.5, 15, 21.5, 15, ACCENT, dash=True) +
            path("M12 8 C14 5 20 5 22 8 C20 11 14 11 12 8 Z") + circle(17, 8, 1.3, None, fill=INK)),
    33160: ("Delete Guides", line(8, 2.5, 8, 21.5, ACCENT, dash=True) + line(2.5, 15, 21.5, 15, ACCENT, dash=True) + cross(17, 7, 3.5)),
    # Decorative toolpaths: a flute ramping in along a vector, a bevel round a
    # shape, a texture of short scoops in rows.
    33243: ("Fluting Toolpath", line(3, 5, 21, 5, INK) + start(3, 5) + head(21, 5, 0, INK, 3.5) +
            poly([(3, 10), (9, 19), (21, 19)], RESULT) + line(3, 10, 21, 10, INK, dash=True, w=1)),
    33241: ("Bevel Carving", rect(3, 3, 18, 18, INK) + rect(8.5, 8.5, 7, 7, RESULT) + line(3, 3, 8.5, 8.5, RESULT) +
            line(21, 3, 15.5, 8.5, RESULT) + line(3, 21, 8.5, 15.5, RESULT) + line(21, 21, 15.5, 15.5, RESULT)),
    33059: ("Texture Toolpath", rect(2.5, 2.5, 19, 19, INK, r=1) + line(5, 7, 10, 7, RESULT) + line(12, 7.5, 19, 7.5, RESULT) +
            line(5, 12.5, 8, 12, RESULT) + line(10, 12, 16, 12.5, RESULT) + line(6, 17, 12, 17.5, RESULT) +
            line(14, 17, 19, 17, RESULT)),
}

# ---- the toolpath side: commands, tool kinds and the toolpath forms' pictures ------------------
# A toolpath is drawn as the cutter's path (result); the vectors it follows are ink,
# the command's own marks accent. These sit apart from the design set above.
def cutter_path(x=4, y=6, w=16, rows=3, gap=4, c=RESULT):
    """A raster of passes: the toolpath itself."""
    pts = []
    for i in range(rows):
        yy = y + i * gap
        pts += [(x, yy), (x + w, yy)] if i % 2 == 0 else [(x + w, yy), (x, yy)]
    return poly(pts, c)


def block_side(y=12, h=8):
    """The material seen from the side."""
    return rect(3, y, 18, h, INK)


def shank(x=12, top=2.5, bottom=9):
    return rect(x - 2.5, top, 5, bottom - top, INK)


def cutter(kind):
    """A tool kind's silhouette, 24 grid: shank at the top, the cutting end below."""
    s = shank()
    body = {
        "ball": path("M8 9 V16 A4 4 0 0 0 16 16 V9 Z") + line(9, 11, 15, 14, RESULT, w=1),
        "end": rect(8, 9, 8, 12) + line(8, 12, 16, 15, RESULT, w=1) + line(8, 16, 16, 19, RESULT, w=1),
        "radend": path("M8 9 V18 A3 3 0 0 0 11 21 H13 A3 3 0 0 0 16 18 V9 Z") + line(8, 12, 16, 15, RESULT, w=1),
        "vbit": poly([(7, 9), (17, 9), (12, 21.5)], INK, closed=True) + line(12, 9, 12, 21.5, RESULT, w=1),
        "engrave": poly([(8, 9), (16, 9), (13, 20.5), (11, 20.5)], INK, closed=True) + line(11, 20.5, 13, 20.5, RESULT, w=2),
        "radengrave": path("M8 9 H16 L13.5 19 A1.5 1.5 0 0 1 10.5 19 Z") + circle(12, 19.5, 1, None, fill=RESULT),
        "drill": path("M9 9 V17 L12 21.5 L15 17 V9") + path("M9 11 L15 14 M9 15 L15 17", RESULT, w=1),
        "brad": path("M9 9 V19 H11 L12 21.5 L13 19 H15 V9") + path("M9 11 L15 14 M9 15 L15 17", RESULT, w=1),
        "form": path("M8 9 V13 C5.5 15 10 17 8 21 H16 C14 17 18.5 15 16 13 V9 Z") + line(12, 13, 12, 19, RESULT, w=1),
        "drag": poly([(8, 9), (16, 9), (12, 18)], INK, closed=True) + poly([(12, 17), (13.5, 19.5), (12, 21.5), (10.5, 19.5)], RESULT, closed=True, fill=RESULT),
    }[kind]
    return s + body


def around(outside, clockwise, on=False):
    """A closed vector and the profile cut around it, with its direction."""
    square = rect(7, 7, 10, 10, INK)
    if on:
        cut = rect(7, 7, 10, 10, RESULT, sw=2.2)
    elif outside:
        cut = rect(3.5, 3.5, 17, 17, RESULT, r=3)
    else:
        cut = rect(9.5, 9.5, 5, 5, RESULT, r=1)
    turn = curved_arrow(12, 12, 9.5 if outside or on else 6.5, 200, 290, ACCENT) if clockwise else \
        curved_arrow(12, 12, 9.5 if outside or on else 6.5, 290, 200, ACCENT)
    return square + cut + turn


def panels(split):
    """The material cut into panels: a grid, strips side by side or one above another."""
    els = [rect(2.5, 4, 19, 16, INK)]
    if split in ("grid", "columns"):
        els.append(line(12, 4, 12, 20, ACCENT, dash=True, w=1))
    if split in ("grid", "rows"):
        els.append(line(2.5, 12, 21.5, 12, ACCENT, dash=True, w=1))
    highlight = {"grid": (2.5, 12, 9.5, 8), "columns": (2.5, 4, 9.5, 16), "rows": (2.5, 12, 19, 8)}[split]
    els.append(rect(*highlight, c=None, fill=RESULT))
    return "".join([els[-1]] + els[:-1])


PENCIL = path("M12.5 19.5 L13.5 15.5 L19.5 9.5 L22 12 L16 18 Z") + line(18, 11, 20.5, 13.5, INK, w=1)
TEMPLATE = rect(3, 4, 12, 16, INK, r=1) + cutter_path(5.5, 8, 7, 3, 3.5)
TOOLPATH_ICONS = {
    32904: ("Material Setup", block_side(11, 9) + line(2, 11, 22, 11, ACCENT, dash=True, w=1) + arrow(6, 10, 6, 2.5, ACCENT) +
            node(6, 11, ACCENT)),
    32896: ("Profile Toolpath", around(True, False) ),
    33029: ("Pocket Toolpath", rect(3, 3, 18, 18, INK) + cutter_path(6, 6.5, 12, 4, 3.7)),
    33067: ("Drilling Toolpath", circle(5.5, 17, 2.5) + circle(12, 17, 2.5) + circle(18.5, 17, 2.5) +
            circle(12, 17, 1, None, fill=RESULT) + circle(5.5, 17, 1, None, fill=RESULT) + arrow(18.5, 3, 18.5, 12.5, ACCENT)),
    32894: ("Tapercut Toolpath", poly([(7, 2.5), (17, 2.5), (12, 11)], INK, closed=True) + path("M3 15 L8 20 L12 15 L16 20 L21 15", RESULT)),
    33239: ("Inlay Toolpath", path("M3 13 H8 L9.5 17 H14.5 L16 13 H21 V21 H3 Z", INK) + poly([(8, 3), (16, 3), (14.5, 8), (9.5, 8)], RESULT, closed=True) +
            arrow(12, 8.5, 12, 12.5, ACCENT)),
    32900: ("Edit Toolpath", cutter_path(2.5, 5, 11, 3, 4) + PENCIL),
    33064: ("Copy Toolpath", rect(2.5, 2.5, 11, 11, INK, r=1) + cutter_path(4.5, 5.5, 7, 2, 4.5) +
            rect(10.5, 10.5, 11, 11, ACCENT, fill=PAPER, r=1) + cutter_path(12.5, 13.5, 7, 2, 4.5)),
    32898: ("Delete Toolpath", cutter_path(2.5, 5, 12, 3, 4) + cross(17.5, 17.5, 3.5)),
    33129: ("Recalculate All", cutter_path(7, 8.5, 10, 2, 7) + curved_arrow(12, 12, 9, 200, 320, ACCENT) +
            curved_arrow(12, 12, 9, 20, 140, ACCENT)),
    33031: ("Tool Database", group(cutter("end"), transform="translate(-4 0)") + line(14, 6, 21, 6, ACCENT) +
            line(14, 11, 21, 11, ACCENT) + line(14, 16, 21, 16, ACCENT)),
    33361: ("Load Template", TEMPLATE + arrow(22, 12, 16, 12, ACCENT)),
    33359: ("Save Template", TEMPLATE + arrow(16, 12, 22, 12, ACCENT)),
    33360: ("Save Visible as Template", TEMPLATE + path("M14.5 19 C16 16 20 16 21.5 19 C20 22 16 22 14.5 19 Z", ACCENT) +
            circle(18, 19, 1, None, fill=ACCENT)),
    33354: ("Tiling", panels("grid")),
    32913: ("Preview Toolpaths", block_side(12, 8) + path("M5 12 V15 H9 V12 M12 12 V16 H16 V12", RESULT) +
            poly([(9, 2.5), (9, 9.5), (15, 6)], ACCENT, closed=True, fill=ACCENT)),
    32957: ("Toolpath Summary", page(4, 3, 13, 18) + line(7, 8, 14, 8, INK, w=1) + line(7, 11.5, 14, 11.5, INK, w=1) +
            circle(17, 17, 4.5, ACCENT, fill=PAPER) + path("M17 14.5 V17 H19", ACCENT)),
    32902: ("Save Toolpaths", page(3, 3, 12, 18) + line(5.5, 8, 12.5, 8, RESULT) + line(5.5, 12, 12.5, 12, RESULT) +
            line(5.5, 16, 10, 16, RESULT) + arrow(15, 12, 21.5, 12, ACCENT)),
    33163: ("Switch to 3D on Calculate", path("M13 8 L19 11.5 V18.5 L13 22 L7 18.5 V11.5 Z", INK) + path("M7 11.5 L13 15 L19 11.5 M13 15 V22", INK, w=1) +
            arrow(3, 3, 9, 8, ACCENT)),
    # The model's commands.
    33247: ("Component from Simulation", block_side(13, 8) + path("M5 13 C7 17 10 17 12 13 C14 17 17 17 19 13", RESULT) + arrow(12, 10, 12, 3, ACCENT)),
    33355: ("Vector Boundary of Components", path("M6 16 C4 10 9 5 13 7 C18 4 22 10 18 15 C16 20 9 20 6 16 Z", RESULT) +
            path("M4 17 C1.5 9 8.5 2.5 13 5 C19 2 24 10 20 16 C17.5 22 7.5 22 4 17 Z", ACCENT, dash=True, w=1)),
    33341: ("Split Component with Vector", path("M5 16 C3 10 8 5 12 7 C17 4 21 10 18 15 C16 20 8 20 5 16 Z", RESULT) +
            line(4, 21, 20, 3, INK)),
    33332: ("Merge Components", circle(8, 12, 5, RESULT) + circle(16, 12, 5, RESULT) + plus(12, 12, 2.5, INK)),
    # The relief as a picture in a frame, and the model's volume measured.
    33246: ("Save Relief Picture", rect(3, 4, 18, 16, INK, r=1) + path("M5 17 C8 8 13 8 16 17", RESULT) +
            path("M9 17 C11 12 14 12 19 17", RESULT, w=1) + arrow(14, 8, 21, 8, ACCENT)),
    33385: ("Model Volume", path("M3 18 C6 7 13 7 16 18 Z", RESULT) + line(2.5, 18, 21.5, 18, INK) +
            arrow(19, 17, 19, 6, ACCENT, both=True) + line(17, 6, 21, 6, INK, w=1)),
}
ICONS.update(TOOLPATH_ICONS)

TOOLPATH_IMAGES = {
    # The tool kinds of the toolpath list's rows, by kind code + 1 (280 also for none).
    280: ("Ball nose", cutter("ball")),
    281: ("End mill", cutter("end")),
    282: ("Radiused end mill", cutter("radend")),
    283: ("V-bit", cutter("vbit")),
    284: ("Engraving tool", cutter("engrave")),
    285: ("Radiused engraving tool", cutter("radengrave")),
    286: ("Through drill", cutter("drill")),
    287: ("Brad point drill", cutter("brad")),
    288: ("Form tool", cutter("form")),
    352: ("Diamond drag", cutter("drag")),
    # The tool database's kind icons, kinds 0 to 8 (kind 9 is 352): the same tools.
    140: ("Ball nose", cutter("ball")),
    141: ("End mill", cutter("end")),
    142: ("Radiused end mill", cutter("radend")),
    143: ("V-bit", cutter("vbit")),
    144: ("Engraving tool", cutter("engrave")),
    145: ("Radiused engraving tool", cutter("radengrave")),
    146: ("Through drill", cutter("drill")),
    147: ("Brad point drill", cutter("brad")),
    148: ("Form tool", cutter("form")),
    # The profile: which side, and which way round (climb runs with the cutter's turn).
    296: ("Outside, climb", around(True, False)),
    295: ("Outside, conventional", around(True, True)),
    298: ("Inside, climb", around(False, True)),
    297: ("Inside, conventional", around(False, False)),
    294: ("On the line, climb", around(True, False, on=True)),
    293: ("On the line, conventional", around(True, True, on=True)),
    # Corners of a profile with a tapered tool.
    336: ("Square corners", path("M4 20 V4 H20", INK, dash=True, w=1) + path("M6 20 V6 H20", RESULT)),
    337: ("Rounded corners", path("M4 20 V4 H20", INK, dash=True, w=1) + path("M6 20 V12 A6 6 0 0 1 12 6 H20", RESULT)),
    338: ("Sharpened, rounded", path("M4 20 V4 H20", INK, dash=True, w=1) + path("M6 20 V12 A6 6 0 0 1 12 6 H20", RESULT) +
          line(4, 4, 9, 9, ACCENT, w=2.2)),
    339: ("Sharpened, square", path("M4 20 V4 H20", INK, dash=True, w=1) + path("M6 20 V6 H20", RESULT) + line(4, 4, 8, 8, ACCENT, w=2.2)),
    # The tapercut's bottom: flat, or to the tool's point.
    276: ("A flat bottom", block_side(5, 15) + path("M6 5 L9 12 H15 L18 5", RESULT)),
    277: ("Carved to a point", block_side(5, 15) + path("M6 5 L12 17 L18 5", RESULT)),
    # The tiling modes.
    665: ("Panels", panels("grid")),
    666: ("Strips side by side", panels("columns")),
    667: ("Strips one above another", panels("rows")),
}

# The drawing toolbox's bitmaps that stand for a command's form (the form's panel
# icon, and the page's picture of the command): the same picture as the command.
FORM_BITMAPS = {
    166: 32787, 183: 32867, 234: 32925, 235: 32926, 236: 32927, 237: 32928, 247: 32827, 246: 32829, 250: 32994,
    344: 32831, 347: 33055, 377: 33126, 378: 33127, 426: 33133, 447: 33134, 458: 32848, 461: 33144, 478: 32828,
    479: 33155, 482: 33161, 908: 32830, 567: 33172, 593: 33221, 608: 33252, 655: 33265,
    # The toolpath toolbox's bitmaps of the decorative toolpath forms.
    583: 33243, 582: 33241, 329: 33059,
}


# ---- the cursors: data/cursors/<id>.svg, 32 x 32 --------------------------------------------------
def crosshair(x=10, y=10):
    arms = [(x, y - 9, x, y - 3), (x, y + 3, x, y + 9), (x - 9, y, x - 3, y), (x + 3, y, x + 9, y)]
    halo = "".join(line(*a, c=PAPER, w=3.5) for a in arms)
    return halo + "".join(line(*a, c=INK) for a in arms) + circle(x, y, 0.9, None, fill=ACCENT)


def pointer():
    shape = [(2, 2), (2, 20), (6.5, 15.8), (9.4, 22.2), (12.2, 21), (9.4, 14.8), (15.2, 14.8)]
    return poly(shape, PAPER, closed=True, fill=INK, w=1.5)


def ibeam(x=8):
    d = "M%s 3 H%s M%s 3 V19 M%s 19 H%s" % (_f(x - 3), _f(x + 3), _f(x), _f(x - 3), _f(x + 3))
    return path(d, PAPER, w=3.5) + path(d, INK)


def badge(els):
    """A 24-grid picture shrunk into the cursor's lower right corner on a paper card."""
    return rect(13, 13, 18.5, 18.5, None, fill=PAPER, r=3) + group(els, transform="translate(13.5 13.5) scale(0.72)", width=2)


def snap_badge(els):
    return badge(els)


CROSS_SPOT, POINTER_SPOT, BEAM_SPOT = (10, 10), (2, 2), (8, 11)


def cross_cursor(name, els):
    return (name, crosshair() + badge(els), CROSS_SPOT)


def pointer_cursor(name, els):
    return (name, pointer() + badge(els), POINTER_SPOT)


TAB = rect(8, 9, 8, 6, None, fill=RESULT)
EDGE = line(2, 12, 22, 12, INK)
CURSORS = {
    256: cross_cursor("Draw a smooth polyline", ICONS[32826][1]),
    257: cross_cursor("Draw a polyline", ICONS[32848][1]),
    327: cross_cursor("Close the polyline", poly([(4, 19), (8, 5), (20, 9), (17, 19)], INK) + line(17, 19, 4, 19, RESULT) + start(4, 19)),
    328: cross_cursor("Close the smooth polyline", path("M4 19 C2 10 8 4 12 5 S22 10 17 19", INK) + path("M17 19 C13 22 7 22 4 19", RESULT) + start(4, 19)),
    319: cross_cursor("Draw a rectangle", ICONS[32827][1]),
    320: cross_cursor("Draw an ellipse", ICONS[32829][1]),
    321: cross_cursor("Draw a circle", ICONS[32787][1]),
    477: cross_cursor("Draw a polygon", ICONS[32828][1]),
    478: cross_cursor("Draw a star", ICONS[33155][1]),
    2078: cross_cursor("Edit an arc", ICONS[32830][1]),
    304: pointer_cursor("Bend the text down", path("M3 8 C8 16 16 16 21 8", ACCENT) + arrow(12, 5, 12, 19, INK)),
    305: pointer_cursor("Bend the text up", path("M3 16 C8 8 16 8 21 16", ACCENT) + arrow(12, 19, 12, 5, INK)),
    315: pointer_cursor("Slide the text along its arc", path(arc_path(12, 20, 10, 200, 340), ACCENT) +
                        curved_arrow(12, 20, 6, 215, 325, INK)),
    316: pointer_cursor("Rotate", curved_arrow(12, 12, 8, 150, 400, INK)),
    306: pointer_cursor("Edit nodes", path("M3 20 C6 8 14 5 21 4") + node(3, 20) + node(21, 4) + node(11, 9)),
    313: pointer_cursor("Move the node", node(12, 12, ACCENT) + rect(8, 8, 8, 8, ACCENT, dash=True, sw=1) +
                        arrow(12, 8, 12, 2) + arrow(12, 16, 12, 22) + arrow(8, 12, 2, 12) + arrow(16, 12, 22, 12)),
    314: pointer_cursor("On the outline", path("M2 18 C8 4 16 4 22 18", ACCENT) + node(12, 8, RESULT)),
    307: pointer_cursor("Character spacing", group(letter_t(6, 6, 12) + letter_t(18, 6, 12)) + arrow(9, 21, 15, 21, ACCENT, both=True)),
    308: pointer_cursor("Character spacing, all", group(letter_t(6, 6, 12) + letter_t(18, 6, 12)) + arrow(2, 21, 22, 21, RESULT, both=True)),
    309: pointer_cursor("Line spacing", line(3, 5, 21, 5) + line(3, 19, 21, 19) + arrow(12, 8, 12, 16, ACCENT, both=True)),
    310: pointer_cursor("Line spacing, all", line(3, 5, 21, 5) + line(3, 19, 21, 19) + arrow(12, 2, 12, 22, RESULT, both=True)),
    311: pointer_cursor("Word spacing", line(2, 12, 8, 12) + line(16, 12, 22, 12) + arrow(9, 17, 15, 17, ACCENT, both=True)),
    312: pointer_cursor("Word spacing, all", line(2, 12, 8, 12) + line(16, 12, 22, 12) + arrow(2, 17, 22, 17, RESULT, both=True)),
    346: ("Place text", ibeam() + badge(letter_t(12, 4, 16)), BEAM_SPOT),
    322: pointer_cursor("Tabs: pick a toolpath vector", EDGE + TAB + cross(18, 4, 2.5)),
    323: pointer_cursor("Move or delete the tab", EDGE + TAB + arrow(10, 20, 3, 20, ACCENT) + arrow(14, 20, 21, 20, ACCENT)),
    324: pointer_cursor("Add a tab", EDGE + TAB + plus(19, 4, 3.5)),
    325: ("Zoom", magnifier(11, 11, 8) + plus(11, 11, 4), (11, 11)),
    326: ("Pan", ICONS[32795][1], (12, 12)),
    347: cross_cursor("Measure: pick a point", ICONS[33127][1]),
    348: cross_cursor("Measure: on a point", ICONS[33127][1] + node(12, 12, RESULT)),
    457: pointer_cursor("Transform mode", ICONS[33142][1]),
    # Snapping: the crosshair and what it has caught.
    475: ("No snap", crosshair(), CROSS_SPOT),
    476: ("Snap", crosshair() + circle(10, 10, 3.5, ACCENT, w=1), CROSS_SPOT),
    465: cross_cursor("Snap to a vertical guide", line(12, 2, 12, 22, ACCENT, dash=True)),
    466: cross_cursor("Snap to a horizontal guide", line(2, 12, 22, 12, ACCENT, dash=True)),
    467: cross_cursor("Snap to an intersection", line(12, 2, 12, 22, ACCENT, dash=True) + line(2, 12, 22, 12, ACCENT, dash=True) + node(12, 12, RESULT)),
    468: cross_cursor("Snap to the grid", "".join(circle(x, y, 1.2, None, fill=INK) for x in (4, 12, 20) for y in (4, 12, 20)) + node(12, 12, RESULT)),
    469: cross_cursor("Snap to an end point", line(3, 20, 18, 6) + node(18, 6, RESULT)),
    470: cross_cursor("Snap to a midpoint", line(3, 19, 21, 19) + poly([(12, 8), (16, 15), (8, 15)], RESULT, closed=True)),
    471: cross_cursor("Snap to a centre", circle(12, 12, 8.5) + node(12, 12, RESULT)),
    472: cross_cursor("Snap plumb with the last point", line(12, 2, 12, 22, ACCENT, dash=True) + node(12, 19, INK) + node(12, 5, RESULT)),
    473: cross_cursor("Snap level with the last point", line(2, 12, 22, 12, ACCENT, dash=True) + node(5, 12, INK) + node(19, 12, RESULT)),
    474: cross_cursor("Snap to an angle", line(3, 20, 21, 20) + line(3, 20, 17, 6, ACCENT, dash=True) + path(arc_path(3, 20, 9, -45, 0)) + node(17, 6, RESULT)),
    # Fillet and trim.
    479: cross_cursor("Fillet: pick a corner", path("M4 4 V20 H20")),
    480: cross_cursor("Fillet this corner", path("M4 4 V20 H20", INK, dash=True, w=1) + path("M4 4 V12 A8 8 0 0 0 12 20 H20", RESULT)),
    606: cross_cursor("Relieve along this edge", path("M4 4 V20 H20") + circle(4, 20, 5, RESULT) + line(4, 4, 4, 14, ACCENT, w=2.5)),
    607: cross_cursor("Restore the corner", path("M4 4 V12 A8 8 0 0 0 12 20 H20", RESULT) + path("M4 12 V20 H12", INK, dash=True, w=1) +
                     curved_arrow(15, 9, 5, 90, 300, ACCENT)),
    604: cross_cursor("Trim this piece", ICONS[33252][1]),
    605: cross_cursor("Trim: pick a piece", line(3, 12, 21, 12) + line(14, 3, 14, 21)),
}

# ---- the form pictures: data/images/<id>.svg ---------------------------------------------------------
LAYER = poly([(12, 6), (21, 10.5), (12, 15), (3, 10.5)], INK, closed=True)
EYE = path("M3 12 C6 6 18 6 21 12 C18 18 6 18 3 12 Z") + circle(12, 12, 3, None, fill=ACCENT)
LOCK = rect(5, 11, 14, 10, INK, fill=INK, r=1) + path("M8 11 V8 A4 4 0 0 1 16 8 V11") + circle(12, 16, 1.4, None, fill=PAPER)
IMAGES = {
    172: ("Circle by diameter", circle(12, 12, 9) + arrow(3, 12, 21, 12, ACCENT, both=True)),
    173: ("Circle by radius", circle(12, 12, 9) + node(12, 12) + arrow(12, 12, 21, 12, ACCENT)),
    373: ("A line span", line(3, 19, 21, 5, ACCENT) + node(3, 19) + node(21, 5)),
    374: ("A Bezier span", path("M3 19 C6 4 16 22 21 5", ACCENT) + line(3, 19, 6, 4, INK, dash=True, w=1) + line(21, 5, 16, 22, INK, dash=True, w=1) +
          node(3, 19) + node(21, 5)),
    375: ("An arc span", path(arc_path(12, 18, 9, 180, 360), ACCENT) + node(3, 18) + node(21, 18) + circle(12, 18, 1.3, None, fill=INK)),
    376: ("A span is measured", path("M3 15 C7 6 17 6 21 15", ACCENT) + node(3, 15) + node(21, 15) + arrow(3, 20, 21, 20, INK, both=True)),
    414: ("A visible layer", LAYER),
    415: ("A new or hidden layer", poly([(12, 6), (21, 10.5), (12, 15), (3, 10.5)], INK, closed=True, dash=True) + plus(18, 18, 3.5)),
    417: ("A locked layer, or remove the layer", group(LOCK, transform="translate(9 9) scale(0.6)", width=2.5) + cross(7, 7, 3.5)),
    418: ("Locked", LOCK),
    419: ("Visible", EYE),
    217: ("Move the layer down", LAYER.replace("6), (21", "4), (21") + arrow(12, 13, 12, 22, ACCENT)),
    218: ("Move the layer up", LAYER + arrow(12, 11, 12, 2, ACCENT)),
    423: ("Show or hide the layer window", rect(2.5, 3, 19, 18, INK, r=1) + line(2.5, 7, 21.5, 7) +
          poly([(12, 10), (18, 13), (12, 16), (6, 13)], ACCENT, closed=True) + path("M6 16 L12 19 L18 16", ACCENT)),
    427: ("Copies turned with the vector", path("M2.5 20 C6 6 18 6 21.5 20", ACCENT, dash=True, w=1) +
          group(rect(-2, -2, 4, 4), transform="translate(5.5 12.5) rotate(-60)") + rect(10, 5, 4, 4) +
          group(rect(-2, -2, 4, 4), transform="translate(18.5 12.5) rotate(60)")),
    434: ("Copies kept upright", path("M2.5 20 C6 6 18 6 21.5 20", ACCENT, dash=True, w=1) + rect(3.5, 10.5, 4, 4) + rect(10, 5, 4, 4) +
          rect(16.5, 10.5, 4, 4)),
    428: ("The total angle", path(arc_path(12, 12, 9, 180, 450), ACCENT) + line(12, 12, 3, 12) + line(12, 12, 12, 21) + node(12, 12)),
    429: ("The angle between copies", path(arc_path(12, 12, 9, 180, 240), ACCENT) + line(12, 12, 3, 12) +
          line(12, 12, 7.5, 4.2) + node(12, 12) + circle(3, 12, 1.5, None, fill=RESULT) + circle(7.5, 4.2, 1.5, None, fill=RESULT)),
    431: ("Spacing between the copies' centres", rect(2.5, 8, 7, 7) + rect(14.5, 8, 7, 7) + arrow(6, 19.5, 18, 19.5, ACCENT, both=True) +
          line(6, 16, 6, 21, INK, w=1) + line(18, 16, 18, 21, INK, w=1)),
    433: ("The gaps between the copies", rect(2.5, 8, 7, 7) + rect(14.5, 8, 7, 7) + arrow(9.5, 11.5, 14.5, 11.5, ACCENT, both=True)),
    435: ("Inverted corners", path("M3 8 A5 5 0 0 0 8 3 H16 A5 5 0 0 0 21 8 V16 A5 5 0 0 0 16 21 H8 A5 5 0 0 0 3 16 Z")),
    436: ("Square corners", rect(3, 3, 18, 18)),
    437: ("Rounded corners", rect(3, 3, 18, 18, INK, r=5)),
    544: ("The selection does not suit", rect(3, 6, 18, 12, INK, dash=True, sw=1) + cross(12, 12, 4)),
    545: ("The selection suits", path("M4 6 C9 3 15 9 20 6 V18 C15 21 9 15 4 18 Z", RESULT) + poly([(7, 12), (10.5, 15.5), (17, 8.5)], START, w=2.2)),
    341: ("An outline font", group(letter_t(0, 0, 13), transform="translate(9 5)") + group(letter_t(0, 0, 13, ACCENT), transform="translate(15 7)")),
    610: ("Another kind of font", path("M6 20 L12 4 L18 20 M8.5 14 H15.5") + node(12, 4, ACCENT)),
}


# ---- the toolpath forms' pictures: quick engrave, the 3D forms and the pocket patterns ----------------
# An L-shaped letter: what the quick engrave pictures engrave.
LETTER_L = [(4, 3), (11, 3), (11, 14), (20, 14), (20, 21), (4, 21)]


def hatch(lines, c=RESULT):
    return "".join(line(x1, y1, x2, y2, c, w=1) for x1, y1, x2, y2 in lines)


def letter_hatch(vertical=False):
    """Raster passes across the L: rows through the stem and foot (or columns)."""
    if vertical:
        return hatch([(x, 4.5, x, 19.5) for x in (6, 9)] + [(x, 15.5, x, 19.5) for x in (12.5, 15.5, 18.5)])
    return hatch([(5.5, y, 9.5, y) for y in (5.5, 8.5, 11.5)] + [(5.5, y, 18.5, y) for y in (15.5, 19)])


def levels(els):
    """A relief in section with the material above it: the 3D forms' strategy pictures."""
    return path("M2.5 21 C6 21 7 12 12 12 C17 12 18 21 21.5 21", INK) + els


# The pocket and 3D finishing patterns' cut direction: climb runs anticlockwise round the boundary.
# The direction is shown under the box: the way the tool runs along its bottom edge.
def pocket_box(climb, profile=True):
    els = rect(3, 2.5, 18, 15, INK)
    if profile:
        els += arrow(19, 21, 5, 21, ACCENT) if climb else arrow(5, 21, 19, 21, ACCENT)
    return els


def zigzag(inset):
    x0, x1, y0, y1 = 3 + inset, 21 - inset, 2.5 + inset, 17.5 - inset
    pts = []
    for k in range(4):
        y = y0 + k * (y1 - y0) / 3.0
        pts += [(x0, y), (x1, y)] if k % 2 == 0 else [(x1, y), (x0, y)]
    return poly(pts, RESULT, w=1)


ICONS[33137] = ("Quick Engrave", letter_t(9, 8, 12, RESULT) + poly([(14, 2.5), (21, 2.5), (17.5, 10)], INK, closed=True) +
                line(17.5, 10, 17.5, 13, ACCENT, w=1) + line(4, 21.5, 14, 21.5, ACCENT, w=1))
FORM_BITMAPS[455] = 33137
IMAGES.update({
    448: ("A cross-hatched raster fill", poly(LETTER_L, INK, closed=True) + letter_hatch() + letter_hatch(True)),
    449: ("A raster fill", poly(LETTER_L, INK, closed=True) + letter_hatch()),
    450: ("An outline", poly(LETTER_L, RESULT, closed=True)),
    451: ("Nose cone passes", path("M3 6 H8 L12 16 L16 6 H21", INK) + path("M9.5 8 L12 14 L14.5 8", RESULT) +
          arrow(12, 3, 12, 8, ACCENT)),
    452: ("An offset fill", poly(LETTER_L, INK, closed=True) +
          poly([(6.5, 5.5), (8.5, 5.5), (8.5, 16.5), (17.5, 16.5), (17.5, 18.5), (6.5, 18.5)], RESULT, closed=True, w=1)),
    533: ("3D roughing", path("M2.5 21 C6 21 7 11 12 11 C17 11 18 21 21.5 21", INK) +
          path("M2.5 17 H7 V13 H9.5 V9 H14.5 V13 H17 V17 H21.5", RESULT)),
    539: ("3D finishing", path("M2.5 21 C6 21 7 11 12 11 C17 11 18 21 21.5 21", INK) +
          path("M2.5 18.5 C6 18.5 7 8.5 12 8.5 C17 8.5 18 18.5 21.5 18.5", RESULT) + arrow(12, 3, 12, 7, ACCENT)),
    531: ("Raster roughing along X", rect(3, 3, 18, 18, INK) + hatch([(5, y, 19, y) for y in (6, 9.5, 13, 16.5)]) +
          arrow(5, 20, 19, 20, ACCENT)),
    532: ("Raster roughing along Y", rect(3, 3, 18, 18, INK) + hatch([(x, 5, x, 19) for x in (6, 9.5, 13, 16.5)]) +
          arrow(20, 19, 20, 5, ACCENT)),
    534: ("Z levels cleared along X", levels(hatch([(3, 5, 21, 5), (3, 8.5, 21, 8.5)]) + arrow(14, 2.5, 20, 2.5, ACCENT))),
    536: ("Z levels cleared along Y", levels(hatch([(x, 3, x, 9.5) for x in (5, 9, 13, 17)]) + arrow(20, 9.5, 20, 3, ACCENT))),
    535: ("Z levels cleared by offsets", levels(rect(4, 3, 16, 7, RESULT, sw=1) + rect(7, 4.75, 10, 3.5, RESULT, sw=1))),
    291: ("Offset passes, conventional", pocket_box(False) + rect(6, 5.5, 12, 9, RESULT, sw=1) + rect(9, 8.5, 6, 3, RESULT, sw=1)),
    292: ("Offset passes, climb", pocket_box(True) + rect(6, 5.5, 12, 9, RESULT, sw=1) + rect(9, 8.5, 6, 3, RESULT, sw=1)),
    439: ("Raster passes", pocket_box(False, False) + zigzag(2)),
    440: ("Raster passes and a boundary pass, conventional", pocket_box(False) + zigzag(2)),
    441: ("Raster passes and a boundary pass, climb", pocket_box(True) + zigzag(2)),
    442: ("Raster passes clear of the boundary pass, conventional", pocket_box(False) + zigzag(4)),
    443: ("Raster passes clear of the boundary pass, climb", pocket_box(True) + zigzag(4)),
})


# ---- the file types' icons: data/icons/<name>.svg, shown by file managers --------------------------
# A page with what the file holds: vectors and a V-groove, a relief, a component, a 3D model.
DOCUMENT_ICONS = {
    "ktp_icon": ("A job", page(4, 2, 16, 20) + path("M7.5 17 C9 10 13 15 16.5 8", ACCENT) + poly([(8, 11), (10, 14), (12, 11)], RESULT)),
    "ktp3d_icon": ("A 3D job", page(4, 2, 16, 20) + path("M7 17 C9 9 15 9 17 17", RESULT) + path("M7 17 C9 13 15 13 17 17", RESULT, w=1) +
                   line(7, 17, 17, 17)),
    "3dclip_icon": ("A component", page(4, 2, 16, 20) + rect(7, 9, 10, 9, ACCENT, dash=True, sw=1) +
                    path("M8.5 16.5 C10 11 14 11 15.5 16.5", RESULT)),
    "q3m_icon": ("A 3D model", page(4, 2, 16, 20) + path("M7 17 C9 9 15 9 17 17", RESULT) + line(9.5, 12.5, 9.5, 17, INK, w=1) +
                 line(12, 11, 12, 17, INK, w=1) + line(14.5, 12.5, 14.5, 17, INK, w=1) + line(7, 17, 17, 17)),
}


def document(grid, title, body):
    # Qt's renderer reads SVG Tiny 1.2: plain shapes, presentation attributes, no CSS.
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- Tapercut Pro: %s. Drawn for this project (tools/art/make_art.py); GPL-3.0-or-later. -->\n"
            '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="%d" height="%d" viewBox="0 0 %d %d" '
            'fill="none" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round">\n%s\n</svg>\n'
            % (title.replace("--", "-"), grid, grid, grid, grid, _f(STROKE), body))


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    icons = os.path.join(DATA, "icons")
    cursors = os.path.join(DATA, "cursors")
    images = os.path.join(DATA, "images")
    for cid, (title, body) in sorted(ICONS.items()):
        write(icons, "%d.svg" % cid, document(ICON_GRID, title, body))
    spots = ["# Hot spots of the design view's cursors: id x y, in pixels of the 32 x 32 picture.",
             "# Written by tools/art/make_art.py."]
    for cid, (title, body, spot) in sorted(CURSORS.items()):
        write(cursors, "%d.svg" % cid, document(CURSOR_GRID, title, body))
        spots.append("%d %d %d" % (cid, spot[0], spot[1]))
    write(cursors, "hotspots.txt", "\n".join(spots) + "\n")
    IMAGES.update(TOOLPATH_IMAGES)
    for iid, (title, body) in sorted(IMAGES.items()):
        write(images, "%d.svg" % iid, document(ICON_GRID, title, body))
    for name, (title, body) in sorted(DOCUMENT_ICONS.items()):
        write(icons, "%s.svg" % name, document(ICON_GRID, title, body))
    for bitmap, command in sorted(FORM_BITMAPS.items()):
        title, body = ICONS[command]
        write(images, "%d.svg" % bitmap, document(ICON_GRID, title, body))
    print("%d icons, %d cursors, %d pictures" % (len(ICONS), len(CURSORS), len(IMAGES) + len(FORM_BITMAPS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

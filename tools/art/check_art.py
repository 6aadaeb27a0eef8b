#!/usr/bin/env python3
"""Checks the drawn pictures against data/icons/STYLE.md with Python's own XML reader.

Reads the data folder's path on standard input (or as the first argument) and
prints one line per fault, then "ok <count>" when there was none (exit 0) or
"faults <count>" (exit 1). Checked: each SVG parses, is an <svg> with the grid's
viewBox (24 for icons and pictures, 32 for cursors) and the 1.5 stroke, uses only
the palette's colours, and carries nothing that reaches outside the file (no
images, text, scripts, links or CSS); every cursor has a hot spot inside its
picture and every hot spot a cursor.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

PALETTE = {"#1f2933", "#2f80ed", "#f2994a", "#27ae60", "#ffffff", "none"}
COLOUR_ATTRS = ("fill", "stroke", "stop-color", "color")
FORBIDDEN_TAGS = {"image", "text", "tspan", "script", "foreignObject", "use", "style", "a"}
OTHER_ART = set(range(630, 635))  # the simulation panel's buttons, drawn with their panel
NS = "{http://www.w3.org/2000/svg}"


def check_svg(path, grid, faults):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        faults.append("%s: does not parse (%s)" % (path, e))
        return
    if root.tag != NS + "svg":
        faults.append("%s: the root is %s, not svg" % (path, root.tag))
        return
    if root.get("viewBox", "").split() != ["0", "0", str(grid), str(grid)]:
        faults.append("%s: viewBox %r is not the %d grid" % (path, root.get("viewBox"), grid))
    if root.get("stroke-width") != "1.5":
        faults.append("%s: the stroke is not 1.5 units" % path)
    for el in root.iter():
        tag = el.tag.replace(NS, "")
        if tag in FORBIDDEN_TAGS:
            faults.append("%s: <%s> is not allowed" % (path, tag))
        for name, value in el.attrib.items():
            local = re.sub(r"^\{.*\}", "", name)
            if local in ("style", "href", "class"):
                faults.append("%s: attribute %s is not allowed" % (path, local))
            if local in COLOUR_ATTRS and value.lower() not in PALETTE:
                faults.append("%s: colour %s=%s is not in the palette" % (path, local, value))


def check_hot_spots(folder, faults):
    cursors = {int(n[:-4]) for n in os.listdir(folder) if n.endswith(".svg")}
    spots = {}
    with open(os.path.join(folder, "hotspots.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            cid, x, y = (int(v) for v in line)
            spots[cid] = (x, y)
    for cid in sorted(cursors - set(spots)):
        faults.append("cursor %d has no hot spot" % cid)
    for cid in sorted(set(spots) - cursors):
        faults.append("hot spot %d has no cursor" % cid)
    for cid, (x, y) in sorted(spots.items()):
        if not (0 <= x < 32 and 0 <= y < 32):
            faults.append("cursor %d: hot spot (%d, %d) lies outside its picture" % (cid, x, y))


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else sys.stdin.read().strip()
    faults = []
    count = 0
    for sub, grid in (("icons", 24), ("cursors", 32), ("images", 24)):
        folder = os.path.join(data, sub)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".svg") or (sub == "images" and name[:-4].isdigit() and int(name[:-4]) in OTHER_ART):
                continue
            check_svg(os.path.join(folder, name), grid, faults)
            count += 1
    check_hot_spots(os.path.join(data, "cursors"), faults)
    for f in faults:
        print(f)
    print("faults %d" % len(faults) if faults else "ok %d" % count)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

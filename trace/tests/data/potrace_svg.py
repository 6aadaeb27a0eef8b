# Runs Debian's potrace program on a boolean image and reads its SVG back as
# rings in image coordinates (x right, y down, pixel corners), Béziers flattened
# to about 0.01 pixel. Used by the tracing tests as an independent oracle.
import os, re, shutil, subprocess, tempfile
import numpy as np
from PIL import Image
def potrace_polys(img, alpha=1.0, opt=0.2):
    """(rings, segment count) of potrace's trace of img (True = ink)."""
    h, w = img.shape
    d = tempfile.mkdtemp()
    pbm = os.path.join(d, 'in.pbm')
    Image.fromarray((~img).astype(np.uint8) * 255).convert('1').save(pbm)
    try:
        svg = subprocess.run(['potrace', '-s', '-a', str(alpha), '-O', str(opt), '-t', '0', '-z', 'white',
                              '-o', '-', pbm], capture_output=True, text=True, check=True).stdout
    finally:
        shutil.rmtree(d)
    tr = re.search(r'translate\(([-\d.]+),([-\d.]+)\) scale\(([-\d.]+),([-\d.]+)\)', svg)
    tx, ty, sx, sy = map(float, tr.groups())
    rings, segs = [], 0
    for d_ in re.findall(r' d="([^"]*)"', svg):
        toks = re.findall(r'[MmCcLlZz]|-?[\d.]+', d_)
        i = 0; cur = (0.0, 0.0); start = cur; ring = None; cmd = None
        def num():
            nonlocal i
            v = float(toks[i]); i += 1; return v
        while i < len(toks):
            t = toks[i]
            if t.isalpha(): cmd = t; i += 1
            if cmd in 'Zz':
                if ring: rings.append(ring)
                ring = None; cur = start; continue
            if cmd in 'Mm':
                x, y = num(), num()
                cur = (cur[0] + x, cur[1] + y) if cmd == 'm' else (x, y)
                start = cur; ring = [cur]; cmd = 'l' if cmd == 'm' else 'L'; continue
            if cmd in 'Ll':
                x, y = num(), num()
                p = (cur[0] + x, cur[1] + y) if cmd == 'l' else (x, y)
                ring.append(p); cur = p; segs += 1; continue
            if cmd in 'Cc':
                v = [num() for _ in range(6)]
                if cmd == 'c': v = [v[k] + cur[k % 2] for k in range(6)]
                p0 = cur; p1 = (v[0], v[1]); p2 = (v[2], v[3]); p3 = (v[4], v[5])
                ln = sum(np.hypot(b[0]-a[0], b[1]-a[1]) for a, b in [(p0,p1),(p1,p2),(p2,p3)])
                n = max(2, int(ln * abs(sx) / 0.01) + 1)
                for k in range(1, n + 1):
                    t_ = k / n; s_ = 1 - t_
                    ring.append((s_**3*p0[0]+3*s_*s_*t_*p1[0]+3*s_*t_*t_*p2[0]+t_**3*p3[0], s_**3*p0[1]+3*s_*s_*t_*p1[1]+3*s_*t_*t_*p2[1]+t_**3*p3[1]))
                cur = p3; segs += 1; continue
    out = [[(tx + sx * x, ty + sy * y) for x, y in r] for r in rings]
    return out, segs

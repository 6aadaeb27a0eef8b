#!/usr/bin/python3
"""Writes the sister-product fixtures of the import tests from the file tables,
field by field with struct, independently of the program's writers: 3D data
files (.q3d), model files (.q3m) and photo-engraving documents (.qpc), each
good or wrong in one way. Each fixture is a list of streams (a path inside the
compound file and its bytes; a path ending in '/' is an empty storage) in a
".streams" file: u16 path length, the UTF-8 path, u32 byte count, the bytes.
The tests pack them into compound files with the storage layer's writer and
list them with olefile. Run it in this folder; the outputs are committed beside
it."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NO_DATA = 9999999.0


class Archive:
    """An archive in load order: little-endian values, narrow strings, objects
    by class tag (a new class 0xFFFF, schema, name; a known one 0x8000 | index),
    classes and objects sharing one index map counted from 1."""

    def __init__(self):
        self.b = bytearray()
        self.classes = {}
        self.next = 1

    def i32(self, v): self.b += struct.pack('<i', v); return self
    def u8(self, v): self.b += struct.pack('<B', v); return self
    def u16(self, v): self.b += struct.pack('<H', v); return self
    def f32(self, v): self.b += struct.pack('<f', v); return self
    def f64(self, v): self.b += struct.pack('<d', v); return self
    def raw(self, data): self.b += data; return self

    def text(self, s):
        data = s.encode('cp1252')
        assert len(data) < 255
        return self.u8(len(data)).raw(data)

    def null(self): return self.u16(0)

    def obj(self, name, body, schema=1):
        if name in self.classes:
            self.u16(0x8000 | self.classes[name])
        else:
            self.u16(0xFFFF).u16(schema).u16(len(name)).raw(name.encode('ascii'))
            self.classes[name] = self.next
            self.next += 1
        self.next += 1  # the object's own index
        body(self)
        return self


def stream(*parts):
    a = Archive()
    for p in parts:
        p(a)
    return bytes(a.b)


# ---- objects -----------------------------------------------------------------------

def parameter(name, kind, value):
    def body(a):
        a.i32(2).text(name).i32(kind)
        a.i32(value) if kind == 1 else a.text(value)
    return lambda a: a.obj('utParameter', body)


HEADER_KEYS = [('ParametersVersion', 1, 1), ('ProgramName', 3, 'Modeller'), ('ProgramVersion', 3, '2.0'),
               ('BuildDate', 3, '2020-01-01'), ('Author', 3, 'x'), ('ProductId', 1, 7), ('MajorVersion', 1, 2),
               ('MinorVersion', 1, 0)]


def header(drop=None):
    keys = [k for k in HEADER_KEYS if k[0] != drop]

    def body(a):
        a.i32(1).i32(len(keys))
        for k in keys:
            parameter(*k)(a)
    return lambda a: a.obj('utParameterList', body)


# Z origins: 0 on the top, 1 in the middle, 2 on the table.
def block_record(in_mm, width, height, thickness, z_origin):
    z = {0: (-thickness, 0.0), 1: (-thickness / 2, thickness / 2), 2: (0.0, thickness)}[z_origin]

    def write(a):
        a.i32(5).u8(1 if in_mm else 0).u8(1 if z_origin == 0 else 0)
        for v in (0.0, 0.0, z[0], width, height, z[1]):
            a.f64(v)
        a.i32(0).i32(z_origin)
    return write


def block(in_mm, width, height, thickness, z_origin):
    return lambda a: a.obj('mcMaterialBlock', block_record(in_mm, width, height, thickness, z_origin))


def height_block(columns, rows, size_x, size_y, origin_x, origin_y, heights):
    """Version 2 of the height block: a 64-byte header, then every height."""
    b = struct.pack('<IIiiii', 2, 1, columns, rows, 0, 0)
    b += struct.pack('<9f', size_x, size_y, size_x / columns, size_y / rows, origin_x, origin_y, 0.0,
                     math.nan, math.nan)
    b += struct.pack('<I', 1)
    assert len(b) == 64
    return b + struct.pack('<%df' % len(heights), *heights)


def relief(columns, rows, size_x, size_y, origin_x, origin_y, heights):
    data = height_block(columns, rows, size_x, size_y, origin_x, origin_y, heights)

    def body(a):
        a.i32(1).i32(0x7F7F7F).text('').f32(0.0).f32(0.0)  # version 1: colour, texture, limits
        a.i32(len(data)).raw(data)                          # uncompressed heights
    return lambda a: a.obj('rlfDrawableRelief', body)


def rectangle(x0, y0, x1, y1):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]

    def line(p, q):
        def body(a):
            a.i32(2).i32(1)  # span version 2, a plain line
            for v in (p[0], p[1], 0.0, q[0], q[1], 0.0):
                a.f64(v)
            a.i32(1)
        return body

    def contour(a):
        a.i32(3).i32(0).f64(0.001).u8(0).f64(0.0).u8(0).i32(4)
        for p, q in zip(corners, corners[1:]):
            a.obj('vdLineSpan', line(p, q))
        a.raw(bytes(16)).i32(0)

    def group(a):
        a.i32(3).i32(1)
        a.obj('vdContour', contour)
        a.u8(1).raw(bytes(16))
    return lambda a: a.obj('vdContourGroup', group)


def end_mill(a):
    """A 6 mm end mill: the tool record and the tool data, both version 1."""
    a.i32(1).i32(1).f32(3.0).f32(20.0)
    a.i32(1).u8(1)
    for v in (6.0, 2.0, 2.4, 1000.0, 300.0):  # diameter, stepdown, stepover, feed, plunge
        a.f64(v)
    a.i32(1).i32(18000).i32(1).i32(0)  # mm/min, spindle, tool number, no name
    a.null().null().i32(0)             # no curves, no profile block
    a.i32(1)                           # the end mill's own version


# Move records: kind, start X Y Z, end X Y Z (f32), length 32.
START, SECTION_START, SECTION_END, RAPID, FEED, PLUNGE, RETRACT, END = 9, 0, 1, 2, 3, 7, 8, 10


def move(kind, s, e):
    return struct.pack('<i6fi', kind, *s, *e, 32)


HOME = (0.0, 0.0, 20.0)
CUT = [(80.0, 50.0, -2.0), (70.0, 50.0, -2.0), (50.0, 70.0, -2.0), (40.0, 70.0, -2.0)]


def moves():
    """From home to above the cut, down, three feeds at Z -2, up and home."""
    above, last = (80.0, 50.0, 5.0), CUT[-1]
    m = move(START, HOME, HOME) + move(RAPID, HOME, above) + move(PLUNGE, above, CUT[0])
    m += move(SECTION_START, CUT[0], CUT[0])
    for p, q in zip(CUT, CUT[1:]):
        m += move(FEED, p, q)
    m += move(RETRACT, last, (last[0], last[1], 5.0)) + move(SECTION_END, (last[0], last[1], 5.0), (last[0], last[1], 5.0))
    return m + move(END, HOME, HOME)


def toolpath(name, serial):
    data = moves()

    def body(a):
        a.i32(1).raw(bytes([serial]) * 16).text(name)
        a.obj('mcEndMillTool', end_mill)
        a.i32(2).u8(1).f64(5.0).f64(5.0).f32(0.0).f32(0.0).f32(20.0).f32(0.0)  # position data
        a.u8(0).i32(len(data)).raw(data)  # no source vectors, the moves
    return lambda a: a.obj('mcToolpath', body)


def versioned(version, obj):
    return stream(lambda a: a.i32(version), obj)


# ---- 3D data files -----------------------------------------------------------------------

# A 4 x 3 relief over 40 x 30 at (10, 5): a raised middle on a base at -1.
RELIEF_HEIGHTS = [-1.0] * 4 + [-1.0, 2.0, 3.0, -1.0] + [-1.0] * 4


def q3d(thickness=18.0, z_origin=2, sides=1, machining=True, application=True, relief_version=1, drop=None):
    s = {'Version': stream(lambda a: a.i32(1), header(drop)),
         'MaterialData/MaterialBlock': stream(lambda a: a.i32(0), block(True, 100, 50, thickness, z_origin))}
    if machining:
        s['MachiningData/MachiningDataInfo'] = struct.pack('<ii', 1, sides)
        for side in range(max(1, sides)):
            p = 'MachiningData/MachiningData_%d/' % side
            s[p + 'Relief'] = versioned(relief_version, relief(4, 3, 40, 30, 10, 5, RELIEF_HEIGHTS))
            s[p + 'Boundary'] = versioned(1, rectangle(10, 5, 50, 35))
            s[p + 'Roughing_0'] = versioned(1, toolpath('Roughing' if side == 0 else 'Other side', 2 * side + 1))
            if side == 0:
                s[p + 'Finishing_0'] = versioned(1, toolpath('Finishing', 2))
            s[p + 'MachiningSideInfo'] = stream(lambda a: a.i32(1).text('Side').i32(7).i32(3).i32(0))
    if application:
        s['ApplicationData/'] = b''
    return s


# ---- model files -----------------------------------------------------------------------------

def relief_header(version=1, layout=1, columns=4, rows=3, units=0, width=40.0, height=30.0):
    def write(a):
        a.i32(version).text('Modeller').i32(0).i32(0).text('').text('').u8(0)
        a.i32(layout).i32(0).i32(0).i32(columns).i32(rows).i32(units)
        for v in (width, height, 10.0, 5.0, 0.0):
            a.f32(v)
    return stream(write)


# 4 x 3 heights: zero all round a raised 2 x 1 middle.
MODEL_HEIGHTS = [0.0] * 4 + [0.0, 2.0, 2.0, 0.0] + [0.0] * 4


def view_data(count=None, extra=0):
    data = struct.pack('<12f', *MODEL_HEIGHTS) + bytes(extra)
    return struct.pack('<i', len(data) if count is None else count) + data


def q3m(version_data=True, toolpaths=True, position_version=1, header=None, view=None, toolpath_count=2,
        heights=True):
    s = {'PositionData/Position': stream(lambda a: a.i32(position_version), block_record(True, 100, 50, 18, 2),
                                         lambda a: a.u8(0).f64(0.0))}
    if version_data:
        s['VersionData/Version'] = header if header is not None else relief_header()
    if heights:
        s['ReliefData/ViewData'] = view if view is not None else view_data()
    s['VectorData/Boundary'] = versioned(1, rectangle(10, 5, 50, 35))
    if toolpaths:
        s['ToolpathData/Toolpath'] = stream(lambda a: a.i32(toolpath_count), toolpath('Model', 4), lambda a: a.null())
    return s


# ---- photo engravings ----------------------------------------------------------------------

def bmp24(width, height, bgr):
    """An uncompressed 24-bit BMP of one colour, rows padded to four bytes."""
    row = bytes(bgr) * width
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


RED = (0, 0, 255)


def qpc(tools=True, toolpaths=True, mask_columns=2, picture=None, count=None):
    s = {'GlyphoraData/' + n: b'\0' for n in ('Data', 'Simulation', 'ToolpathParameters')}
    if tools:
        s['GlyphoraData/Tools'] = b'\0'
    s['GlyphoraData/MaterialSize'] = stream(block_record(True, 100, 50, 18, 2))
    mask = [NO_DATA] + [1.0] * (2 * mask_columns - 1)  # the first cell has no data
    s['ReliefData/ImageRelief'] = stream(relief(mask_columns, 2, 20, 20, 0, 0, mask))
    image = picture if picture is not None else bmp24(2, 2, RED)
    # Kind 4 is not the BMP kind: the signature decides.
    s['ImageData/Image'] = struct.pack('<ii', 4, len(image) if count is None else count) + image
    if toolpaths:
        s['ToolpathData/Toolpath'] = stream(lambda a: a.i32(1), toolpath('Photo', 5))
    return s


FILES = {
    # 3D data files.
    'q3d-mm': q3d(),
    'q3d-three-sides': q3d(sides=3),
    'q3d-no-application': q3d(application=False),
    'q3d-no-machining': q3d(machining=False),
    'q3d-no-author': q3d(drop='Author'),
    'q3d-relief-v2': q3d(relief_version=2),
    'q3d-18.0005': q3d(thickness=18.0005),
    'q3d-18.002': q3d(thickness=18.002),
    'q3d-z-on-top': q3d(z_origin=0),
    'q3d-0.75': q3d(thickness=0.75),
    # Model files.
    'q3m-mm': q3m(),
    'q3m-no-version': q3m(version_data=False),
    'q3m-no-toolpaths': q3m(toolpaths=False),
    'q3m-old-layout': q3m(header=relief_header(layout=0)),
    'q3m-view-too-long': q3m(view=view_data(extra=4)),
    'q3m-position-v2': q3m(position_version=2),
    'q3m-view-count-huge': q3m(view=view_data(count=0x7FFFFFFF)),
    'q3m-toolpath-count-huge': q3m(toolpath_count=0x7FFFFFFF),
    'q3m-grid-2^29': q3m(header=relief_header(columns=1 << 15, rows=1 << 14)),
    'q3m-width-nan': q3m(header=relief_header(width=math.nan)),
    'q3m-header-v2': q3m(header=relief_header(version=2)),
    # A grid of 2^27 cells (half a gigabyte of heights) over the 12 heights of
    # ViewData, in either layout, and over no heights at all.
    'q3m-grid-beyond-heights': q3m(header=relief_header(columns=1 << 13, rows=1 << 14)),
    'q3m-old-layout-grid-beyond-heights': q3m(header=relief_header(layout=0, columns=1 << 13, rows=1 << 14)),
    'q3m-no-heights-grid-2^27': q3m(header=relief_header(columns=1 << 13, rows=1 << 14), heights=False),
    # Photo engravings.
    'qpc': qpc(),
    'qpc-wide-mask': qpc(mask_columns=3),
    'qpc-no-tools': qpc(tools=False),
    'qpc-not-a-picture': qpc(picture=b'%!PS\0\0\0\0'),
    'qpc-image-count-huge': qpc(count=0x7FFFFFFF),
}


def write_streams(path, streams):
    with open(path, 'wb') as f:
        for name in sorted(streams):
            data = streams[name]
            encoded = name.encode('utf-8')
            f.write(struct.pack('<H', len(encoded)) + encoded + struct.pack('<I', len(data)) + data)


if __name__ == '__main__':
    for name, streams in FILES.items():
        write_streams(os.path.join(HERE, name + '.streams'), streams)

#!/usr/bin/python3
"""Writes the component-node fixtures of cmObjectNodeStoreTest and cmModelNodeTest
from the stored-form tables, field by field, independently of the program's
writers. Run it in this folder; the outputs are committed beside it."""
import struct

DBL_MAX = 1.7976931348623157e308


def i32(v): return struct.pack('<i', v)
def u32(v): return struct.pack('<I', v)
def u16(v): return struct.pack('<H', v)
def u8(v): return struct.pack('<B', v)
def f32(v): return struct.pack('<f', v)
def f64(v): return struct.pack('<d', v)
def point(x, y): return f64(x) + f64(y)
def box(x0, y0, x1, y1): return point(x0, y0) + point(x1, y1)
def matrix(rows): return b''.join(f64(v) for row in rows for v in row)


def wide(text):
    """Archive string, wide form: 0xFF, 0xFFFE, a length byte (< 255), UTF-16LE."""
    units = text.encode('utf-16-le')
    assert len(units) // 2 < 255
    return u8(0xFF) + u16(0xFFFE) + u8(len(units) // 2) + units


def new_class(name, schema=1):
    return u16(0xFFFF) + u16(schema) + u16(len(name)) + name.encode('ascii')


NULL_OBJECT = u16(0)
NODE_ID = bytes(range(16))
PREVIEW_ID = bytes(range(0x20, 0x30))
INVALID = point(DBL_MAX, DBL_MAX)
TO_WORLD = [[2, 0, 10], [0, 2, 20], [0, 0, 1]]
TO_LOCAL = [[0.5, 0, -5], [0, 0.5, -10], [0, 0, 1]]


def parameter_list(parameters):
    """utParameterList (version 1) holding utParameter objects (version 2)."""
    out = new_class('utParameterList') + i32(1) + i32(len(parameters))
    for index, (name, kind, value) in enumerate(parameters):
        # The first parameter brings its class; later ones refer to it (class 3 in
        # the archive's map: list class 1, list 2, parameter class 3).
        out += new_class('utParameter') if index == 0 else u16(0x8000 | 3)
        out += i32(2) + wide(name) + i32(kind) + value
    return out


def node(version, colour, colour_mode=None, parameters=None, tilt=(0, 0.0, INVALID, INVALID),
         name='Rose', preview=PREVIEW_ID, z_range=(0.0, 2.5), to_world=TO_WORLD, to_local=TO_LOCAL):
    out = i32(version) + NODE_ID + u8(0) + i32(1)
    out += matrix(to_world) + matrix(to_local)
    out += NULL_OBJECT                                  # no parent
    out += box(0, 0, 4, 3) + box(10, 20, 18, 26)
    out += f32(1.5) + f32(0.25)
    out += parameter_list(parameters) if parameters else NULL_OBJECT
    if version > 1: out += u32(colour)
    if version > 2: out += u32(colour)                  # retired copy
    if version > 3: out += f32(2.0)                     # xyScale
    if version > 4:
        enabled, angle, start, end = tilt
        out += u8(enabled) + f64(angle) + start + end
        out += u8(0) + f64(0.5) + INVALID + INVALID     # no fade
    if version > 5: out += wide(name)
    if version > 6: out += u8(1)                        # visible
    if version >= 8: out += i32(colour_mode)
    if version >= 10: out += preview
    if version > 10: out += f32(z_range[0]) + f32(z_range[1])
    return out


def sized_int(v): return u16(4) + i32(v)


def tagged_string(text):
    units = text.encode('utf-16-le')
    return u8(1) + u16(len(units) // 2) + units


def node_record():
    """The property block's tagged-record form, block version 1."""
    out = u16(1) + NODE_ID + tagged_string('Rose') + sized_int(1) + u8(1)
    out += f32(1.5) + f32(0.25) + f32(2.0)
    out += sized_int(1) + u32(0x0000FF)
    out += u8(1) + f64(30.0) + point(0, 0) + point(4, 0)
    out += u8(0) + f64(0.5) + INVALID + INVALID
    out += matrix(TO_WORLD) + matrix(TO_LOCAL)
    out += box(0, 0, 4, 3) + box(10, 20, 18, 26)
    out += bytes(16) + PREVIEW_ID
    # One parameter: u16 1, name, sized int type 1, i32 value.
    out += u8(1) + u16(1) + u32(1) + u16(1) + tagged_string('Count') + sized_int(1) + i32(3)
    return out


def model_part(version, model_type=1):
    """The model node's own part after the node: an uncompressed 2 x 2 relief."""
    heights = [0.0, 1.0, 2.0, 3.0]
    # Block version 2: marker 1, columns, rows, no tiles, then sizes, cells,
    # origin, an unknown range (NaN) and the word 1 at offset 60.
    block = u32(2) + u32(1) + i32(2) + i32(2) + i32(0) + i32(0)
    block += b''.join(f32(v) for v in [2, 2, 1, 1, 0, 0, 0, float('nan'), float('nan')]) + u32(1)
    block += b''.join(f32(h) for h in heights)
    out = i32(version) + u8(1) + i32(model_type) + i32(len(block)) + block
    if version >= 2: out += NULL_OBJECT + u8(0)
    return out


FILES = {
    'node-v11.bin': node(11, 0x0000FF, colour_mode=1, parameters=[('Count', 1, i32(3))],
                         tilt=(1, 30.0, point(0, 0), point(4, 0))),
    'node-v7-nocolour.bin': node(7, 0xFEFFFFFF),
    'node-v7-red.bin': node(7, 0x0000FF),
    'node-v9-preview.bin': node(9, 0x0000FF, colour_mode=1,
                                parameters=[('ASSOCIATED_PREVIEW', 4, PREVIEW_ID)]),
    'node-v8-tilt.bin': node(8, 0x0000FF, colour_mode=1, tilt=(1, 45.0, point(0, 0), point(1, 0))),
    'node-record-v1.bin': node_record(),
    'model-node-v1.bin': node(11, 0x0000FF, colour_mode=1) + model_part(1),
    'model-node-v2.bin': node(11, 0x0000FF, colour_mode=1) + model_part(2),
    'model-node-type2.bin': node(11, 0x0000FF, colour_mode=1) + model_part(2, model_type=2),
}

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(name, 'wb') as f:
            f.write(data)

#!/usr/bin/python3
"""Writes the component-record fixtures of tfComponentRecordsTest (tags 9 to 12, and
a small component file) from the record tables, field by field, independently of the
program's writers. The property block is the node fixtures' one. Run it in this
folder; the outputs are committed beside it."""
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the node fixtures
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'node'))
from make_node_fixtures import f64, i32, matrix, model_part, node_record, u8, u16, u32  # noqa: E402

MASTER_ID = bytes(range(0x40, 0x50))
MEMBER_IDS = [bytes(range(0x50, 0x60)), bytes(range(0x60, 0x70))]
SIGNATURE = bytes([0x7D, 0x82, 0xAE, 0xA4, 0x91, 0x69, 0xF7, 0x43,
                   0xA3, 0x75, 0x09, 0xDD, 0xF9, 0x13, 0x59, 0xE7])
UNIT_MATRIX = [[0.25, 0, 0], [0, 0.5, 0], [0, 0, 1]]
# The uncompressed 2 x 2 height block: model_part's archive form less its prefix
# (version, compressed flag, model type, block length: 13 bytes).
HEIGHT_BLOCK = model_part(1)[13:]


def record(tag, payload, sub_kind=0, version=1):
    """Record header (tag, subKind, version, total length), then the payload."""
    return u16(tag) + u16(sub_kind) + u16(version) + u32(10 + len(payload)) + payload


def point3(x, y): return f64(x) + f64(y) + f64(0.0)


def contour(points):
    """The contour's tagged form: a closed chain of lines (type 0, kind 1)."""
    out = u16(1) + i32(-1) + f64(0.001) + u8(0) + f64(0.0) + u8(0) + bytes(16) + i32(-1)
    out += u32(len(points))
    for a, b in zip(points, points[1:] + points[:1]):
        out += u8(0) + u16(1) + point3(*a) + point3(*b)
    return out


def mesh_body(block):
    """The mesh model's tagged form, stored uncompressed (flag 0, no properties)."""
    return u16(1) + u32(len(block)) + u8(0) + u32(len(block)) + bytes(5) + block


def instance():
    return record(9, node_record() + MASTER_ID)


def group():
    return record(10, node_record() + u32(len(MEMBER_IDS)) + b''.join(MEMBER_IDS))


def distorted(envelope=((0, 0), (4, 0), (4, 3), (0, 3))):
    body = node_record() + MASTER_ID + f64(0.5) + matrix(UNIT_MATRIX) + b''.join(i32(c) for c in range(4))
    return record(11, body + record(13, contour(list(envelope))))


def master():
    return record(12, instance() + record(8, mesh_body(HEIGHT_BLOCK)))


FILES = {
    'instance.bin': instance(),
    'group.bin': group(),
    'distorted.bin': distorted(),
    'master.bin': master(),
    # What an older build read as unknown records: identifier, units, then 9, 11, 10.
    'component-file.bin': record(2, SIGNATURE) + record(16, u32(1)) + instance() + distorted() + group(),
}

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(name, 'wb') as f:
            f.write(data)

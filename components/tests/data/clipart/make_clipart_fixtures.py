#!/usr/bin/python3
"""Writes the clipart-file fixtures of cmClipartFileTest from the record tables,
field by field, independently of the program's writers: whole component files
(identifier first) that are good, or wrong in one way each. The records are the
record fixtures' ones with ids of their own. Run it in this folder; the outputs
are committed beside it."""
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the other fixtures
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'node'))
sys.path.insert(0, os.path.join(HERE, '..', 'records'))
from make_node_fixtures import f64, i32, matrix, node_record, u16, u32  # noqa: E402
from make_record_fixtures import HEIGHT_BLOCK, SIGNATURE, UNIT_MATRIX, contour, mesh_body, record  # noqa: E402


def uid(n):
    """A recognisable id: sixteen bytes of n."""
    return bytes([n]) * 16


M, M2, A, B, C, G = uid(0xA0), uid(0xA1), uid(0x01), uid(0x02), uid(0x03), uid(0x10)
NIL = bytes(16)


def props(node_id):
    """The property block (block version 1) with this id in place of the fixture's."""
    block = node_record()
    return block[:2] + node_id + block[18:]


def identifier(): return record(2, SIGNATURE)
def units(value): return record(16, u32(value))
def instance(node_id, master): return record(9, props(node_id) + master)
def master(node_id): return record(12, instance(node_id, NIL) + record(8, mesh_body(HEIGHT_BLOCK)))
def group(node_id, members): return record(10, props(node_id) + u32(len(members)) + b''.join(members))


def distorted(node_id, master_id, envelope=((0, 0), (4, 0), (4, 3), (0, 3))):
    body = props(node_id) + master_id + f64(0.5) + matrix(UNIT_MATRIX) + b''.join(i32(c) for c in range(4))
    return record(11, body + record(13, contour(list(envelope))))


def app_name(text):
    """Tag 5: byte 1 (UTF-16), the unit count, the units with the terminating zero."""
    units_ = (text + '\0').encode('utf-16-le')
    return record(5, b'\x01' + u16(len(units_) // 2) + units_)


def clipart(*records):
    return identifier() + b''.join(records)


FILES = {
    # Readable.
    'instance-mm.bin': clipart(units(1), app_name('Carver'), master(M), instance(A, M)),
    'group-mm.bin': clipart(units(1), master(M), master(M2), instance(A, M), instance(B, M2),
                            distorted(C, M), group(G, [A, B, C])),
    'instance-inches.bin': clipart(master(M), instance(A, M)),
    # Refused.
    'two-top-level.bin': clipart(units(1), master(M), instance(A, M), instance(B, M)),
    'instance-before-master.bin': clipart(units(1), instance(A, M), master(M)),
    'dangling-child.bin': clipart(units(1), master(M), instance(A, M), group(G, [A, B])),
    'child-named-twice.bin': clipart(units(1), master(M), instance(A, M), group(G, [A, A])),
    'group-names-itself.bin': clipart(units(1), master(M), instance(A, M), group(G, [A, G])),
    'duplicate-node-id.bin': clipart(units(1), master(M), instance(A, M), instance(A, M), group(G, [A])),
    'duplicate-master.bin': clipart(units(1), master(M), master(M), instance(A, M)),
    # An empty envelope contour: the corners name no four edges.
    'distorted-without-envelope.bin': clipart(units(1), master(M), distorted(C, M, envelope=())),
    'no-master.bin': clipart(units(1), group(G, [])),
}

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)

#!/usr/bin/python3
"""Writes the component-tree fixtures of cmModelTreeStoreTest from the stored-form
tables, field by field, independently of the program's writers. Run it in this
folder; the outputs are committed beside it. The value primitives and the model
node's own part come from the node fixtures' script."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'node'))
from make_node_fixtures import (INVALID, NULL_OBJECT, box, f32, f64, i32, matrix, model_part,  # noqa: E402
                                new_class, u8, u16, wide)

NODATA = 9999999.0
IDENTITY = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
ROOT_ID = bytes(range(0x40, 0x50))
MASTER_ID = bytes(range(0x60, 0x70))
A_ID = bytes(range(0x80, 0x90))
B_ID = bytes(range(0xA0, 0xB0))


def ref(index):
    """A back-reference to the object or class with that index in the archive's map."""
    return u16(index)


def class_ref(index):
    return u16(0x8000 | index)


def props(node_id, parent, name, combine=2, colour_mode=0, to_world=IDENTITY, to_local=IDENTITY,
          local=(0, 0, 2, 2), world=(0, 0, 2, 2), xy_scale=1.0, z_range=(NODATA, NODATA)):
    """The node's property block, archive version 11 (items 1 to 22)."""
    out = i32(11) + node_id + u8(0) + i32(combine)
    out += matrix(to_world) + matrix(to_local)
    out += parent                                       # item 7: object reference or null
    out += box(*local) + box(*world)
    out += f32(1.0) + f32(0.0)                          # height scale, base height
    out += NULL_OBJECT                                  # no parameters
    out += i32(0x7F7F7F) + i32(0x7F7F7F)                # colour and its retired copy
    out += f32(xy_scale)
    out += u8(0) + f64(0.0) + INVALID + INVALID         # no tilt
    out += u8(0) + f64(0.5) + INVALID + INVALID         # no fade
    out += wide(name) + u8(1) + i32(colour_mode)
    out += bytes(16)                                    # no preview
    out += f32(z_range[0]) + f32(z_range[1])
    return out


def group_part(children, version=3, texture_flag=0):
    out = i32(version) + i32(len(children)) + b''.join(children)
    if version >= 2: out += u8(texture_flag)
    return out


def instance_part(master_id, version=5, scale=1.0, texture_flag=0):
    out = i32(version) + master_id
    if version >= 3: out += f32(scale) + u8(texture_flag)
    return out


PLACE = [[1, 0, 3], [0, 1, 1], [0, 0, 1]]
PLACE_INV = [[1, 0, -3], [0, 1, -1], [0, 0, 1]]


def instance(node_id, name, parent, combine=0):
    return props(node_id, parent, name, combine=combine, to_world=PLACE, to_local=PLACE_INV,
                 world=(3, 1, 5, 3)) + instance_part(MASTER_ID)


def root_props(parent=NULL_OBJECT):
    return props(ROOT_ID, parent, 'Root', combine=0, colour_mode=3, world=(3, 1, 5, 3))


def master_entries(count):
    """One master entry (vmmObjectNode) with that reference count, holding a 2 x 2
    model node."""
    master = props(MASTER_ID, NULL_OBJECT, 'Rose', colour_mode=1) + model_part(2)
    return i32(1) + new_class('vmmObjectNode') + i32(1) + i32(count) + new_class('cmModelNode') + master


def tree(root, masters):
    return i32(2) + root + masters


# One top-level instance. Map: 1 class cmInstanceNode, 2 A, 3 class cmGroupNode,
# 4 the second root copy (A's parent), 5-8 the master entry and its node.
ONE = tree(root_props() + group_part([
    new_class('cmInstanceNode') + instance(A_ID, 'A', new_class('cmGroupNode') + root_props() + group_part([ref(2)]))]),
    master_entries(1))

# Two top-level instances. The copy written as A's parent holds A by reference and
# B in full (B's parent: the copy, 4); the root's own list then names B (5).
TWO = tree(root_props() + group_part([
    new_class('cmInstanceNode') + instance(A_ID, 'A', new_class('cmGroupNode') + root_props() + group_part([
        ref(2),
        class_ref(1) + instance(B_ID, 'B', ref(4), combine=2)])),
    ref(5)]),
    master_entries(2))


def lone_group(node_id, children, parent=NULL_OBJECT, version=3, texture_flag=0):
    return props(node_id, parent, 'G', combine=0) + group_part(children, version, texture_flag)


def gid(n):
    return bytes([n]) * 16


# Damaged child lists (parents left null, so no copy is written). Map: 1 class
# cmGroupNode, 2 the first group; later indices as noted.
G_CLASS = new_class('cmGroupNode')
X = new_class('cmInstanceNode') + props(gid(9), NULL_OBJECT, 'X') + instance_part(MASTER_ID)
DAMAGED = {
    'damaged-self.bin': [G_CLASS + lone_group(gid(1), [ref(2)])],
    'damaged-ancestor.bin': [G_CLASS + lone_group(gid(1), [class_ref(1) + lone_group(gid(2), [ref(2)])])],
    # X is 4 (its class 3); the second group (5) names it again.
    'damaged-owned.bin': [G_CLASS + lone_group(gid(1), [X]), class_ref(1) + lone_group(gid(2), [ref(4)])],
    'damaged-twice.bin': [G_CLASS + lone_group(gid(1), [X, ref(4)])],
    # A reference in the root's list to a node no copy holds.
    'damaged-root-ref.bin': [G_CLASS + lone_group(gid(1), []), ref(2)],
}


def nested(levels):
    """levels groups, each the only child of the one above; the last is empty."""
    body = b''
    for level in range(levels, 0, -1):
        head = G_CLASS if level == 1 else class_ref(1)
        body = head + lone_group(gid(level % 200 + 1), [body] if body else [])
    return body


FILES = {
    'tree-one-instance.bin': ONE,
    'tree-two-components.bin': TWO,
    # Read only: a version 3 instance's scale is its xyScale and its texture flag
    # colour mode 2; a version 2 group's texture flag likewise.
    'instance-v3.bin': new_class('cmInstanceNode') + props(A_ID, NULL_OBJECT, 'A')
    + instance_part(MASTER_ID, version=3, scale=2.5, texture_flag=1),
    'group-v2.bin': G_CLASS + lone_group(gid(1), [], version=2, texture_flag=1),
    'deep-100.bin': tree(root_props() + group_part([nested(100)]), i32(0)),
    'deep-101.bin': tree(root_props() + group_part([nested(101)]), i32(0)),
}
for name, children in DAMAGED.items():
    FILES[name] = tree(root_props() + group_part(children), i32(0))

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(name, 'wb') as f:
            f.write(data)

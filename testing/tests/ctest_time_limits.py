#!/usr/bin/env python3
"""Every CTest entry of a build carries a time limit, as CTest itself reports it.

Usage: ctest_time_limits.py <ctest> <build folder>

An entry without TIMEOUT that hangs holds the whole run until CI's outer limit
and fails without its name; one added with add_test outside the helpers is the
usual way to lose it.

CTest is asked about a copy of the build's test files: a ctest call rewrites the
records in its folder's Testing/, and those of the build belong to the run this
test is part of.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def copy_test_files(build, into):
    """CTestTestfile.cmake of the build folder and of each folder it names with
    subdirs(), at the same places under `into` (what they include is named by
    its full path)."""
    folders = [""]
    while folders:
        folder = folders.pop()
        source = os.path.join(build, folder, "CTestTestfile.cmake")
        if not os.path.exists(source):
            continue
        os.makedirs(os.path.join(into, folder), exist_ok=True)
        shutil.copyfile(source, os.path.join(into, folder, "CTestTestfile.cmake"))
        with open(source, encoding="utf-8") as f:
            for sub in re.findall(r'^subdirs\("([^"]+)"\)', f.read(), re.M):
                folders.append(os.path.join(folder, sub))


def main():
    ctest, build = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as copy:
        copy_test_files(build, copy)
        listed = subprocess.run([ctest, "--test-dir", copy, "--show-only=json-v1"],
                                capture_output=True, text=True, timeout=300, check=True)
    tests = json.loads(listed.stdout)["tests"]
    missing = []
    for test in tests:
        limits = [float(p["value"]) for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not limits or limits[0] <= 0:
            missing.append(test["name"])
    if missing:
        print("CTest entries without a time limit (TIMEOUT):")
        for name in missing:
            print("  " + name)
        return 1
    print(f"{len(tests)} CTest entries, each with a time limit")
    return 0


if __name__ == "__main__":
    sys.exit(main())

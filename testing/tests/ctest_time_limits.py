#!/usr/bin/env python3
"""Every CTest entry of a build carries a time limit, as CTest itself reports it.

Usage: ctest_time_limits.py <ctest> <build folder>

An entry without TIMEOUT that hangs holds the whole run until CI's outer limit
and fails without its name; one added with add_test outside the helpers is the
usual way to lose it.
"""
import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1:3]
    listed = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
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

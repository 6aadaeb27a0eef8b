#!/usr/bin/env python3
"""The skip list that ./build.sh test prints, and TP_REQUIRE_ORACLES=1 failing
on a missing oracle, survive the other entries of the run.

Usage: skip_report_test.py <ctest> <run_tests.sh> <skip probe> <ctest_time_limits.py>

A small build folder of our own (a CTestTestfile.cmake written here) holds a
test program that skips for something missing and by design, one that passes,
and entries that do what a test of the build may: list the entries with ctest
in the same folder (the time-limit check, and a bare `ctest --show-only`) and
remove CTest's log. run_tests.sh, the step ./build.sh test runs, runs it as the
suite is run; what it prints and how it ends are checked.
"""
import os
import subprocess
import sys
import tempfile

CTEST, RUN_TESTS, PROBE, TIME_LIMITS = (os.path.abspath(a) if os.sep in a else a for a in sys.argv[1:5])
faults = []


def check(ok, what, output):
    if not ok:
        faults.append(what)
        print("FAULT:", what)
        print(output)


def entry(name, command, skip_code=False):
    args = " ".join('"%s"' % a for a in command)
    props = 'TIMEOUT 60 ENVIRONMENT "TP_TEST_SKIP_CODE=77"'
    if skip_code:
        props += " SKIP_RETURN_CODE 77"
    return 'add_test(%s %s)\nset_tests_properties(%s PROPERTIES %s)\n' % (name, args, name, props)


def run(folder, require, *ctest_args):
    env = dict(os.environ, CTEST=CTEST)
    env.pop("TP_SKIP_RECORDS", None)
    env["TP_REQUIRE_ORACLES"] = "1" if require else "0"
    done = subprocess.run(["bash", RUN_TESTS, folder, *ctest_args], capture_output=True, text=True,
                          env=env, timeout=120)
    return done.returncode, done.stdout + done.stderr


MISSING = "Tests skipped because something they need is missing:\n" \
          "  SkipKinds.LacksALocale: no locale with a decimal comma\n"
BY_DESIGN = "1 tests skipped by design of this run"

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write(entry("skips", [PROBE, "--gtest_filter=SkipKinds.LacksALocale:SkipKinds.SeedsNotAskedFor"], True))
        f.write(entry("passes", [PROBE, "--gtest_filter=SkipKinds.Runs"], True))
        f.write(entry("silent_skip", ["sh", "-c", "exit 77"], True))
        # Run after the others (one at a time, in this order): what they leave
        # behind in the folder is what these may rewrite.
        f.write(entry("time_limits", ["/usr/bin/python3", TIME_LIMITS, CTEST, folder]))
        f.write(entry("bare_listing", [CTEST, "--test-dir", folder, "--show-only"]))
        f.write(entry("log_removed", ["rm", "-f", os.path.join(folder, "Testing", "Temporary", "LastTest.log")]))

    # The whole set, as ./build.sh test runs it.
    for require in (False, True):
        code, out = run(folder, require, "-j", "1", "-E", "silent_skip")
        what = "TP_REQUIRE_ORACLES=%d" % require
        check(MISSING in out, what + ": the missing oracle's test is listed with its reason", out)
        check(BY_DESIGN in out, what + ": the skip by design is counted", out)
        check((code != 0) == require, what + ": the run ends with %d" % code, out)
    # Four at a time: the same list.
    code, out = run(folder, True, "-j", "4", "-E", "silent_skip")
    check(MISSING in out and BY_DESIGN in out and code != 0, "in parallel: the list and the failure", out)

    # An entry CTest reports as skipped with no line saying why still fails
    # under TP_REQUIRE_ORACLES=1, and is named.
    code, out = run(folder, True, "-R", "silent_skip|time_limits")
    check(code != 0 and "  silent_skip\n" in out, "a skip without a record fails and is named", out)
    code, out = run(folder, False, "-R", "silent_skip")
    check(code == 0 and "  silent_skip\n" in out, "a skip without a record is named", out)

    # The time-limit check lists the entries without touching the records of
    # the run it is part of: CTest's log still holds the other entry's output.
    code, out = run(folder, False, "-j", "1", "-R", "passes|time_limits")
    with open(os.path.join(folder, "Testing", "Temporary", "LastTest.log"), errors="replace") as f:
        log = f.read()
    check(code == 0 and "SkipKinds.Runs" in log, "the time-limit check leaves CTest's log of the run alone", log)

    # Records of an earlier run are not this run's; a run without skips says so.
    with open(os.path.join(folder, "Testing", "tp-skip-records", "stale-XXXXXX"), "w") as f:
        f.write("tp-skipped: Stale.Test: oracle missing: a tool of another day\n")
    code, out = run(folder, True, "-R", "passes|time_limits|bare_listing")
    check(code == 0 and "Stale.Test" not in out and "No test skipped." in out,
          "a run without skips passes and says so, whatever an earlier run recorded", out)

if faults:
    sys.exit(1)
print("the skip list and TP_REQUIRE_ORACLES=1 hold against the entries that list or remove CTest's records")

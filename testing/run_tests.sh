#!/usr/bin/env bash
# Runs the CTest entries of a build folder and then says which tests skipped, by kind
# (./build.sh test runs it; CTEST names another ctest):
#
#   testing/run_tests.sh <build folder> [ctest arguments...]
#
# Each test program writes its "tp-skipped:" lines (testing/tpTestRun.h) to a file of
# its own in <build folder>/Testing/tp-skip-records, which is emptied here before the
# run and read after it. CTest's own records in the folder are not read: any ctest
# call there, a test listing the entries among them, rewrites them.
#
# A skip because something is not installed makes CTest report the entry as skipped;
# with TP_REQUIRE_ORACLES=1 (CI, which installs everything) such a skip fails the run,
# and so does any entry CTest reports as skipped, whether or not a record says why.
set -euo pipefail
dir=$1
shift
ctest=${CTEST:-ctest}
records="$dir/Testing/tp-skip-records"
rm -rf "$records"
mkdir -p "$records"
records=$(cd "$records" && pwd)
# CTest's summary, in a file no test knows of.
summary=$(mktemp "${TMPDIR:-/tmp}/tp-ctest-summary.XXXXXX")
trap 'rm -f "$summary"' EXIT

status=0
TP_SKIP_RECORDS=$records "$ctest" --test-dir "$dir" --output-on-failure --output-log "$summary" "$@" || status=$?

lines=$(find "$records" -type f -exec cat {} + | grep -a '^tp-skipped: ' || true)
missing=$(grep -av '\[by design of this run\]$' <<<"$lines" | grep -a . | sort -u || true)
by_design=$(grep -ac '\[by design of this run\]$' <<<"$lines" || true)
# "  12 - name (Skipped)" under "The following tests did not run:".
entries=$(sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)$/\1/p' "$summary")

if [[ -z "$lines" && -z "$entries" ]]; then
  echo "No test skipped."
fi
((by_design == 0)) ||
  echo "$by_design tests skipped by design of this run (fuzz seeds not asked for and the like: see the tp-skipped lines in $records)"
if [[ -n "$missing" ]]; then
  echo "Tests skipped because something they need is missing:"
  sed 's/^tp-skipped: /  /' <<<"$missing"
elif [[ -n "$entries" ]]; then
  echo "CTest entries skipped without a tp-skipped line saying why (their output: ctest --test-dir $dir -R <name> -V):"
  sed 's/^/  /' <<<"$entries"
fi
if [[ "${TP_REQUIRE_ORACLES:-0}" == 1 && ( -n "$missing" || -n "$entries" ) ]]; then
  echo "TP_REQUIRE_ORACLES=1: every oracle is installed here, so these must run" >&2
  ((status != 0)) || status=1
fi
exit "$status"

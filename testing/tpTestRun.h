#pragma once
// What every test program does around its tests: a temporary folder of its
// own, and a summary that says why tests were skipped.
//
// The program's temporary folder lives in the caller's one (TMPDIR, else /tmp)
// as tp-tests-<pid>-XXXXXX; TMPDIR and TEST_TMPDIR point into it, so that what
// the tests, their oracles and the programs they start leave behind goes with
// it when the program ends, also after a failed test. A folder whose process
// died before removing it (a crash) is removed by the next test program.
//
// A test that skips because something it needs is not installed (an oracle, a
// font, a converter: its reason says "missing" or "install") makes the program
// end with the code named by TP_TEST_SKIP_CODE, when that is set, so that CTest
// (SKIP_RETURN_CODE) reports the shard as skipped rather than passed. Skips by
// design of the run (fuzz seeds not asked for, screenshots taken elsewhere) are
// listed with their reasons but do not change the exit code.
namespace tp::testing {

// Call first in main, before anything asks for the temporary folder.
void UsePrivateTempFolder();

// RUN_ALL_TESTS with the skip summary and exit code above.
int RunAllTestsAndReport();

// True for a skip reason that names something missing.
bool IsMissingDependencySkip(const char* reason);

}  // namespace tp::testing

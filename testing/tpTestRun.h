#pragma once
// What every test program does around its tests: a temporary folder of its
// own, and a summary that says why tests were skipped.
//
// The program's temporary folder lives in the caller's one (TMPDIR, else /tmp)
// as tp-tests-<pid>-XXXXXX; TMPDIR and TEST_TMPDIR point into it, so that what
// the tests, their oracles and the programs they start leave behind goes with
// it when the program ends, also after a failed test. XDG_CONFIG_HOME and
// XDG_DATA_HOME point into it as well, so the profile and the data folder a
// test writes are its program's own, never the user's or another program's. A folder whose process
// died before removing it (a crash) is removed by the next test program.
//
// The summary is a "tp-skipped: Suite.Name: reason" line for each skipped test,
// printed at the end and, when TP_SKIP_RECORDS names a folder, written to a file
// of the program's own there, which is what ./build.sh test lists
// (testing/run_tests.sh).
//
// A skip says what kind it is by the call that raises it, not by its words:
//
//     if (!HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
//     if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
//
// TP_SKIP_MISSING: something this run lacks (an oracle, a package, a display, a
// font, a locale). The program then ends with the code named by
// TP_TEST_SKIP_CODE, when that is set, so that CTest (SKIP_RETURN_CODE) reports
// it as skipped rather than passed, and CI (TP_REQUIRE_ORACLES=1) fails on it.
// A plain GTEST_SKIP counts as this kind.
// TP_SKIP_BY_DESIGN: by design of this run (fuzz seeds not asked for, a stored
// file being written again, a test of another platform's entry): listed with
// its reason and " [by design of this run]", the exit code unchanged.
// Both stream a reason as GTEST_SKIP does and return from the test (or from
// the helper they are used in, as GTEST_SKIP does).
#define TP_SKIP_MISSING() GTEST_SKIP() << ::tp::testing::NoteSkip(::tp::testing::SkipKind::Missing)
#define TP_SKIP_BY_DESIGN() GTEST_SKIP() << ::tp::testing::NoteSkip(::tp::testing::SkipKind::ByDesign)

namespace tp::testing {

// Call first in main, before anything asks for the temporary folder.
void UsePrivateTempFolder();

// RUN_ALL_TESTS with the skip summary and exit code above.
int RunAllTestsAndReport();

enum class SkipKind { Missing, ByDesign };

// Notes the kind of the running test's skip; answers "" (the macros above stream
// it before the reason).
const char* NoteSkip(SkipKind kind);

}  // namespace tp::testing

#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace tp::testing {
namespace {

namespace fs = std::filesystem;

const char kPrefix[] = "tp-tests-";

std::string& PrivateFolder() {
    static std::string folder;
    return folder;
}

// The pid in "tp-tests-<pid>-XXXXXX", or 0 when the name is not one of ours.
pid_t OwnerOf(const std::string& name) {
    if (name.rfind(kPrefix, 0) != 0) return 0;
    const std::string rest = name.substr(sizeof kPrefix - 1);
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9) return 0;
    if (!std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return 0;
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

void SweepFoldersOfDeadPrograms(const fs::path& parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = OwnerOf(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        std::error_code ignored;
        if (it->is_directory(ignored)) fs::remove_all(it->path(), ignored);
    }
}

// The kinds noted by the running tests, by "Suite.Name"; a skip not noted here
// was raised by a plain GTEST_SKIP.
std::map<std::string, SkipKind>& SkipKinds() {
    static std::map<std::string, SkipKind> kinds;
    return kinds;
}

std::mutex& SkipKindsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string FullName(const ::testing::TestInfo& info) {
    return std::string(info.test_suite_name()) + "." + info.name();
}

bool IsByDesign(const ::testing::TestInfo& info) {
    std::lock_guard lock(SkipKindsMutex());
    const auto it = SkipKinds().find(FullName(info));
    return it != SkipKinds().end() && it->second == SkipKind::ByDesign;
}

// The lines in a new file of this program's own in the folder TP_SKIP_RECORDS
// names (./build.sh's test run sets it): its list of skips comes from there,
// not from CTest's log, which any later ctest call in the build folder rewrites,
// and not from the output, which CTest keeps only of failures. Each program
// writes one file, so programs that CTest runs at once cannot mix their lines.
void RecordSkips(const std::string& lines) {
    const char* folder = std::getenv("TP_SKIP_RECORDS");
    if (lines.empty() || !folder || !*folder) return;
    const char* program = ::program_invocation_short_name;
    std::string path = std::string(folder) + "/" + (program && *program ? program : "test") + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        std::fprintf(stderr, "tp-skipped lines not recorded in %s: %s\n", folder, std::strerror(errno));
        return;
    }
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void UsePrivateTempFolder() {
    if (!PrivateFolder().empty()) return;
    const char* t = std::getenv("TMPDIR");
    const fs::path parent = (t && *t == '/') ? fs::path(t) : fs::path("/tmp");
    SweepFoldersOfDeadPrograms(parent);
    std::string pattern = (parent / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return;  // the tests then use the caller's folder
    PrivateFolder() = pattern;
    ::setenv("TMPDIR", pattern.c_str(), 1);
    ::setenv("TEST_TMPDIR", (pattern + "/").c_str(), 1);
    // The profile and the data folder too: test programs run side by side, and
    // one that stored a setting (a gadget's approval, a form's defaults) in the
    // user's own ~/.config changed what another read, and what the user's
    // program reads next.
    for (const auto& [variable, name] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"}}) {
        const fs::path folder = fs::path(pattern) / name;
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        ::setenv(variable, folder.c_str(), 1);
    }
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(PrivateFolder(), ignored);
    });
}

const char* NoteSkip(SkipKind kind) {
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        std::lock_guard lock(SkipKindsMutex());
        SkipKinds()[FullName(*info)] = kind;
    }
    return "";
}

int RunAllTestsAndReport() {
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    bool missing = false;
    std::string lines;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            const ::testing::TestResult& r = *info.result();
            if (!info.should_run() || !r.Skipped()) continue;
            std::string reason;
            for (int p = 0; p < r.total_part_count(); ++p)
                if (r.GetTestPartResult(p).skipped()) reason = r.GetTestPartResult(p).message();
            const bool absent = !IsByDesign(info);
            missing = missing || absent;
            lines += std::string("tp-skipped: ") + suite.name() + "." + info.name() + ": " +
                     (reason.empty() ? "(no reason given)" : reason) + (absent ? "" : " [by design of this run]") + "\n";
        }
    }
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    RecordSkips(lines);
    const char* code = std::getenv("TP_TEST_SKIP_CODE");
    if (result == 0 && missing && code && *code) return std::atoi(code);
    return result;
}

}  // namespace tp::testing

#pragma once
// A full disk, faked for a test: while a ScopedFileSizeLimit lives, every write
// that would make a file of this process longer than the limit fails (EFBIG), and
// the signal that would stop the process is ignored. Pipes are not files, so the
// test's own output is unaffected.
//
//     { tp::testing::ScopedFileSizeLimit full(1024);  EXPECT_FALSE(Save(...)); }
#include <sys/resource.h>

#include <csignal>

namespace tp::testing {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ok_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    // False when the limit could not be set (the test should then fail).
    bool Active() const { return ok_; }

private:
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace tp::testing

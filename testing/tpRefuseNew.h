#pragma once
// An operator new that fails on demand, for tests that show that something
// (freeing, forgetting: work done inside destructors) allocates nothing:
//
//     tp::testing::tRefuseNew = true;    // this thread's allocations now throw bad_alloc
//     ... the work that must not allocate ...
//     tp::testing::tRefuseNew = false;
//
// Or a ceiling, for readers that must size nothing from a count they did not
// check: a larger request throws, and the largest one asked for is kept, so a
// test sees the request without the memory being taken:
//
//     tp::testing::NewCeiling ceiling(1 << 20);   // until it goes out of scope
//     ... read the file ...
//     EXPECT_LE(ceiling.Largest(), 1u << 20);
//
// It replaces the program's global operator new (otherwise plain malloc, which
// the library's default delete frees), so include it in one test file of a test
// program only. Sanitizer builds keep their own allocator: there the header
// defines the flag alone, and tests that need the hook leave themselves out.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tp::testing {
inline thread_local bool tRefuseNew = false;
inline thread_local std::size_t tNewCeiling = static_cast<std::size_t>(-1);
inline thread_local std::size_t tLargestNew = 0;

class NewCeiling {
public:
    explicit NewCeiling(std::size_t bytes) : before_(tNewCeiling) {
        tNewCeiling = bytes;
        tLargestNew = 0;
    }
    ~NewCeiling() { tNewCeiling = before_; }
    NewCeiling(const NewCeiling&) = delete;
    NewCeiling& operator=(const NewCeiling&) = delete;
    std::size_t Largest() const { return tLargestNew; }

private:
    std::size_t before_;
};
}  // namespace tp::testing

#ifndef TP_SANITIZED_BUILD
void* operator new(std::size_t bytes) {
    if (bytes > tp::testing::tLargestNew) tp::testing::tLargestNew = bytes;
    if (tp::testing::tRefuseNew || bytes > tp::testing::tNewCeiling) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
#endif

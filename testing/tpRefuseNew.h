#pragma once
// An operator new that fails on demand, for tests that show that something
// (freeing, forgetting: work done inside destructors) allocates nothing:
//
//     tp::testing::tRefuseNew = true;    // this thread's allocations now throw bad_alloc
//     ... the work that must not allocate ...
//     tp::testing::tRefuseNew = false;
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
}

#ifndef TP_SANITIZED_BUILD
void* operator new(std::size_t bytes) {
    if (tp::testing::tRefuseNew) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
#endif

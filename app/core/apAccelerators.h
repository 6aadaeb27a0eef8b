#pragma once
// The program-wide keyboard shortcuts every drawing and toolpath form carries, as
// Windows virtual-key codes (the codes the forms' accelerator records keep; the
// widgets translate them to their toolkit's keys).
#include <cstddef>

struct apAccelerator {
    int key;    // virtual-key code
    bool ctrl;  // Control must be held (and must not be, when false)
    bool shift;
    int command;
};

// In the order the forms add them.
const apAccelerator* apGlobalAccelerators(std::size_t* count);

#pragma once
// The selection tool's window side: registers the tool family's makers and
// answers its key-state questions (Alt during a handle drag, Ctrl during a
// guide drag) from the keyboard, or from the modifiers a test preset with
// uiSetKeyboardModifiers. Called where the design view registers its tools,
// before the first document makes its tool list. User-interface thread only.
void uiRegisterSelectTools();

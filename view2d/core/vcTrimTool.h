#pragma once
// The trim tool (to come) and the registration of the editing tools.

// Registers "vcFilletTool" and "vcTrimTool" with the tool factory.
void vcRegisterEditingTools();

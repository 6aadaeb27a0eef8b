/*
 * Keeps one hook table for the whole program, created at first use and replaced whole.
 */
#include "vcSelectToolHooks.h"

#include <utility>

namespace {

vcSelectToolHooks& Hooks() {
    static vcSelectToolHooks hooks;
    return hooks;
}

}  // namespace

void vcSetSelectToolHooks(vcSelectToolHooks hooks) { Hooks() = std::move(hooks); }

const vcSelectToolHooks& vcGetSelectToolHooks() { return Hooks(); }

/*
 * Reduces the application's material block to its three dimensions, or a default size while
 * undefined.
 */
#include "apToolpathServices.h"

#include "mcMaterialBlock.h"

apMaterialSize GetAppMaterialSize() {
    const mcMaterialBlock& block = GetAppMaterialBlock();
    if (!block.IsDefined()) return {};
    return {block.GetWidth(), block.GetHeight(), block.GetThickness()};
}

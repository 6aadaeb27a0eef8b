#include "cmModelTree.h"

cmModelTree::cmModelTree() = default;
cmModelTree::~cmModelTree() = default;

void cmModelTree::OnNodeChanged(const utUuid&) {}
void cmModelTree::OnNodeRenamed(const utUuid&) {}
void cmModelTree::OnNodeIdChanged(const utUuid&, const utUuid&) {}
void cmModelTree::OnNodeSelectedChanged(const utUuid&, bool) {}
void cmModelTree::OnNodeVisibilityChanged(const utUuid&, bool) {}

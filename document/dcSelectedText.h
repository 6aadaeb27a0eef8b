#pragma once
// Which text layout form the text commands open: whether the selection is one
// text block, and whether that block is laid out automatically.
//
//     bool automatic = true;
//     if (IsSelectedTextAutoLayout(document, &automatic)) ...   // one text block
//
// A block with layout settings answers their automatic flag (true when they do
// not read); a plain block its "altdAutoLayout" value, true when missing, and
// the missing value is stored on the block. User-interface thread only.
class CorvaneCadDoc;

// True when the selection is exactly one text block; `autoLayout` (may be
// null) then tells its layout, and is left alone otherwise.
bool IsSelectedTextAutoLayout(CorvaneCadDoc& document, bool* autoLayout);

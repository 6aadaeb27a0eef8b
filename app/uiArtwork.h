#pragma once
// Artwork in the running program: opening EPS, AI and PDF files as the
// document, File > Export to EPS (33088) and to Adobe Illustrator (33106), and
// Import Bitmap (33125).
//
//     uiRegisterArtwork();   // CorvaneApp's constructor, after uiRegisterDxfDrawings
//
// Registration adds the PostScript reader to the document's open hooks (the
// DXF reader already there stays), the two exports at the Document level
// (enabled while idle with a selection) and 33125 (enabled while idle with a
// document; an open dialog of filter 414 through uiSetFileChooser, then the
// picture placed, selected and the design view brought forward). User-interface
// thread only.
void uiRegisterArtwork();

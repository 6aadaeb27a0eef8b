#pragma once
// The document's clipboard (dcClipboard.h) over the window system's, through
// QClipboard. A named format travels as Qt's spelling of a named clipboard
// format, `application/x-qt-windows-mime;value="<name>"`, so that other
// programs that know the name find it under that type.
//
//     uiQtClipboard clipboard;
//     dcScopedClipboard installed(clipboard);
//
// Qt's clipboard is never "held" by another program the way the document's
// seam allows for: Open fails only while this object is already open.
// User-interface thread only.
#include "dcClipboard.h"

#include <QString>

class uiQtClipboard : public dcClipboard {
public:
    static QString MimeType(const std::string& format);

    bool Open() override;
    void Close() override { open_ = false; }
    bool HasData(const std::string& format) const override;
    bool GetData(const std::string& format, std::vector<std::uint8_t>& bytes) const override;
    bool SetData(const std::string& format, std::vector<std::uint8_t> bytes) override;
    std::string GetText() const override;

private:
    bool open_ = false;
};

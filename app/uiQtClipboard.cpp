/*
 * Carries named byte formats and plain text between the document and the system clipboard. GetData
 * and SetData work only between Open and Close, while HasData and GetText need no Open. Reading
 * and writing meet through MimeType, which builds the same key for both.
 */
#include "uiQtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QMimeData* Contents() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

}  // namespace

QString uiQtClipboard::MimeType(const std::string& format) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromStdString(format));
}

bool uiQtClipboard::Open() {
    if (open_ || !QGuiApplication::clipboard()) return false;
    open_ = true;
    return true;
}

bool uiQtClipboard::HasData(const std::string& format) const {
    const QMimeData* data = Contents();
    return data && data->hasFormat(MimeType(format));
}

bool uiQtClipboard::GetData(const std::string& format, std::vector<std::uint8_t>& bytes) const {
    const QMimeData* data = Contents();
    // On failure the caller's bytes are left untouched.
    if (!open_ || !data || !data->hasFormat(MimeType(format))) return false;
    const QByteArray raw = data->data(MimeType(format));
    bytes.assign(raw.begin(), raw.end());
    return true;
}

bool uiQtClipboard::SetData(const std::string& format, std::vector<std::uint8_t> bytes) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!open_ || !clipboard) return false;
    auto* data = new QMimeData;  // the clipboard takes it
    data->setData(MimeType(format),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // This replaces everything on the clipboard, formats set earlier included. It returns no
    // result, so success is judged by looking for the format afterwards; if it is missing, the
    // clipboard is emptied.
    clipboard->setMimeData(data);
    if (HasData(format)) return true;
    clipboard->clear();
    return false;
}

std::string uiQtClipboard::GetText() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
}

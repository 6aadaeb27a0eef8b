/*
 * Turns a stem into a pixmap by trying an SVG and then a PNG, both confined to the data folder.
 * The SVG path runs in stages: check the stem, resolve the real path, read the bytes under a size
 * cap, parse, paint. The first stage that fails records one reason in a shared fault log and
 * yields a null pixmap, which is what sends uiLoadDataPicture on to the PNG.
 */
#include "uiPictureFiles.h"

#include "rsCountText.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <set>

namespace {

// Missing files are common (commands whose art is still to come) and only shown
// when asked for (QT_LOGGING_RULES="tp.pictures.info=true"); broken ones always.
Q_LOGGING_CATEGORY(lcPictures, "tp.pictures", QtWarningMsg)

struct FaultLog {
    // The set decides whether a path is new; the vector keeps the messages in the order they first
    // occurred.
    std::set<std::string> files;
    std::vector<std::string> lines;
};

FaultLog& Faults() {
    static FaultLog log;
    return log;
}

enum class FaultKind { Missing, Broken };

void LogOnce(const std::string& path, const std::string& reason, FaultKind kind) {
    FaultLog& log = Faults();
    // The first reason for a path sticks: a later, different fault of the same file is dropped
    // until the log is reset.
    if (!log.files.insert(path).second) return;
    log.lines.push_back(path + ": " + reason);
    if (kind == FaultKind::Missing) qCInfo(lcPictures, "%s: %s", path.c_str(), reason.c_str());
    else qCWarning(lcPictures, "%s: %s", path.c_str(), reason.c_str());
}

// A stem names a file below the data folder: relative, and never climbing out.
bool IsPlainStem(const std::string& stem) {
    // Backslashes are refused because the loop below splits at '/' alone and would not see a ".."
    // set off by them.
    if (stem.empty() || stem.front() == '/' || stem.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // The <= lets a trailing slash be caught: for "icons/" the second round starts at 6, equal to
    // the size, and finds an empty part. "icons/32787" gives the parts "icons" and "32787" and
    // ends with start at 12.
    while (start <= stem.size()) {
        const std::size_t end = std::min(stem.find('/', start), stem.size());
        const std::string part = stem.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The file's real path when it exists inside the data folder (links resolved on
// both sides); empty otherwise, with the reason.
QString ResolveInside(const std::string& dataFolder, const std::string& relative, std::string& reason) {
    const QString root = QFileInfo(QString::fromStdString(dataFolder)).canonicalFilePath();
    if (root.isEmpty()) {
        reason = "the data folder does not exist";
        return QString();
    }
    const QString file = QFileInfo(root + '/' + QString::fromStdString(relative)).canonicalFilePath();
    if (file.isEmpty()) {
        reason = "missing";
        return QString();
    }
    // The added slash keeps a sibling out: with root "/data", the path "/database/a.svg" would
    // otherwise match.
    if (!file.startsWith(root + '/')) {
        reason = "lies outside the data folder";
        return QString();
    }
    return file;
}

bool ReadCapped(const QString& path, QByteArray& bytes, std::string& reason) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = "cannot be read";
        return false;
    }
    // Checked before readAll, so an oversized file is never loaded; one of exactly the limit still
    // passes.
    if (static_cast<std::size_t>(f.size()) > kMaxPictureFileBytes) {
        reason = "larger than " + rsCountText(kMaxPictureFileBytes) + " bytes";
        return false;
    }
    bytes = f.readAll();
    return true;
}

qreal DeviceRatio() {
    // There may be no application object yet, in which case the ratio is 1. The same value
    // replaces a ratio outside 1 to 8.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ratio >= 1.0 && ratio <= 8.0 ? ratio : 1.0;
}

int ClampSize(int size) { return std::clamp(size, kMinPictureSize, kMaxPictureSize); }

}  // namespace

QPixmap uiRenderDataSvg(const std::string& dataFolder, const std::string& stem, int size) {
    const std::string relative = stem + ".svg";
    const std::string shown = dataFolder + relative;
    if (!IsPlainStem(stem)) {
        LogOnce(shown, "not a file name below the data folder", FaultKind::Broken);
        return QPixmap();
    }
    std::string reason;
    const QString path = ResolveInside(dataFolder, relative, reason);
    QByteArray bytes;
    if (path.isEmpty() || !ReadCapped(path, bytes, reason)) {
        // The kind is chosen by comparing with the exact text ResolveInside sets, so the two must
        // change together. A data folder that does not exist counts as Broken.
        LogOnce(shown, reason, reason == "missing" ? FaultKind::Missing : FaultKind::Broken);
        return QPixmap();
    }
    if (bytes.trimmed().isEmpty()) {
        LogOnce(shown, "empty", FaultKind::Broken);
        return QPixmap();
    }
    QSvgRenderer renderer;
    if (!renderer.load(bytes) || !renderer.isValid()) {
        LogOnce(shown, "not a valid SVG", FaultKind::Broken);
        return QPixmap();
    }
    const qreal ratio = DeviceRatio();
    // The size is clamped before scaling and the result rounded: 25 at ratio 1.25 is 31.25, so 31
    // pixels. The largest image is 512 × 8 = 4096 pixels a side.
    const int pixels = static_cast<int>(ClampSize(size) * ratio + 0.5);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before painting.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QPixmap uiLoadDataPicture(const std::string& dataFolder, const std::string& stem, int size) {
    // An SVG needs some size, so 0 or less renders it at 32; only a PNG can come back at its
    // natural size.
    QPixmap svg = uiRenderDataSvg(dataFolder, stem, size > 0 ? size : 32);
    if (!svg.isNull()) return svg;
    // A null SVG may also mean a refused stem, so it is checked again before a PNG path is built
    // from it.
    if (!IsPlainStem(stem)) return QPixmap();
    std::string reason;
    const QString path = ResolveInside(dataFolder, stem + ".png", reason);
    QPixmap png;
    if (path.isEmpty() || !png.load(path)) return QPixmap();
    if (size <= 0) return png;
    const int pixels = static_cast<int>(ClampSize(size) * DeviceRatio() + 0.5);
    // Proportions are kept, so the result may not be square: at ratio 1 and size 20, a 64 × 32 PNG
    // becomes 20 × 10.
    png = png.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    png.setDevicePixelRatio(DeviceRatio());
    return png;
}

std::vector<std::string> uiPictureFaults() { return Faults().lines; }

void uiResetPictureFaults() { Faults() = FaultLog(); }

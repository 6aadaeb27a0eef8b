/*
 * Turns a resource id into a QCursor by trying three sources in turn: the table of system ids, a
 * picture rendered from the data folder with its hot spot, and at last the cross. The cached path
 * reads the hot spots once, before the first cursor it has to make, and keeps finished cursors by
 * id. The uncached path reads the spots on each call and leaves the cache alone.
 */
#include "vcCursorService.h"

#include "rsStringTable.h"
#include "uiPictureFiles.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <sstream>

namespace {

// hotspots.txt lists some fifty cursors; anything much larger is not ours.
constexpr qint64 kMaxHotSpotFileBytes = 64 * 1024;

struct CursorCache {
    // Kept apart from `spots` because an empty map is also what a missing or oversized file gives;
    // without the flag such a file would be opened again for each new id.
    bool spotsRead = false;
    std::map<int, vcHotSpot> spots;
    std::map<int, QCursor> cursors;
};

CursorCache& Cache() {
    static CursorCache cache;
    return cache;
}

std::map<int, vcHotSpot> ReadHotSpots(const std::string& dataFolder) {
    QFile f(QString::fromStdString(dataFolder + "cursors/hotspots.txt"));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxHotSpotFileBytes) return {};
    return vcParseHotSpots(f.readAll().toStdString());
}

QCursor FromPicture(const std::string& dataFolder, int resourceId, const std::map<int, vcHotSpot>& spots) {
    Qt::CursorShape shape = Qt::CrossCursor;
    // System ids return here, before any picture is rendered.
    if (vcSystemCursorShape(resourceId, shape)) return QCursor(shape);
    const QPixmap picture = uiRenderDataSvg(dataFolder, "cursors/" + std::to_string(resourceId), kCursorSize);
    if (picture.isNull()) return QCursor(Qt::CrossCursor);
    const auto it = spots.find(resourceId);
    // A picture without a listed spot is held by its centre, (16, 16).
    const vcHotSpot spot = it == spots.end() ? vcHotSpot{kCursorSize / 2, kCursorSize / 2} : it->second;
    return QCursor(picture, spot.x, spot.y);
}

}  // namespace

bool vcSystemCursorShape(int resourceId, Qt::CursorShape& shape) {
    switch (resourceId) {
        case 0:
        case 32512: shape = Qt::ArrowCursor; return true;
        case 32513: shape = Qt::IBeamCursor; return true;
        case 32514: shape = Qt::WaitCursor; return true;
        case 32515: shape = Qt::CrossCursor; return true;
        case 32516: shape = Qt::UpArrowCursor; return true;
        case 32642: shape = Qt::SizeFDiagCursor; return true;
        case 32643: shape = Qt::SizeBDiagCursor; return true;
        case 32644: shape = Qt::SizeHorCursor; return true;
        case 32645: shape = Qt::SizeVerCursor; return true;
        case 32646: shape = Qt::SizeAllCursor; return true;
        case 32648: shape = Qt::ForbiddenCursor; return true;
        case 32649: shape = Qt::PointingHandCursor; return true;
        case 32650: shape = Qt::BusyCursor; return true;
        case 32651: shape = Qt::WhatsThisCursor; return true;
        default: return false;
    }
}

std::map<int, vcHotSpot> vcParseHotSpots(const std::string& text) {
    std::map<int, vcHotSpot> spots;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        long id = 0, x = 0, y = 0;
        std::string rest;
        // A fourth field makes `rest` readable and drops the line. "7 40 -3" passes and gives id 7
        // the spot (31, 0); a repeated id takes its later line.
        if (!(fields >> id >> x >> y) || (fields >> rest) || id <= 0 || id > 65535) continue;
        const auto clamp = [](long v) { return static_cast<int>(std::clamp<long>(v, 0, kCursorSize - 1)); };
        spots[static_cast<int>(id)] = {clamp(x), clamp(y)};
    }
    return spots;
}

QCursor vcMakeCursor(const std::string& dataFolder, int resourceId) {
    return FromPicture(dataFolder, resourceId, ReadHotSpots(dataFolder));
}

QCursor vcCursorForId(int resourceId) {
    CursorCache& cache = Cache();
    if (const auto it = cache.cursors.find(resourceId); it != cache.cursors.end()) return it->second;
    if (!cache.spotsRead) {
        // Must precede FromPicture below, which looks the spot up in this map.
        cache.spots = ReadHotSpots(rsGetDataFolder());
        cache.spotsRead = true;
    }
    const QCursor cursor = FromPicture(rsGetDataFolder(), resourceId, cache.spots);
    cache.cursors.emplace(resourceId, cursor);
    return cursor;
}

void vcResetCursors() { Cache() = CursorCache(); }

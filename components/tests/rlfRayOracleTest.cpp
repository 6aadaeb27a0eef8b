// The relief's ray walk against a dense numpy march written apart from it: every
// pixel's ray is sampled every 0.02 cells from where it enters the relief's box,
// and the first sample at or under a cell with data is the hit. The relief has a
// plateau, a pit cut below the floor, no-data holes and side walls; the fake camera
// looks from above, obliquely and in perspective. The rendered buffers and the
// oracle's hit map are saved as PNGs in build/test-artifacts/ for a look by eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ReliefShadingLight.h"
#include "rlfDrawableRelief.h"
#include "rlfFakeView.h"
#include "tpTestSupport.h"

namespace unity_rlfRayOracleTest {

namespace {

constexpr int kColumns = 200, kRows = 150;
constexpr float kCell = 0.5f;
constexpr float kTop = 8.0f, kDepth = 6.0f;
constexpr float kOriginZ = 2.0f;

std::unique_ptr<rlfDrawableRelief> OracleRelief()
{
    auto r = std::make_unique<rlfDrawableRelief>(kColumns, kRows, kColumns * kCell, kRows * kCell);
    r->SetOrigin(10.0f, 20.0f, kOriginZ);
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kColumns; ++c) {
            float h = 3.0f + 1.5f * static_cast<float>(std::sin(c * 0.11) * std::cos(row * 0.07));
            if (c >= 60 && c < 120 && row >= 40 && row < 100) h = 7.0f;    // plateau
            if (c >= 140 && c < 170 && row >= 60 && row < 90) h = 0.5f;    // pit below the floor
            if (c >= 20 && c < 35 && row >= 20 && row < 35) h = cmNoDataHeight;  // hole
            if (c >= 150 && c < 160 && row >= 10 && row < 14) h = cmNoDataHeight;
            r->SetHeight(c, row, h);
        }
    r->SetLimits(kTop, kDepth);
    r->SetGhost(0.4f, 0xFFFFFF);
    return r;
}

const char* const kOracle = R"PY(
import sys, struct, zlib, numpy as np
d = sys.stdin.buffer.read()
cols, rows, W, H = struct.unpack_from('<4i', d, 0); off = 16
ox, oy, oz, cell, floor_abs, zlo, zhi = struct.unpack_from('<7d', d, off); off += 56
h = np.frombuffer(d, '<f4', cols * rows, off).reshape(rows, cols).astype(np.float64); off += 4 * cols * rows
P = np.frombuffer(d, '<f8', W * H * 3, off).reshape(-1, 3); off += 8 * W * H * 3
D = np.frombuffer(d, '<f8', W * H * 3, off).reshape(-1, 3)
data = h != 9999999.0
# The relief is a solid from the bottom of its box up to its surface.
lo = np.array([ox, oy, zlo])
hi = np.array([ox + cols * cell, oy + rows * cell, max(zhi, h[data].max() + oz + 1.0)])
O = P - 10000.0 * D
V = 20000.0 * D
with np.errstate(divide='ignore', invalid='ignore'):
    ta = (lo - O) / V
    tb = (hi - O) / V
t0 = np.nanmax(np.where(np.isfinite(ta), np.minimum(ta, tb), -np.inf), axis=1)
t1 = np.nanmin(np.where(np.isfinite(ta), np.maximum(ta, tb), np.inf), axis=1)
t0 = np.maximum(t0, 0.0); t1 = np.minimum(t1, 1.0)
hit_c = np.full(W * H, -1); hit_r = np.full(W * H, -1); hit_h = np.zeros(W * H)
dt = 0.02 * cell / np.linalg.norm(V, axis=1)
active = np.nonzero(t0 <= t1)[0]
k = 0
BLOCK = 64
while active.size:
    ks = k + np.arange(BLOCK)
    t = t0[active, None] + ks[None, :] * dt[active, None]
    inside = t <= t1[active, None]
    X = O[active, None, :] + t[..., None] * V[active, None, :]
    c = np.floor((X[..., 0] - ox) / cell).astype(np.int64)
    r = np.floor((X[..., 1] - oy) / cell).astype(np.int64)
    ok = inside & (c >= 0) & (c < cols) & (r >= 0) & (r < rows)
    hh = np.where(ok, h[np.clip(r, 0, rows - 1), np.clip(c, 0, cols - 1)], 9999999.0)
    hit = ok & (hh != 9999999.0) & (hh + oz >= X[..., 2])
    anyhit = hit.any(axis=1)
    first = hit.argmax(axis=1)
    idx = active[anyhit]; f = first[anyhit]
    hit_c[idx] = c[anyhit, f]; hit_r[idx] = r[anyhit, f]; hit_h[idx] = hh[anyhit, f]
    alive = ~anyhit & inside[:, -1]
    active = active[alive]
    k += BLOCK
below = (hit_c >= 0) & (hit_h + oz <= floor_abs)
hit_c[below] = -1; hit_r[below] = -1
sys.stdout.buffer.write(np.stack([hit_c, hit_r], axis=1).astype('<i4').tobytes())
)PY";

const char* const kPngWriter = R"PY(
import sys, struct, zlib
d = sys.stdin.buffer.read()
W, H = struct.unpack_from('<2i', d, 0)
n = struct.unpack_from('<i', d, 8)[0]
path = d[12:12 + n].decode()
px = d[12 + n:]
raw = b''.join(b'\x00' + px[(H - 1 - y) * W * 4:(H - y) * W * 4] for y in range(H))
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>2I5B', W, H, 8, 6, 0, 0, 0)) +
                       chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
)PY";

template <class T>
void Append(std::string& s, const T& v)
{
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Saves a bottom-up RGBA buffer as a PNG in build/test-artifacts (tests run in
// build/components).
void SavePng(const q3dImageBuffer& image, const std::string& name)
{
    std::filesystem::create_directories("../test-artifacts");
    const std::string path = std::filesystem::absolute("../test-artifacts/" + name).string();
    std::string in;
    Append(in, image.width);
    Append(in, image.height);
    Append(in, static_cast<std::int32_t>(path.size()));
    in += path;
    in.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    tp::testing::RunPython(kPngWriter, in);
}

struct Camera {
    const char* name;
    q3dProjection projection;
    gePoint3 eye, target;
    double span;
    double minExact;       // of all pixels, the same hit cell (or both missed)
};

}  // namespace

TEST(RlfRayOracleTest, WalkAgreesWithADenseMarch)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    auto relief = OracleRelief();
    const int W = 160, H = 120;
    const gePoint3 centre(60, 57.5, 6);
    const Camera cameras[] = {
        {"top", q3dProjection::Orthographic, centre + geVector3(0, 0, 100), centre, 110, 0.995},
        {"oblique", q3dProjection::Orthographic, centre + geVector3(-60, -80, 70), centre, 130, 0.7},
        {"perspective", q3dProjection::Perspective, centre + geVector3(40, -90, 80), centre, 0.9, 0.6},
    };
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(cam.name);
        rlfFakeView view(W, H, cam.projection, cam.eye, cam.target, cam.span);
        view.backgroundTop = 0x804020;
        view.backgroundBottom = 0x201008;
        std::string in;
        Append(in, std::int32_t{kColumns});
        Append(in, std::int32_t{kRows});
        Append(in, std::int32_t{W});
        Append(in, std::int32_t{H});
        const double floor = kTop - 0.999 * kDepth + kOriginZ;
        const double bottom = relief->GetBoundingBox().MinZ, top = relief->GetBoundingBox().MaxZ;
        for (double v : {10.0, 20.0, double(kOriginZ), double(kCell), floor, bottom, top}) Append(in, v);
        in.append(reinterpret_cast<const char*>(relief->GetHeights()), sizeof(float) * kColumns * kRows);
        std::string directions;
        std::vector<int> ours(W * H * 2, -1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const gePoint3 p = view.PixelToWorld(x, y);
                const geVector3 d = cam.projection == q3dProjection::Perspective ? p - view.GetEyePosition()
                                                                                  : view.GetViewDirection();
                for (double v : {p.x, p.y, p.z}) Append(in, v);
                for (double v : {d.x, d.y, d.z}) Append(directions, v);
                int c = -1, r = -1;
                if (relief->HitTest(&view, x, y, nullptr, &c, &r, nullptr)) {
                    ours[(y * W + x) * 2] = c;
                    ours[(y * W + x) * 2 + 1] = r;
                }
            }
        in += directions;
        const auto result = tp::testing::RunPython(kOracle, in);
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(result.out.size(), sizeof(std::int32_t) * W * H * 2);
        std::vector<std::int32_t> oracle(W * H * 2);
        std::memcpy(oracle.data(), result.out.data(), result.out.size());

        // The walk samples the ray's height once per cell of its major axis (at the
        // entry's offset inside each cell), so on a slanting ray it may stop one
        // cell before or after the exact crossing: hits agree when they are the
        // same cell or a neighbour. On a ray that grazes a slope that one-cell
        // error in height moves the hit a few cells along the ray, so what is
        // further apart must sit on a silhouette of the oracle's map: a
        // neighbouring pixel misses where this one hits (or the reverse), or jumps
        // 4 cells or more, far beyond the 1.6 cells a pixel covers here. A
        // difference of more than 3 cells anywhere else is a fault.
        const auto at = [&](int x, int y) { return &oracle[(y * W + x) * 2]; };
        int exact = 0, near = 0, offEdge = 0, hits = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::int32_t* o = at(x, y);
                const int* u = &ours[(y * W + x) * 2];
                hits += o[0] >= 0;
                if (o[0] == u[0] && o[1] == u[1]) {
                    ++exact, ++near;
                    continue;
                }
                if (o[0] >= 0 && u[0] >= 0 && std::abs(o[0] - u[0]) <= 1 && std::abs(o[1] - u[1]) <= 1) {
                    ++near;
                    continue;
                }
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy)
                    for (int dx = -1; dx <= 1 && !edge; ++dx) {
                        if (x + dx < 0 || x + dx >= W || y + dy < 0 || y + dy >= H) continue;
                        const std::int32_t* n = at(x + dx, y + dy);
                        edge = (n[0] < 0) != (o[0] < 0) || std::abs(n[0] - o[0]) >= 4 || std::abs(n[1] - o[1]) >= 4;
                    }
                const bool grazing = o[0] >= 0 && u[0] >= 0 && std::abs(o[0] - u[0]) <= 3 && std::abs(o[1] - u[1]) <= 3;
                offEdge += !edge && !grazing;
            }
        const double pixels = W * H;
        std::printf("%s: %d hits, exact %.4f, within a cell %.4f, %d off silhouettes\n", cam.name, hits,
                    exact / pixels, near / pixels, offEdge);
        EXPECT_GT(hits, W * H / 4);
        EXPECT_GE(near / pixels, 0.985);
        EXPECT_GE(exact / pixels, cam.minExact);
        EXPECT_EQ(offEdge, 0);

        ASSERT_TRUE(relief->RenderView(&view));
        SavePng(view.Image(), std::string("rlf-") + cam.name + ".png");
    }
}

TEST(RlfRayOracleTest, FlatTopSeenFromAboveIsTheUpwardShade)
{
    auto relief = OracleRelief();
    const gePoint3 centre(60, 57.5, 6);
    rlfFakeView view(160, 120, q3dProjection::Orthographic, centre + geVector3(0, 0, 100), centre, 110);
    ASSERT_TRUE(relief->RenderView(&view));
    // The light the frame builds: from the box centre (box grown up to the
    // ceiling) toward (min X, max Y, the box's largest side).
    geBox3 box = relief->GetBoundingBox();
    box.MaxZ = std::max(box.MaxZ, kTop - 0.001 + kOriginZ);
    const geVector3 toLight = gePoint3(box.MinX, box.MaxY, box.MaxLength()) - box.Centre();
    const ReliefShadingLight light(relief->GetBaseColour(), 0.55, 0.6, 7, 0.4, toLight, 140, {0, 0, 1});
    const std::uint32_t want = light.ShadeColour({0, 0, 1}, relief->GetBaseColour());
    // Plateau cells 62..117 x 42..97 are world x 41..68.5, y 41..68.5: pixels
    // x = (wx - 5) * 160 / 110, y from the top.
    int checked = 0;
    for (double wy = 42; wy < 68; wy += 1.7)
        for (double wx = 42; wx < 68; wx += 1.9) {
            const int x = static_cast<int>((wx - 5.0) * 160 / 110), y = static_cast<int>(119 - (wy - 57.5 + 41.25) * 160 / 110);
            ASSERT_EQ(view.Pixel(x, y), want) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 100);
}

}  // namespace unity_rlfRayOracleTest

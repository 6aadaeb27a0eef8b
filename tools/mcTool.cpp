#include "mcTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <string_view>

#include "arArchive.h"
#include "mcToolProbeRings.h"
#include "tpEncoding.h"
#include "utCurveInterpolator.h"
#include "vdBezierFitter.h"
#include "vdBulgePolyline.h"

AR_IMPLEMENT_SERIAL(mcTool, arObject, 1)

namespace {
// Form-tool profiles with Béziers are fitted by the curve approximation. Its
// library installs the fitter as it loads; naming the installer here keeps that
// library among ours (the linker drops libraries nothing refers to).
[[maybe_unused]] const bool g_bezierFitterInstalled = InstallBezierFitter();
}  // namespace

// ---- cache -------------------------------------------------------------------------

mcToolCutCache::mcToolCutCache() = default;
mcToolCutCache::~mcToolCutCache() = default;

const std::vector<gePoint3>& mcToolCutCache::GetWireframe(bool inMM, bool cycle) {
    const std::int32_t use = wireframeUses++;
    if (wireframeUses < 0) wireframeUses = 0;  // a long simulation must not wrap negative
    const std::size_t k = cycle ? static_cast<std::size_t>(use % 3) : 0;
    if (wireframeInMM[k] != inMM) {
        const double f = inMM ? 25.4 : kMcInchesPerMM;
        for (gePoint3& p : wireframes[k]) {
            p.x *= f;
            p.y *= f;
            p.z *= f;
        }
        wireframeInMM[k] = inMM;
    }
    return wireframes[k];
}

// ---- construction --------------------------------------------------------------------

mcTool::mcTool() : Cache(std::make_unique<mcToolCutCache>()) { CreateUuid(Id); }

mcTool::mcTool(mcToolType type, const mcToolData& data)
    : Type(static_cast<std::int32_t>(type)), Cache(std::make_unique<mcToolCutCache>()) {
    CreateUuid(Id);
    Data.CopyInUnits(data, data.InMM);
    Radius = static_cast<float>(Data.ToolDia / 2);
}

mcTool::~mcTool() = default;

void mcTool::CreateNewId() { CreateUuid(Id); }

std::unique_ptr<mcTool> mcTool::Clone(bool) const { return nullptr; }
std::unique_ptr<mcTool> mcTool::CreateOffsetTool(double, bool) const { return nullptr; }

// ---- units ----------------------------------------------------------------------------

float mcTool::ToUnits(float value, bool inMM) const {
    if (inMM == Data.InMM) return value;
    return inMM ? value * kMcMMPerInchF : value / kMcMMPerInchF;
}

float mcTool::FromUnits(float value, bool inMM) const {
    if (inMM == Data.InMM) return value;
    return inMM ? value / kMcMMPerInchF : value * kMcMMPerInchF;
}

// ---- profile queries -----------------------------------------------------------------

bool mcTool::HasCurves() const {
    return HeightAtRadius && RadiusAtHeight && !HeightAtRadius->IsEmpty() && !RadiusAtHeight->IsEmpty();
}

float mcTool::GetHeightAtRadius(float radius, bool inMM) const {
    const float r = FromUnits(radius, inMM);
    if (r > Radius || !HeightAtRadius || HeightAtRadius->IsEmpty()) return kMcNoData;
    return ToUnits(HeightAtRadius->Evaluate(r), inMM);
}

float mcTool::GetRadiusAtHeight(float height, bool inMM) const {
    const float h = FromUnits(height, inMM);
    if (h > ProfileHeight || !RadiusAtHeight || RadiusAtHeight->IsEmpty()) return kMcNoData;
    return ToUnits(RadiusAtHeight->Evaluate(h), inMM);
}

double mcTool::GetProfileHeight(float radius, bool inMM) const {
    const float h = GetHeightAtRadius(radius, inMM);
    return h == kMcNoData ? ToUnits(ProfileHeight, inMM) : h;
}

double mcTool::GetProfileRadius(float height, bool inMM) const {
    const float r = GetRadiusAtHeight(height, inMM);
    return r == kMcNoData ? ToUnits(Radius, inMM) : r;
}

double mcTool::GetFlatRadius(bool) const { return 0; }
double mcTool::GetFullWidthDepth(bool) const { return 0; }

void mcTool::SetName(const char* name) {
    if (name && *name) Data.SetName(name);
}

std::string mcTool::GetName() const { return Data.GetName() ? Data.GetName() : std::string(); }

double mcTool::GetClearStepover(bool inMM) const {
    const float clear = ToUnits(static_cast<float>(Data.ClearStepover), inMM);
    return clear <= 0 ? GetStepover(inMM) : clear;
}

// ---- comparison and passes -------------------------------------------------------------

bool mcTool::IsEqual(const mcTool*) const { return false; }

bool mcTool::IsSameTool(const mcTool* other) const {
    return other && other->Data.ToolDia == Data.ToolDia  // exact, as meant
           && other->Data.InMM == Data.InMM && other->Data.ToolNumber == Data.ToolNumber;
}

namespace {
// Rates and steps closer than this count as the same.
constexpr double kSameValueTolerance = 0.001;
bool Near(double a, double b) { return !(std::fabs(a - b) > kSameValueTolerance); }
}  // namespace

bool mcTool::HasSameStepover(const mcTool* other) const {
    if (!other || !Profile || !other->Profile || other->Data.InMM != Data.InMM) return false;
    return Near(Data.Stepover, other->Data.Stepover) && Near(Data.Stepdown, other->Data.Stepdown);
}

bool mcTool::HasSameFeedRate(const mcTool* other) const {
    if (!other || !Profile || !other->Profile || other->Data.RateUnits != Data.RateUnits) return false;
    return Near(Data.FeedRate, other->Data.FeedRate) && Near(Data.PlungeRate, other->Data.PlungeRate) &&
           Data.SpindleSpeed == other->Data.SpindleSpeed;
}

std::int32_t mcTool::GetNumberOfPasses(double passDepth, double depth) const {
    if (passDepth <= 0) return 1;
    const double n = std::trunc(depth / passDepth);
    // A quotient beyond the int range (a tiny pass depth from a file) saturates.
    if (!(n > -2147483648.0)) return n != n ? 1 : INT32_MIN;
    return n >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(n);
}

double mcTool::GetPassDepth(std::int32_t index, double passDepth) const {
    return static_cast<float>((static_cast<double>(index) + 1) * passDepth);
}

// ---- profile ---------------------------------------------------------------------------

namespace {
// The largest sample of a height table. A profile that does not run out from the
// axis along the radius (the end mill's starts at its side) leaves samples that
// nothing wrote, holding the no-data marker: it is no height of the tool, and
// taken as one it made the end mill 9999999 tall.
float LargestHeight(const utCurveInterpolator& curve) {
    float largest = 0;
    for (std::int32_t k = 0; k < curve.Count(); ++k)
        if (curve.Table()[k] != utCurveInterpolator::kUnset) largest = std::max(largest, curve.Table()[k]);
    return largest;
}
}  // namespace

bool mcTool::SetProfile(const vdBulgePolyline* profile) {
    if (!profile) return false;
    std::unique_ptr<vdBulgePolyline> copy = profile->Clone();
    return copy && SetProfile(std::move(copy));
}

namespace {

// What SetProfile derives from a profile of lines and arcs in one unit, kept
// while a tool uses its tables. Only usable tables are kept; one whose wireframes
// failed is kept with that answer, so a later tool of the profile fails alike.
struct ProfileTables {
    std::vector<std::uint8_t> key;  // the profile's bytes without its UUID
    bool inMM = true;
    std::unique_ptr<utCurveInterpolator> height, radius;
    float radiusValue = 0, profileHeight = 0;
    bool wireframesBuilt = false;
    std::array<std::vector<gePoint3>, 3> wireframes;
};

// The profile record's UUID (bytes 8 to 23 of the layout in vdBulgePolyline.h)
// names the record, not its shape: no tabulation reads it.
constexpr std::size_t kProfileUuidAt = 8, kProfileUuidEnd = 24;

std::vector<std::uint8_t> ProfileKey(const vdBulgePolyline& profile) {
    const std::span<const std::uint8_t> b = profile.Bytes();
    std::vector<std::uint8_t> key(b.begin(), b.end());
    if (key.size() >= kProfileUuidEnd)
        std::fill(key.begin() + kProfileUuidAt, key.begin() + kProfileUuidEnd, std::uint8_t{0});
    return key;
}

// The live tabulations: a job's toolpaths mostly use a few tools, and each
// toolpath read from a file carries its own copy of its tool. A tool database
// lists hundreds: entries are told apart by a hash of the key first.
class SharedTables {
public:
    std::shared_ptr<const ProfileTables> Find(const std::vector<std::uint8_t>& key, bool inMM) {
        const std::size_t hash = Hash(key, inMM);
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : live_)
            if (e.hash == hash)
                if (std::shared_ptr<const ProfileTables> t = e.tables.lock(); t && t->inMM == inMM && t->key == key)
                    return t;
        return nullptr;
    }
    void Add(const std::shared_ptr<const ProfileTables>& tables) {
        const std::size_t hash = Hash(tables->key, tables->inMM);
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_.size() >= sweepAt_) {
            std::erase_if(live_, [](const Entry& e) { return e.tables.expired(); });
            sweepAt_ = std::max<std::size_t>(kFirstSweep, 2 * live_.size());
        }
        live_.push_back({hash, tables});
    }

private:
    struct Entry {
        std::size_t hash;
        std::weak_ptr<const ProfileTables> tables;
    };
    static std::size_t Hash(const std::vector<std::uint8_t>& key, bool inMM) {
        const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
        return std::hash<std::string_view>()(bytes) ^ static_cast<std::size_t>(inMM);
    }
    static constexpr std::size_t kFirstSweep = 32;
    std::mutex mutex_;
    std::vector<Entry> live_;
    std::size_t sweepAt_ = kFirstSweep;
};

SharedTables& LiveTables() {
    static SharedTables* shared = new SharedTables;  // tools may outlive static destruction
    return *shared;
}

}  // namespace

bool mcTool::SetProfile(std::unique_ptr<vdBulgePolyline> profile) {
    if (!profile) return false;
    const bool inMM = Data.InMM;
    std::vector<std::uint8_t> key;
    if (profile->ContainsBeziers()) {
        // Lines and arcs keep a curved profile smooth in few segments where
        // flattening would need hundreds of lines at this tolerance.
        profile = profile->ApproximateBeziers(vdBulgePolyline::kApproximateLinesAndArcs, McFlatteningTolerance(inMM));
        if (!profile) return false;
    } else {
        key = ProfileKey(*profile);
        if (std::shared_ptr<const ProfileTables> t = LiveTables().Find(key, inMM)) {
            HeightAtRadius = std::shared_ptr<const utCurveInterpolator>(t, t->height.get());
            RadiusAtHeight = std::shared_ptr<const utCurveInterpolator>(t, t->radius.get());
            Profile = std::move(profile);
            Radius = t->radiusValue;
            ProfileHeight = t->profileHeight;
            if (!t->wireframesBuilt) return false;
            for (std::size_t k = 0; k < 3; ++k) {
                Cache->wireframes[k] = t->wireframes[k];
                Cache->wireframeInMM[k] = inMM;
            }
            return true;
        }
    }
    HeightAtRadius.reset();
    RadiusAtHeight.reset();
    const double step = McSamplingStep(inMM);
    auto height = std::unique_ptr<utCurveInterpolator>(new (std::nothrow)
                                                           utCurveInterpolator(profile.get(), 0, step, true));
    auto radius = std::unique_ptr<utCurveInterpolator>(new (std::nothrow)
                                                           utCurveInterpolator(profile.get(), 1, step, false));
    if (!height || !radius || height->IsEmpty() || radius->IsEmpty()) return false;
    float lo = 0, hi = 0;
    radius->GetRange(lo, hi);
    Radius = hi;
    ProfileHeight = LargestHeight(*height);
    Profile = std::move(profile);
    auto tables = std::make_shared<ProfileTables>();
    tables->height = std::move(height);
    tables->radius = std::move(radius);
    HeightAtRadius = std::shared_ptr<const utCurveInterpolator>(tables, tables->height.get());
    RadiusAtHeight = std::shared_ptr<const utCurveInterpolator>(tables, tables->radius.get());
    const bool built = BuildWireframes();
    if (!key.empty()) {
        tables->key = std::move(key);
        tables->inMM = inMM;
        tables->radiusValue = Radius;
        tables->profileHeight = ProfileHeight;
        tables->wireframesBuilt = built;
        if (built) tables->wireframes = Cache->wireframes;
        LiveTables().Add(tables);
    }
    return built;
}

namespace {
// A scaled copy of a shared table; null when memory runs out.
std::shared_ptr<const utCurveInterpolator> Scaled(const utCurveInterpolator& curve, double factor) {
    std::unique_ptr<utCurveInterpolator> copy = curve.Clone();
    if (copy) copy->Scale(static_cast<float>(factor));
    return copy;
}
}  // namespace

void mcTool::ScaleProfile(double factor) {
    if (HeightAtRadius) HeightAtRadius = Scaled(*HeightAtRadius, factor);
    if (RadiusAtHeight) RadiusAtHeight = Scaled(*RadiusAtHeight, factor);
    if (Profile) Profile->Scale(factor);
}

void mcTool::RebuildProfileIfNeeded() {
    if (!HeightAtRadius || !RadiusAtHeight) BuildProfile();
}

bool mcTool::CopyFrom(const mcTool& source, bool inMM) {
    Id = source.Id;
    Type = source.Type;
    Radius = source.ToUnits(source.Radius, inMM);
    ProfileHeight = source.ToUnits(source.ProfileHeight, inMM);
    Data.CopyInUnits(source.Data, inMM);
    Cache = std::make_unique<mcToolCutCache>();
    HeightAtRadius.reset();
    RadiusAtHeight.reset();
    Profile.reset();
    if (Type == static_cast<std::int32_t>(mcToolType::GROUP_START) ||
        Type == static_cast<std::int32_t>(mcToolType::GROUP_END))
        return true;
    if (!source.HeightAtRadius || !source.RadiusAtHeight || !source.Profile) return false;
    HeightAtRadius = source.HeightAtRadius;
    RadiusAtHeight = source.RadiusAtHeight;
    Profile = source.Profile->Clone();
    if (Profile && inMM != source.Data.InMM) ScaleProfile(inMM ? 25.4 : kMcInchesPerMM);
    if (!HeightAtRadius || !RadiusAtHeight || !Profile) {
        HeightAtRadius.reset();
        RadiusAtHeight.reset();
        Profile.reset();
        return false;
    }
    return BuildWireframes();
}

// ---- wireframes ------------------------------------------------------------------------

namespace {
void AddOutline(std::vector<gePoint3>& out, const std::vector<gePoint2>& profile, double startDegrees,
                float radius) {
    out.clear();
    const double deg = std::numbers::pi / 180.0;
    for (int q = 0; q < 4; ++q) {
        const double b = (startDegrees + q * 45.0) * deg;
        const double c = std::cos(b), s = std::sin(b);
        for (const gePoint2& p : profile) out.emplace_back(p.x * c, p.x * s, p.y);
        for (auto it = profile.rbegin(); it != profile.rend(); ++it) out.emplace_back(-it->x * c, -it->x * s, it->y);
    }
    out.emplace_back(0.0, 0.0, 0.0);
    // Rings at the profile points that reach the tool's full radius.
    constexpr double kRingLimit = 0.001;
    for (const gePoint2& p : profile) {
        if (!(p.x > kRingLimit)) continue;
        out.emplace_back(0.0, 0.0, p.y);
        if (p.x <= 0.999 * radius) continue;
        out.emplace_back(0.0, p.x, p.y);
        for (int k = 0; k <= 20; ++k) {
            const double c = k * std::numbers::pi / 10;
            out.emplace_back(p.x * std::cos(c), p.x * std::sin(c), p.y);
        }
        out.emplace_back(0.0, 0.0, p.y);
    }
}
}  // namespace

bool mcTool::BuildWireframes() {
    if (!Profile) return false;
    std::vector<gePoint2> points;
    // The tolerances are the reverse of the units' flattening tolerances: the
    // outlines are drawn finely in millimetres and coarsely in inches.
    const double tol = Data.InMM ? 0.0000393700787 : 0.001;
    if (!Profile->Polygonize(points, tol) || points.empty()) return false;
    for (int k = 0; k < 3; ++k) {
        AddOutline(Cache->wireframes[static_cast<std::size_t>(k)], points, 30.0 * k, Radius);
        Cache->wireframeInMM[static_cast<std::size_t>(k)] = Data.InMM;
    }
    return true;
}

// ---- stored form ---------------------------------------------------------------------------

void mcTool::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << Type << Radius << ProfileHeight;
        Data.Serialize(ar);
        ar.WriteObject(nullptr);
        ar.WriteObject(nullptr);
        WriteBulgePolyline(ar, Profile.get());
        ar.Write(Id.bytes, sizeof Id.bytes);
        ar.WriteObject(nullptr);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion) throw arException("mcTool::Serialize - wrong version");
    ar >> Type >> Radius >> ProfileHeight;
    Data.Serialize(ar);
    HeightAtRadius = ar.ReadObjectAs<utCurveInterpolator>();
    RadiusAtHeight = ar.ReadObjectAs<utCurveInterpolator>();

    std::int32_t length = 0;
    ar >> length;
    std::unique_ptr<vdBulgePolyline> block;
    if (length != 0) {
        if (length < 0 || static_cast<std::size_t>(length) > ar.Remaining())
            throw arException("mcTool::Serialize - out of memory");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        ar.Read(bytes.data(), bytes.size());
        // The block comes from a file: its sizes, kinds and numbers are checked
        // before any curve is tabulated from it.
        std::string reason;
        block = vdBulgePolyline::FromBytes(bytes, &reason);
        if (!block) throw arException("mcTool::Serialize - bad profile: " + reason);
    }
    Profile.reset();
    if (block) {
        if (HeightAtRadius && RadiusAtHeight) {
            Profile = std::move(block);
            BuildWireframes();
        } else {
            HeightAtRadius.reset();
            RadiusAtHeight.reset();
            SetProfile(std::move(block));  // builds the wireframes too
        }
    }
    if (version >= 2) {
        ar.Read(Id.bytes, sizeof Id.bytes);
        ar.ReadObjectAs<utParameterList>();
    }
}

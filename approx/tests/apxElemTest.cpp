#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "apxElem.h"
#include "apxTestCurves.h"

namespace unity_apxElemTest {

namespace {

using apx::ApxBiarc;
using apx::BreakPoint;
using apx::Vec2;

using apx::testing::Bp;
Vec2 Dir(double a) { return {std::cos(a), std::sin(a)}; }

// The direction of travel of an arc at a point on it.
Vec2 ArcDir(Vec2 c, Vec2 p, bool ccw) {
    const Vec2 t = apx::Unit(apx::Perp(p - c));
    return ccw ? t : -t;
}

// Tangent and in the same direction.
void ExpectAlong(Vec2 a, Vec2 b, const char* where) {
    EXPECT_LT(std::fabs(apx::Cross(apx::Unit(a), apx::Unit(b))), 1e-9) << where;
    EXPECT_GT(apx::Dot(a, b), 0.0) << where;
}

TEST(ApxBiarc, RandomBiarcsPassThroughTheirEndsTangentially) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> unit(0.0, 1.0), angle(-std::numbers::pi, std::numbers::pi), shape(-1.0, 1.0);
    int general = 0;
    for (int i = 0; i < 10000; ++i) {
        const Vec2 p0{unit(rng), unit(rng)}, p1{unit(rng), unit(rng)};
        const Vec2 t0 = Dir(angle(rng)), t1 = Dir(angle(rng));
        const ApxBiarc b(Bp(p0, t0), Bp(p1, t1), shape(rng));
        SCOPED_TRACE(i);
        ASSERT_GE(b.form, 1);  // random tangents are never parallel
        const double g = apx::Dist(p0, p1);
        // Very flat arcs (radius beyond 10^5 chords) leave no digits for the check.
        if (b.radius1 > 1e5 * g || b.radius2 > 1e5 * g) continue;
        const double eps = 1e-9 * g;
        EXPECT_NEAR(apx::Dist(p0, b.centre1), b.radius1, eps);
        ExpectAlong(ArcDir(b.centre1, p0, b.ccw1), t0, "start");
        if (b.form == apx::kBiarcSingleArc) {
            EXPECT_NEAR(apx::Dist(p1, b.centre1), b.radius1, eps);
            ExpectAlong(ArcDir(b.centre1, p1, b.ccw1), t1, "end");
            continue;
        }
        ++general;
        EXPECT_NEAR(apx::Dist(b.junction, b.centre1), b.radius1, eps);
        EXPECT_NEAR(apx::Dist(b.junction, b.centre2), b.radius2, eps);
        EXPECT_NEAR(apx::Dist(p1, b.centre2), b.radius2, eps);
        ExpectAlong(ArcDir(b.centre2, p1, b.ccw2), t1, "end");
        ExpectAlong(ArcDir(b.centre1, b.junction, b.ccw1), ArcDir(b.centre2, b.junction, b.ccw2), "junction");
    }
    EXPECT_GT(general, 9000);
}

TEST(ApxBiarc, DegenerateForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Vec2 p1, t0, t1;
        int form;
        double radius;  // of arc 1, when not 0
    };
    const double a = 0.3;  // chord angle of the offset parallel case
    const Case cases[] = {
        {"straight", {1, 0}, {1, 0}, {1, 0}, apx::kBiarcStraight, 0},
        {"backward", {-1, 0}, {1, 0}, {1, 0}, apx::kBiarcInvalid, 0},
        {"coincident ends", {0, 0}, {1, 0}, {0, 1}, apx::kBiarcInvalid, 0},
        {"offset parallel chord", Dir(a), {1, 0}, {1, 0}, apx::kBiarcParallel, 1.0 / (4 * std::sin(a))},
        {"mirrored tangent", {1, 1}, {1, 0}, {0, 1}, apx::kBiarcSingleArc, 1.0},
        {"half turn", {0, 1}, {1, 0}, {-1, 0}, apx::kBiarcSingleArc, 0.5},
        {"zero start tangent", {1, 1}, {0, 0}, {0, 1}, apx::kBiarcInvalid, 0},
        {"zero end tangent", {1, 1}, {1, 0}, {0, 0}, apx::kBiarcInvalid, 0},
        {"tangent not finite", {1, 1}, {nan, 0}, {0, 1}, apx::kBiarcInvalid, 0},
        {"end not finite", {nan, 1}, {1, 0}, {0, 1}, apx::kBiarcInvalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApxBiarc b(Bp({0, 0}, c.t0), Bp(c.p1, c.t1), 0.0);
        EXPECT_EQ(b.form, c.form);
        EXPECT_EQ(b.IsValid(false), c.form != apx::kBiarcInvalid);
        if (c.radius > 0) {
            EXPECT_NEAR(b.radius1, c.radius, 1e-12);
        }
        if (c.form == apx::kBiarcParallel) {
            EXPECT_NEAR(b.radius2, c.radius, 1e-12);
            EXPECT_NE(b.ccw1, b.ccw2);
            EXPECT_NEAR(b.junction.x, c.p1.x / 2, 1e-12);
            EXPECT_NEAR(b.junction.y, c.p1.y / 2, 1e-12);
        }
    }
}

TEST(ApxBiarc, ShapeMovesTheJunctionWithinTheBand) {
    // The same ends with the five shapes give five different junctions, all on the
    // left of the chord for a left turn.
    const Vec2 p1{1, 0.2};
    double lastX = -1;
    for (double x : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        const ApxBiarc b(Bp({0, 0}, Dir(0.5)), Bp(p1, Dir(-0.2)), x);
        ASSERT_GE(b.form, 2);
        EXPECT_NE(b.junction.x, lastX);
        lastX = b.junction.x;
    }
}

TEST(ApxBiarc, BandSkipsAnOffsetBeyondTheCentre) {
    // A counter-clockwise unit circle arc with an upper (left) offset larger than its radius.
    const ApxBiarc b({0, 0}, Bp({1, 0}, {0, 1}), Bp({0, 1}, {-1, 0}), true);
    ApxBiarc band({0, 0}, Bp({1, 0}, {0, 1}), Bp({0, 1}, {-1, 0}), true);
    band.SetBand(2.0, -0.1);
    EXPECT_FALSE(band.upOk1);
    EXPECT_TRUE(band.loOk1);
    // A segment across the missing inner offset is in the band; one across the outer is not.
    EXPECT_TRUE(band.SegmentInBand({0.2, 0.2}, {0.5, 0.5}));
    EXPECT_FALSE(band.SegmentInBand({0.5, 0.5}, {1.0, 1.0}));
    EXPECT_EQ(b.form, apx::kBiarcSingleArc);
}

// Random biarcs of every form: case 0 straight, 1 with parallel tangents, 2 one arc,
// the others general.
ApxBiarc RandomBiarc(std::mt19937& rng, int i) {
    std::uniform_real_distribution<double> unit(0.0, 1.0), angle(-std::numbers::pi, std::numbers::pi), shape(-1.0, 1.0);
    Vec2 p0{unit(rng), unit(rng)}, p1{unit(rng), unit(rng)};
    Vec2 t0 = Dir(angle(rng)), t1 = Dir(angle(rng));
    switch (i % 8) {
    case 0:
        p1 = p0 + (0.2 + unit(rng)) * t0;
        t1 = t0;
        break;
    case 1: t1 = t0; break;
    case 2: {
        const Vec2 c{unit(rng), unit(rng)};
        const double r = 0.1 + unit(rng), a0 = angle(rng), a1 = a0 + 0.2 + 2.0 * unit(rng);
        p0 = c + r * Dir(a0);
        p1 = c + r * Dir(a1);
        t0 = apx::Perp(Dir(a0));
        t1 = apx::Perp(Dir(a1));
        break;
    }
    default: break;
    }
    return ApxBiarc(Bp(p0, t0), Bp(p1, t1), shape(rng));
}

// The shared-distance walk answers as SegmentInBand does, edge by edge, for points
// scattered about the band's edges (where the quick tests cannot settle them), and a
// chord it clears holds only segments that SegmentInBand keeps in the band.
TEST(BiarcBandWalk, AgreesWithSegmentInBand) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> jitter(0.0, 1.0);
    int forms[8] = {}, outside = 0, cleared = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ApxBiarc b = RandomBiarc(rng, i);
        const double band = 0.002 + 0.05 * unit(rng);
        b.SetBand(band, -band);
        ++forms[b.form + 1];
        std::vector<Vec2> samples;
        b.AppendSamples(samples, 40);
        // A polyline wandering about the element by up to about twice the band.
        const double spread = band * (i % 3 == 0 ? 0.3 : 1.5);
        apx::BiarcBandWalk walk(b);
        Vec2 prev{};
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const Vec2 q = samples[k] + spread * Vec2{jitter(rng), jitter(rng)};
            if (k > 0) {
                const bool in = b.SegmentInBand(prev, q);
                outside += !in;
                ASSERT_EQ(walk.Edge(prev, q), in) << k;
            }
            prev = q;
        }
        // Chords along the element, with the distance that holds the wandering points.
        for (std::size_t k = 0; k + 8 < samples.size(); k += 8) {
            const Vec2 a = samples[k], c = samples[k + 8];
            const double eps = 0.3 * band;
            if (!walk.Clears(a, c, eps)) continue;
            ++cleared;
            for (int j = 0; j < 20; ++j) {
                const Vec2 u = a + unit(rng) * (c - a) + eps * 0.7 * apx::Unit(Vec2{jitter(rng), jitter(rng)});
                const Vec2 v = a + unit(rng) * (c - a) + eps * 0.7 * apx::Unit(Vec2{jitter(rng), jitter(rng)});
                ASSERT_TRUE(b.SegmentInBand(u, v)) << k;
            }
        }
    }
    // Every form met, the wandering left the band often, and chords were cleared.
    for (int form : {apx::kBiarcStraight, apx::kBiarcParallel, apx::kBiarcSingleArc})
        EXPECT_GT(forms[form + 1], 0) << form;
    EXPECT_GT(forms[2 + 1] + forms[3 + 1] + forms[4 + 1] + forms[apx::kBiarcChordTangent + 1], 1000);
    EXPECT_GT(outside, 1000);
    EXPECT_GT(cleared, 1000);
}

// The site walk answers as CrossesSite does over chains of boundary sites about the
// element: connected segments (whose shared ends it carries over), arcs, and a
// segment now and then that starts elsewhere.
TEST(BiarcSiteWalk, AgreesWithCrossesSite) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> jitter(0.0, 1.0);
    int crossing = 0, sites = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        const ApxBiarc b = RandomBiarc(rng, i);
        std::vector<Vec2> samples;
        b.AppendSamples(samples, 40);
        const double spread = 0.002 + 0.03 * unit(rng);
        apx::BiarcSiteWalk walk(b);
        Vec2 prev = samples[0];
        for (std::size_t k = 1; k < samples.size(); ++k) {
            const Vec2 q = samples[k] + spread * Vec2{jitter(rng), jitter(rng)};
            apx::BoundarySite site;
            site.start = k % 11 == 0 ? q + spread * Vec2{1.0, 0.0} : prev;
            site.end = q;
            if (k % 5 == 0) {
                // An arc about a point near the element, from prev round to q.
                site.kind = apx::SiteKind::Arc;
                site.centre = samples[k];
                site.end = site.centre + apx::Dist(site.centre, site.start) * apx::Unit(q - site.centre);
                site.ccw = k % 2 == 0;
            }
            const bool expected = b.CrossesSite(site);
            crossing += expected;
            ++sites;
            ASSERT_EQ(walk.Crosses(site), expected) << k;
            prev = site.end;
        }
    }
    EXPECT_GT(crossing, sites / 20);
    EXPECT_GT(sites - crossing, sites / 20);
}

TEST(ApxSeg, BandIsTheTwoOffsetChords) {
    apx::ApxSeg s(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}));
    s.SetBand(0.1, -0.05);
    EXPECT_TRUE(s.SegmentInBand({0.2, 0.09}, {0.8, -0.04}));
    EXPECT_FALSE(s.SegmentInBand({0.2, 0.0}, {0.3, 0.2}));
    EXPECT_FALSE(s.SegmentInBand({0.2, 0.0}, {0.3, -0.2}));
}

TEST(FilletArc, CircleTouchesLineAndArc) {
    struct Case {
        const char* name;
        Vec2 s, e;
        apx::Arc arc;
        double rho;
        bool found;
    };
    const Case cases[] = {
        // A line ending where a quarter arc leaves it at a right angle, turning either way.
        {"right angle, arc turning left", {0, 0}, {1, 0}, {{1.5, 0}, {1, 0}, {1.5, 0.5}, false}, 0.1, true},
        {"right angle, arc turning right", {0, 0}, {1, 0}, {{1.5, 0}, {1, 0}, {1.5, -0.5}, true}, 0.1, true},
        {"line running smoothly into the arc", {0, 0}, {1, 0}, {{1, 0.5}, {1, 0}, {1.5, 0.5}, true}, 0.1, false},
        {"zero radius", {0, 0}, {1, 0}, {{1.5, 0}, {1, 0}, {1.5, 0.5}, false}, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apx::Fillet f;
        ASSERT_EQ(apx::FilletArc(c.s, c.e, c.arc, c.rho, f), c.found);
        if (!c.found) continue;
        const double bigR = apx::Dist(c.arc.a, c.arc.c);
        // Tangent to the line at the line point, to the arc at the arc point.
        EXPECT_NEAR(std::fabs(apx::Cross(apx::Unit(c.e - c.s), f.centre - c.s)), c.rho, 1e-12);
        EXPECT_NEAR(apx::Dist(f.centre, f.lineTangent), c.rho, 1e-12);
        EXPECT_NEAR(apx::Dist(f.centre, f.arcTangent), c.rho, 1e-12);
        EXPECT_NEAR(apx::Dist(c.arc.c, f.arcTangent), bigR, 1e-12);
        const double d = apx::Dist(c.arc.c, f.centre);
        EXPECT_TRUE(std::fabs(d - (bigR + c.rho)) < 1e-12 || std::fabs(d - (bigR - c.rho)) < 1e-12);
        // The fillet continues the line's direction of travel.
        ExpectAlong(ArcDir(f.centre, f.lineTangent, f.ccw), c.e - c.s, "line tangent");
        ExpectAlong(ArcDir(f.centre, f.arcTangent, f.ccw), ArcDir(c.arc.c, f.arcTangent, c.arc.ccw), "arc tangent");
    }
}

TEST(JoinBiarc, BlendsTwoSegmentsAndASegmentIntoAnArc) {
    const apx::ApxSeg line(Bp({0, 0}, {1, 0}), Bp({1, 0}, {1, 0}));
    const apx::ApxSeg up(Bp({1, 0}, {0, 1}), Bp({1, 1}, {0, 1}));
    auto j = apx::JoinBiarc(line, up, 0.5, true);
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->IsValid(false));
    EXPECT_NEAR(j->P0().x, 0.5, 1e-12);
    EXPECT_NEAR(j->P1().y, 0.5, 1e-12);
    EXPECT_FALSE(apx::JoinBiarc(line, up, 0.5, false));

    // An arc after the line and one before it: the join ends on the arc, tangent to it.
    const ApxBiarc after({1.5, 0}, Bp({1, 0}, {0, 1}), Bp({1.5, 0.5}, {1, 0}), false);
    auto a = apx::JoinBiarc(line, after, 0.25, true);
    ASSERT_TRUE(a);
    const auto& fa = static_cast<const ApxBiarc&>(*a);
    EXPECT_EQ(fa.form, apx::kBiarcSingleArc);
    EXPECT_NEAR(apx::Dist(fa.P1(), {1.5, 0}), 0.5, 1e-12);
    EXPECT_NEAR(fa.P0().y, 0.0, 1e-12);

    const apx::ApxSeg back(Bp({1, 0}, {-1, 0}), Bp({0, 0}, {-1, 0}));
    const ApxBiarc before({1.5, 0}, Bp({1.5, 0.5}, {-1, 0}), Bp({1, 0}, {0, -1}), true);
    auto b = apx::JoinBiarc(back, before, 0.25, false);
    ASSERT_TRUE(b);
    const auto& fb = static_cast<const ApxBiarc&>(*b);
    EXPECT_NEAR(apx::Dist(fb.P0(), {1.5, 0}), 0.5, 1e-12);
    EXPECT_NEAR(fb.P1().y, 0.0, 1e-12);
    ExpectAlong(ArcDir(fb.centre1, fb.P1(), fb.ccw1), {-1, 0}, "into the line");
}

}  // namespace

}  // namespace unity_apxElemTest

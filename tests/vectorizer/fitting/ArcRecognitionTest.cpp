/*
 * Tests how chains of pixel points are split into arcs and polylines, and the geometry helpers
 * behind that. Most chains are made by rounding points of a known circle, so tolerances of a pixel
 * or two absorb the rounding. FindNextArc is driven through Find, which reports the kind of the
 * next piece and its last point; that point is the start for the following call. Recognition
 * depends on the process-wide circle mode and active thresholds, which the fixture sets
 * beforehand.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Numeric.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/fitting/ArcPieces.h"
#include "vectorizer/fitting/ArcRecognition.h"

namespace qmtrace {
namespace {

struct Chain {
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    int Size() const { return static_cast<int>(x.size()); }
};

// Points on a circle every `step` degrees from `from` to `to`, rounded to pixels.
Chain CirclePoints(double cx, double cy, double r, double from, double to, double step) {
    Chain chain;
    // Both ends are included, so 0 to 360 in steps of 10 gives 37 points, the last repeating the
    // first. Rounding guards against a quotient that falls just short of a whole number.
    const int count = RoundToInt((to - from) / step);
    for (int k = 0; k <= count; ++k) {
        const double a = (from + k * step) * kRadiansPerDegree;
        chain.x.push_back(RoundToInt(cx + r * std::cos(a)));
        chain.y.push_back(RoundToInt(cy + r * std::sin(a)));
    }
    return chain;
}

class ArcRecognitionTest : public VectorizerOptionsTest {
protected:
    ArcRecognitionTest() {
        g_VectOptions.circleMode = 1;
        SetActiveCircleThresholds(CircleThresholdsFor(2, nullptr));
    }
    // The base class restores the options but not the active thresholds, so they are put back
    // here.
    ~ArcRecognitionTest() override { SetActiveCircleThresholds(CircleThresholdsFor(2, nullptr)); }

    // Returns 2 when an arc starts at `start` and 0 for a polyline; `end` receives the index of
    // the piece's last point, counted in the whole chain.
    int Find(Chain& chain, int start, VECT_ARC& arc, int& end) {
        return FindNextArc(arc, end, chain.Size(), start, chain.x.data(), chain.y.data());
    }
};

TEST_F(ArcRecognitionTest, ClosedCircleIsAFullCircle) {
    Chain circle = CirclePoints(200, 150, 60, 0, 360, 10);
    VECT_ARC arc;
    int end = 0;
    ASSERT_EQ(Find(circle, 0, arc, end), 2);
    EXPECT_EQ(end, circle.Size() - 1);
    EXPECT_EQ(arc.nKind, 0);
    // A closed circle gets exactly 0 and 360, not angles computed from its rounded points.
    EXPECT_EQ(arc.dStartAngle, 0.0);
    EXPECT_EQ(arc.dEndAngle, 360.0);
    EXPECT_NEAR(arc.dCenterX, 200, 1.0);
    EXPECT_NEAR(arc.dCenterY, 150, 1.0);
    EXPECT_NEAR(arc.dRadius, 60, 1.0);
}

TEST_F(ArcRecognitionTest, QuarterCircleIsOneArc) {
    Chain quarter = CirclePoints(0, 0, 100, 0, 90, 7.5);
    VECT_ARC arc;
    int end = 0;
    ASSERT_EQ(Find(quarter, 0, arc, end), 2);
    EXPECT_EQ(end, quarter.Size() - 1);
    EXPECT_EQ(arc.nKind, 1);
    double span = arc.dEndAngle - arc.dStartAngle;
    // An arc across the zero direction has an end angle below its start: from 350 to 80 the
    // difference is -270, and adding 360 gives the true 90.
    if (span < 0) span += 360;
    EXPECT_NEAR(span, 90, 2.0);
    EXPECT_NEAR(arc.dRadius, 100, 1.5);
    // Points A and B lie at the chain's ends, M between them on the circle.
    EXPECT_NEAR(arc.dAX, 100, 1.5);
    EXPECT_NEAR(arc.dAY, 0, 1.5);
    EXPECT_NEAR(arc.dBX, 0, 1.5);
    EXPECT_NEAR(arc.dBY, 100, 1.5);
    // The middle of the quarter lies at 45 degrees, near (70.7, 70.7).
    EXPECT_NEAR(arc.dMX, 100 * std::cos(kPi / 4), 2);
    EXPECT_NEAR(arc.dMY, 100 * std::sin(kPi / 4), 2);
}

TEST_F(ArcRecognitionTest, StraightChainIsAPolyline) {
    Chain line{{0, 10, 20, 30, 40}, {0, 0, 0, 0, 0}};
    VECT_ARC arc;
    int end = 0;
    EXPECT_EQ(Find(line, 0, arc, end), 0);
    EXPECT_EQ(end, 4);
}

TEST_F(ArcRecognitionTest, LineThenArcEndsThePolylineWhereTheArcBegins) {
    Chain chain{{-60, -40, -20}, {0, 0, 0}};
    // This arc begins at (0, 0), at -90 degrees around (0, 50), and runs on smoothly from the
    // line. Its first point has index 3 in the joined chain.
    const Chain arcPart = CirclePoints(0, 50, 50, -90, 0, 10);
    chain.x.insert(chain.x.end(), arcPart.x.begin(), arcPart.x.end());
    chain.y.insert(chain.y.end(), arcPart.y.begin(), arcPart.y.end());
    VECT_ARC arc;
    int end = 0;
    ASSERT_EQ(Find(chain, 0, arc, end), 0);
    // Rounding blurs the smooth join, so the polyline may end a little before index 3, but it has
    // to advance by at least one point.
    EXPECT_GE(end, 1);
    EXPECT_LE(end, 3);
    // The two pieces share a point: the arc search starts at the point where the polyline ended.
    ASSERT_EQ(Find(chain, end, arc, end), 2);
    EXPECT_EQ(end, chain.Size() - 1);
}

TEST_F(ArcRecognitionTest, CircleModeOffGivesPolylines) {
    g_VectOptions.circleMode = 0;
    Chain circle = CirclePoints(0, 0, 60, 0, 360, 10);
    VECT_ARC arc;
    int end = 0;
    EXPECT_EQ(Find(circle, 0, arc, end), 0);
    EXPECT_EQ(end, circle.Size() - 1);
}

TEST_F(ArcRecognitionTest, ThreePointArcsNeedTheSecondTable) {
    Chain three = CirclePoints(0, 0, 30, 0, 40, 20);
    VECT_ARC arc;
    int end = 0;
    // With the low limit above the high one, no value can lie between them, so three points do not
    // become an arc.
    EXPECT_EQ(Find(three, 0, arc, end), 0);  // table 1: cL > cH

    Vect_P para{};
    para.ParaPart.nCircleTable = 1;
    para.ParaPart.nExtraVertex = 1;
    const CircleThresholds second = CircleThresholdsFor(2, &para);
    EXPECT_GT(CircleThresholdsFor(2, nullptr).threePointLow,
              CircleThresholdsFor(2, nullptr).threePointHigh);
    // The second table has its limits in order, which leaves a range that a three-point arc can
    // meet.
    EXPECT_LE(second.threePointLow, second.threePointHigh);
}

TEST(CircleThresholdsTest, MinimumArcAngleIsReplacedOnlyAboveItsFloor) {
    Vect_P para{};
    para.ParaPart.dMinArcAngle = 2.0;
    EXPECT_EQ(CircleThresholdsFor(2, &para).minAngle, 2.0);
    para.ParaPart.dMinArcAngle = 0.0000005;
    // 0.0000005 is too small to be taken as a setting, so the table's own 6.0 stays in force.
    EXPECT_EQ(CircleThresholdsFor(2, &para).minAngle, 6.0);
    // Rows beyond the table take its nearest row.
    EXPECT_EQ(CircleThresholdsFor(99, &para).pointTolerance, 0.8);
    EXPECT_EQ(CircleThresholdsFor(-4, &para).pointTolerance, 0.8);
}

TEST(BuildArcRecordTest, MiddlePointLiesOnTheArcAcrossTheHalfTurn) {
    VECT_ARC arc;
    // From 170 degrees through 180 to -170 degrees.
    const double r = 10;
    const CDPoint p0(r * std::cos(170 * kRadiansPerDegree), r * std::sin(170 * kRadiansPerDegree));
    const CDPoint p1(r * std::cos(-170 * kRadiansPerDegree),
                     r * std::sin(-170 * kRadiansPerDegree));
    // Averaging 170 and -170 would give 0 degrees and put the middle at (10, 0), on the wrong
    // side. The point passed last, (-10, 0), lies on the wanted side.
    BuildArcRecord(arc, 0, 0, r, p0, p1, CDPoint(-r, 0));
    EXPECT_NEAR(arc.dMX, -r, 1e-9);
    EXPECT_NEAR(arc.dMY, 0, 1e-9);
    EXPECT_NEAR(arc.dAX, p0.x, 1e-9);
    EXPECT_NEAR(arc.dBY, p1.y, 1e-9);
}

TEST(GetPointAtDistanceTest, WalksFromTheFirstPoint) {
    CDPoint out;
    ASSERT_TRUE(GetPointAtDistance(out, CDPoint(1, 2), CDPoint(4, 6), 0));
    EXPECT_DOUBLE_EQ(out.x, 1);
    // The points are 5 apart (3 across, 4 up), so a distance of 5 lands exactly on the second one.
    ASSERT_TRUE(GetPointAtDistance(out, CDPoint(1, 2), CDPoint(4, 6), 5));
    EXPECT_DOUBLE_EQ(out.x, 4);
    EXPECT_DOUBLE_EQ(out.y, 6);
    // Cleared first, so that the message checked below can only come from this call.
    ResetError();
    // Coinciding points give no direction to walk in, so a distance other than 0 cannot be
    // reached.
    EXPECT_FALSE(GetPointAtDistance(out, CDPoint(1, 2), CDPoint(1, 2), 1));
    EXPECT_EQ(g_ErrorRecord.GetMessage(), "計算できません。");
    ResetError();
}

TEST(ArcPiecesTest, CircleChainIsOneGentleArcPiece) {
    ArcPieceSettings s;
    // Cosines fall as angles near 180 degrees: 174 gives about -0.995 and 150 about -0.866. The
    // circle's bends of 168.5 degrees, at about -0.980, lie between the two.
    s.curveCosine1 = std::cos(174 * kRadiansPerDegree);
    s.curveCosine2 = std::cos(150 * kRadiansPerDegree);
    std::vector<int32_t> x, y;
    for (int k = 0; k <= 12; ++k) {  // radius 200, about 40 apart: bends of 168.5 degrees
        x.push_back(RoundToInt(200 * std::cos(k * 0.2)));
        y.push_back(RoundToInt(200 * std::sin(k * 0.2)));
    }
    std::vector<char> marks;
    const LinePiece piece = NextArcPiece(13, 0, x.data(), y.data(), s, marks);
    EXPECT_EQ(piece.end, 12);
    EXPECT_TRUE(piece.gentleArc);

    // Collinear points are no arc: the bend is 180 degrees.
    std::vector<int32_t> lx{0, 10, 20, 30, 40}, ly{0, 0, 0, 0, 0};
    // A straight bend has cosine -1, which is beyond the 174 degree limit, so the whole chain is
    // one piece without the arc mark.
    const LinePiece line = NextArcPiece(5, 0, lx.data(), ly.data(), s, marks);
    EXPECT_EQ(line.end, 4);
    EXPECT_FALSE(line.gentleArc);
}

// The fit takes a distance from the estimate only where the exact one would change nothing: it
// must be hypot's own value wherever that is not below `least`.
TEST(ArcDistanceTest, IsHypotsValueWhereverThatReachesTheLeast) {
    // The fixed seed makes a failing case repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-3000.0, 3000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int estimated = 0;
    for (int k = 0; k < 200000; ++k) {
        // Every third offset has its x part shrunk to a thousandth, which tests directions close
        // to the y axis.
        const double dx = offset(random) * (k % 3 == 0 ? 1e-3 : 1.0);
        const double dy = offset(random);
        const double exact0 = std::hypot(dx, dy);
        // Radii around the distance, so that the difference is tiny as well as large.
        const double r = k % 2 == 0 ? exact0 + (unit(random) - 0.5) * 1e-9 : exact0 * unit(random);
        const double exact = std::fabs(std::hypot(dx, dy) - r);
        // Puts the limit within a millionth of the exact value on either side: for 1000 it lies
        // between 999.999 and 1000.001. Both branches below are reached this way.
        const double least = exact * (0.999999 + 2e-6 * unit(random));
        const double d = DistanceFromCircle(dx, dy, r, least);
        if (exact >= least) {
            ASSERT_EQ(d, exact) << dx << " " << dy << " " << r;
        } else {
            // Below the limit the function may return the limit itself instead of the exact
            // distance, but no third value.
            ASSERT_TRUE(d == exact || d == least) << dx << " " << dy << " " << r;
            estimated += d == least;
        }
    }
    // Makes sure that the shortcut was taken at least once; otherwise the loop would have compared
    // exact values only.
    EXPECT_GT(estimated, 0);
    // An undefined offset must come out as NaN and not be replaced by the limit of 5.
    EXPECT_TRUE(std::isnan(DistanceFromCircle(NAN, 1.0, 2.0, 5.0)));
}

}  // namespace
}  // namespace qmtrace

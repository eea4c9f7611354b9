// Segment writer: the hold and closing segments take short forms of the
// jerk's terms (a zero jerk's products fold into one product each); they
// must write the same bits as the general segment with a jerk of zero, in
// the chain and in the export, for any state and duration, signed zeros and
// non-finite values included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "../src/TrajGenSegmentWriter.h"

using namespace TrajGenMath;

namespace {

// Equal bits (signed zeros told apart); any NaN counts as NaN: which NaN
// two NaN operands leave depends on the order of the operations only.
bool Same(const double x, const double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return bx == by;
}

bool SamePolynomial(const TrajGenPolynomial& x, const TrajGenPolynomial& y) {
    return x.Degree == y.Degree && Same(x.A3, y.A3) && Same(x.A2, y.A2) &&
           Same(x.A1, y.A1) && Same(x.A0, y.A0) && Same(x.DeltaT, y.DeltaT);
}

bool SameSegment(const TrajSegment& x, const TrajSegment& y) {
    bool same = true;
    for (int c = 0; c < 4; ++c) same = same && Same(x.Position[c], y.Position[c]);
    for (int c = 0; c < 3; ++c) same = same && Same(x.Velocity[c], y.Velocity[c]);
    for (int c = 0; c < 2; ++c) same = same && Same(x.Acceleration[c], y.Acceleration[c]);
    return same;
}

// A value of a state or duration: mostly ordinary, sometimes a zero of
// either sign, rarely infinite or NaN.
double Draw(std::mt19937_64& rng, const double scale) {
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double u = U(rng);
    if (u < 0.1) return 0.0;
    if (u < 0.2) return -0.0;
    if (u < 0.22) return std::numeric_limits<double>::infinity();
    if (u < 0.23) return std::numeric_limits<double>::quiet_NaN();
    return scale * (2.0 * U(rng) - 1.0);
}

template <bool Inverted>
void CompareWithGeneralSegment(const int seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double scales[] = {1.0, 1e-3, 1e5, 0.37};
    // The general segment with a jerk of zero, not known when compiling.
    volatile double zeroJerk = 0.0;
    int bad = 0;
    for (int i = 0; i < 20000; ++i) {
        const double unit = scales[i % 4];
        const double t0 = (i % 7 == 0) ? 0.0 : std::fabs(Draw(rng, 50.0));
        const double p = Draw(rng, 10.0 * unit), v = Draw(rng, 3.0 * unit), a = Draw(rng, 2.0 * unit);
        const double d = (i % 5 == 0) ? Draw(rng, 1e3) : std::fabs(Draw(rng, 5.0));
        const double f = scales[(i / 4) % 4];
        MotionPolynomials folded, general;
        folded.ValidSegments = 0;
        general.ValidSegments = 0;
        TrajSegment foldedOut[MotionPolynomials::MaxSegments] = {};
        TrajSegment generalOut[MotionPolynomials::MaxSegments] = {};
        SegmentWriter<Inverted> w{t0, p, v, a, &folded, foldedOut, f};
        SegmentWriter<Inverted> g{t0, p, v, a, &general, generalOut, f};
        w.Hold(d);
        g.Seg(zeroJerk, d);
        bool same = Same(w.t, g.t) && Same(w.p, g.p) && Same(w.v, g.v) &&
                    Same(w.a, g.a);
        const double j = zeroJerk;
        w.HoldInline(d);
        g.SegInline(j, d);
        // The closing segment is the general one from zero acceleration.
        w.Close();
        g.a = 0.0;
        g.Seg(zeroJerk, 1e100);
        same = same && folded.ValidSegments == 3 && general.ValidSegments == 3;
        for (unsigned k = 0; same && k < 3; ++k) {
            same = SamePolynomial(folded.Position[k], general.Position[k]) &&
                   SamePolynomial(folded.Velocity[k], general.Velocity[k]) &&
                   SamePolynomial(folded.Acceleration[k], general.Acceleration[k]) &&
                   Same(folded.SegmentEnd[k], general.SegmentEnd[k]) &&
                   SameSegment(foldedOut[k], generalOut[k]);
        }
        if (!same && ++bad <= 5) {
            ADD_FAILURE() << "t0=" << t0 << " p=" << p << " v=" << v << " a=" << a << " d=" << d << " f=" << f;
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(SegmentWriter, ZeroJerkFormsWriteTheGeneralSegmentsBits) {
    CompareWithGeneralSegment<false>(5);
    CompareWithGeneralSegment<true>(6);
}

}  // namespace

// Host math: Euler Z-Y-X angles, rotation matrices and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "AllocCounter.h"
#include "MLFrame.h"

namespace {

// The largest absolute element difference, used as the tolerance measure between matrices.
double maxDiff(const ml_COriMatrix& a, const ml_COriMatrix& b) {
    double d = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d = std::fmax(d, std::fabs(a(r, c) - b(r, c)));
    return d;
}

// Rotation about axis 0, 1 or 2 (x, y, z). i and j are the other two axes in cyclic order: axis 2
// gives i = 0, j = 1, and so −sin lands at (0, 1), the usual Rz. The untouched diagonal element
// stays 1 from the identity default.
ml_COriMatrix axisRotation(int axis, double deg) {
    const double a = deg * ml_CEulerZYX::DEG2RAD;
    ml_COriMatrix m;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m(i, i) = std::cos(a);
    m(j, j) = std::cos(a);
    m(i, j) = -std::sin(a);
    m(j, i) = std::sin(a);
    return m;
}

}  // namespace

TEST(EulerZYX, MatrixIsRzRyRx) {
    const double cases[][3] = {{30, 0, 0}, {0, 40, 0}, {0, 0, -50}, {10, -20, 170}, {-135, 75, 33}};
    for (const auto& e : cases) {
        // The expected product is Rz(A)·Ry(B)·Rx(C).
        const ml_COriMatrix expect = axisRotation(2, e[0]) * axisRotation(1, e[1]) * axisRotation(0, e[2]);
        EXPECT_LT(maxDiff(ml_COriMatrix(ml_CEulerZYX(e[0], e[1], e[2])), expect), 1e-15)
            << e[0] << " " << e[1] << " " << e[2];
    }
}

TEST(EulerZYX, RoundTripAwayFromGimbalLock) {
    // The fixed seed makes the run repeatable. B stays within 89.9° so the angles never reach
    // gimbal lock, where A and C cannot be told apart.
    std::mt19937_64 rng(14);
    std::uniform_real_distribution<double> angle(-180.0, 180.0), tilt(-89.9, 89.9);
    for (int k = 0; k < 100000; ++k) {
        const ml_CEulerZYX e(angle(rng), tilt(rng), angle(rng));
        const ml_COriMatrix m(e);
        for (bool vmc : {true, false}) {
            // Away from the lock, both conventions must return the original angles.
            const ml_CEulerZYX back(m, vmc);
            ASSERT_LT(maxDiff(ml_COriMatrix(back), m), 1e-12);
            // The same angles come back (B stays within ±90°).
            ASSERT_NEAR(back.getA(), e.getA(), 1e-9);
            ASSERT_NEAR(back.getB(), e.getB(), 1e-9);
            ASSERT_NEAR(back.getC(), e.getC(), 1e-9);
        }
    }
}

TEST(EulerZYX, GimbalLockBranchChosenByVMCConvention) {
    struct Case {
        double a, b, c;
        bool vmc;
        double expectA, expectC;
    };
    // B = +90° fixes C − A, B = −90° fixes C + A.
    const Case cases[] = {
        {20, 90, 50, true, 0, 30},    {20, 90, 50, false, -30, 0},
        {20, -90, 50, true, 0, 70},   {20, -90, 50, false, 70, 0},
        {-100, 90, 60, true, 0, 160}, {-100, 90, 60, false, -160, 0},
    };
    for (const Case& k : cases) {
        const ml_COriMatrix m(ml_CEulerZYX(k.a, k.b, k.c));
        // At B = ±90° only C − A (for +90°) or C + A (for −90°) is fixed. vmc true puts all of it
        // in C with A = 0; false puts it in A with C = 0. For (20, 90, 50), C − A = 30, giving (0,
        // 30) or (−30, 0).
        const ml_CEulerZYX e(m, k.vmc);
        // B comes back as exactly ±90.
        EXPECT_EQ(e.getB(), k.b);
        EXPECT_NEAR(e.getA(), k.expectA, 1e-9) << k.a << " " << k.b << " " << k.c << " " << k.vmc;
        EXPECT_NEAR(e.getC(), k.expectC, 1e-9) << k.a << " " << k.b << " " << k.c << " " << k.vmc;
        EXPECT_LT(maxDiff(ml_COriMatrix(e), m), 1e-12);
    }
}

TEST(Frame, ArrayLayoutAndAccessors) {
    // The 3×4 row-major layout gives each row three rotation entries followed by one position
    // component, so x, y and z sit at indices 3, 7 and 11.
    const double a[12] = {0, -1, 0, 1.5, 1, 0, 0, -2.5, 0, 0, 1, 3.25};
    const ml_CFrame f(a);
    EXPECT_EQ(f.x(), 1.5);
    EXPECT_EQ(f.y(), -2.5);
    EXPECT_EQ(f.z(), 3.25);
    double out[3][4];
    f.toDoubleArray(out);
    // The two-dimensional form uses the same layout, row by row.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i / 4][i % 4], a[i]);
    const ml_CFrame g(out);
    double flat[12];
    g.toDoubleArray(flat);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(flat[i], a[i]);
    // The rotation is Rz(90°).
    EXPECT_LT(maxDiff(f.getOriMatrix(), axisRotation(2, 90)), 1e-15);
}

TEST(Frame, MultiplyOnTheRightAndInvert) {
    const ml_CFrame f(ml_CEulerZYX(30, -20, 45), ml_CVector3(0.1, 0.2, 0.3));
    const ml_CFrame rot(ml_CEulerZYX(-60, 10, 5), ml_CVector3(0, 0, 0));
    ml_CFrame g = f;
    // *= multiplies on the right, so g = f · rot.
    g *= rot;
    // A pure rotation on the right keeps the position.
    EXPECT_EQ(g.x(), f.x());
    EXPECT_EQ(g.y(), f.y());
    EXPECT_EQ(g.z(), f.z());
    EXPECT_LT(maxDiff(g.getOriMatrix(), f.getOriMatrix() * rot.getOriMatrix()), 1e-15);

    // Translation on the right moves along the rotated axes: p + R·t.
    ml_CFrame h = f;
    h *= ml_CFrame(ml_COriMatrix(), ml_CVector3(1, 0, 0));
    // R·(1, 0, 0) is R's first column, which is added to the position.
    EXPECT_NEAR(h.x(), f.x() + f.getOriMatrix()(0, 0), 1e-15);
    EXPECT_NEAR(h.y(), f.y() + f.getOriMatrix()(1, 0), 1e-15);
    EXPECT_NEAR(h.z(), f.z() + f.getOriMatrix()(2, 0), 1e-15);

    // F · F⁻¹ = I, and F⁻¹ = [Rᵀ, −Rᵀp].
    ml_CFrame inv = f;
    inv.invertThis();
    const ml_COriMatrix rt = f.getOriMatrix().transposed();
    const ml_CVector3 p = rt * f.getPosition();
    EXPECT_NEAR(inv.x(), -p[0], 1e-16);
    EXPECT_NEAR(inv.y(), -p[1], 1e-16);
    EXPECT_NEAR(inv.z(), -p[2], 1e-16);
    ml_CFrame one = f;
    one *= inv;
    EXPECT_LT(maxDiff(one.getOriMatrix(), ml_COriMatrix()), 1e-15);
    EXPECT_NEAR(one.x(), 0.0, 1e-16);
    EXPECT_NEAR(one.y(), 0.0, 1e-16);
    EXPECT_NEAR(one.z(), 0.0, 1e-16);
}

TEST(Frame, NothingAllocates) {
    alloc_counter::Scope scope;
    double a[12];
    // All values live on the stack; the whole chain of operations must allocate nothing.
    ml_CFrame f(ml_CEulerZYX(1, 2, 3), ml_CVector3(4, 5, 6));
    f.toDoubleArray(a);
    ml_CFrame g(a);
    g *= f;
    g.invertThis();
    const ml_CEulerZYX e(g.getOriMatrix(), true);
    EXPECT_TRUE(std::isfinite(e.getA()));
    EXPECT_EQ(scope.allocations(), 0u);
}

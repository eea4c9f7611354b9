// Writes a DOF's own time-optimal profile: limit recovery, then for the
// mirrored shapes a ramp of the acceleration to zero and the mirroring, then
// the shape's segments and the closing constant-velocity segment.
#include "TrajGenStep2Unsync.h"

#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenRestToRest.h"
#include "TrajGenSegmentWriter.h"
#include "TrajGenStep2Segments.h"
#include "TrajGenStep2Tree.h"

namespace TrajGenMath {

namespace {

inline double Sq(const double x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }
inline double NotNegative(const double x) { return (x < 0.0) ? 0.0 : x; }

// The segments of own profile `shape` (1 .. 18) from the writer's working
// state and the closing segment; the mirrored shapes (9 .. 16) after a ramp
// of the acceleration to zero, as the forward ones in the mirrored state.
template <typename Writer>
void WriteForwardShape(Writer w, const int shape, const double& J, const double& A, const double& V,
                       const double& x, const double& pT, const double& vT) {
    const double dA = A / J;
    // The ramp to +A from the start and the velocity it reaches (taken only
    // by the shapes that begin with it).
    const auto tA = [&w, &A, &J] { return (A - w.a) / J; };
    const auto vA = [&w, &A, &J] { return w.v + (A * A - w.a * w.a) / (2.0 * J); };

    switch (shape) {
        case 1: {  // PosTrapNegTrap
            w.Seg(J, tA());
            w.Hold(NotNegative(x));
            w.Seg(-J, dA);
            const double h = NotNegative((w.v - vT - A * A / J) / A);
            w.Seg(-J, dA);
            w.Hold(h);
            w.Seg(J, dA);
            break;
        }
        case 2: {  // PosTrapNegTri
            const double y = NotNegative(-x);
            const double h = NotNegative((vT - vA() - A * A / (2.0 * J) + y * y / J) / A);
            w.Seg(J, tA());
            w.Hold(h);
            w.Seg(-J, dA);
            w.Seg(-J, y / J);
            w.Seg(J, y / J);
            break;
        }
        case 3: {  // PosTriNegTrap
            const double y = (x > w.a) ? x : w.a;
            w.Seg(J, (y - w.a) / J);
            w.Seg(-J, y / J);
            const double h = NotNegative((w.v - vT - A * A / J) / A);
            w.Seg(-J, dA);
            w.Hold(h);
            w.Seg(J, dA);
            break;
        }
        case 4: {  // PosTriNegTri
            const double y = (x > w.a) ? x : w.a;
            w.Seg(J, (y - w.a) / J);
            w.Seg(-J, y / J);
            // A target velocity met by the first pulse to the precision of
            // the minimum-time searches (its state on a plan's last pulse)
            // needs no second pulse: the root of a velocity residual of a
            // rounding would add a triangle of ~sqrt(eps) and end late.
            const double z = (std::fabs(w.v - vT) <= Step1VelocityTolerance(w.v, vT, V)) ? 0.0 : Sq(J * (w.v - vT));
            w.Seg(-J, z / J);
            w.Seg(J, z / J);
            break;
        }
        case 5:
        case 6:
        case 7:
        case 8: {  // a cruise between an up and a down part
            if (shape <= 6) {
                const double h1 = NotNegative((V - vA() - A * A / (2.0 * J)) / A);
                w.Seg(J, tA());
                w.Hold(h1);
                w.Seg(-J, dA);
            } else {
                const double y = Sq((w.a * w.a + 2.0 * J * (V - w.v)) / 2.0);
                w.Seg(J, (y - w.a) / J);
                w.Seg(-J, y / J);
            }
            const double vc = w.v;
            // Down part from velocity vc with zero acceleration, as durations.
            const bool downTrap = (shape == 5 || shape == 7);
            const double h2 = downTrap ? NotNegative((vc - vT - A * A / J) / A) : 0.0;
            const double z = downTrap ? 0.0 : Sq(J * (vc - vT));
            double pd = 0.0;
            {
                struct {
                    double p, v, a;
                } probe{0.0, vc, 0.0};
                const auto go = [&probe](const double j, const double d) {
                    const double p0 = probe.p, v0 = probe.v, a0 = probe.a;
                    probe.p = p0 + v0 * d + a0 * d * d / 2.0 + j * d * d * d / 6.0;
                    probe.v = v0 + a0 * d + j * d * d / 2.0;
                    probe.a = a0 + j * d;
                };
                if (downTrap) {
                    go(-J, dA);
                    go(0.0, h2);
                    go(J, dA);
                } else {
                    go(-J, z / J);
                    go(J, z / J);
                }
                pd = probe.p;
            }
            // A cruise at exactly zero velocity would divide by zero.
            const double divisor = (vc == 0.0) ? 1e-50 : vc;
            const double c = NotNegative((pT - pd - w.p) / divisor);
            w.Hold(c);
            // The down part ends exactly at the target position.
            w.p = pT - pd;
            if (downTrap) {
                w.Seg(-J, dA);
                w.Hold(h2);
                w.Seg(J, dA);
            } else {
                w.Seg(-J, z / J);
                w.Seg(J, z / J);
            }
            break;
        }
        case 17: {  // NegLinPosTri
            const double xl = (x < w.a) ? x : w.a;
            w.Seg(-J, (w.a - xl) / J);
            const double r = Sq((xl * xl + 2.0 * J * (vT - w.v)) / 2.0);
            const double y = (r > xl) ? r : xl;
            w.Seg(J, (y - xl) / J);
            w.Seg(-J, y / J);
            break;
        }
        case 18: {  // NegLinPosTrap
            const double xl = (x < w.a) ? x : w.a;
            w.Seg(-J, (w.a - xl) / J);
            w.Seg(J, (A - xl) / J);
            const double h = NotNegative((vT - w.v - A * A / (2.0 * J)) / A);
            w.Hold(h);
            w.Seg(-J, dA);
            break;
        }
        default: break;
    }

    // Closing segment: the motion continues at the reached velocity.
    w.Close();
}

template <bool Inverted>
void WriteShape(SegmentWriter<Inverted> w, const int shape, const double& J, const double& A, const double& V,
                const double& x, double pT, double vT) {
    if (shape >= 9 && shape <= 16) {
        w.ADownToZero(J);
        if (w.v > V) w.v = V;
        const SegmentWriter<!Inverted> mirrored = w.Mirror(&pT, &vT);
        WriteForwardShape(mirrored, shape - 8, J, A, V, x, pT, vT);
    } else {
        WriteForwardShape(w, shape, J, A, V, x, pT, vT);
    }
}

}  // namespace

void Step2WithoutSynchronization(const double& CurrentPosition, const double& CurrentVelocity,
                                 const double& CurrentAcceleration, const double& MaxJerk,
                                 const double& MaxAcceleration, const double& MaxVelocity,
                                 const double& TargetPosition, const double& TargetVelocity,
                                 const double& ProfileVariable, const Step1_Profile& Profile,
                                 const int& VelLimitRecovery, MotionPolynomials* Polynomials,
                                 TrajSegment* Exported, const double& ScaleFactor) {
    const double &J = MaxJerk, &A = MaxAcceleration, &V = MaxVelocity, &x = ProfileVariable;
    // From rest to rest: the same segments, written inline.
    if (CurrentVelocity == 0.0 && CurrentAcceleration == 0.0 && TargetVelocity == 0.0 &&
        RestToRestOwnProfile(CurrentPosition, TargetPosition, J, A, V, x, Profile, Polynomials, Exported,
                             ScaleFactor)) {
        return;
    }
    double t = 0.0, p = CurrentPosition, v = CurrentVelocity, a = CurrentAcceleration;
    double pT = TargetPosition, vT = TargetVelocity;
    bool inverted = false;
    TrajGenStep2VariantBDecisionTree(&t, &p, &v, &a, J, A, V, VelLimitRecovery, &pT, &vT, Polynomials, &inverted);
    // The recovery's segments are exported from the polynomials, the rest as
    // they are written.
    if (Exported != nullptr) {
        ExportWritten(*Polynomials, 0, ScaleFactor, Exported);
    }

    const int shape = static_cast<int>(Profile);
    if (shape < 1 || shape > 18) return;
    if (inverted) {
        WriteShape(SegmentWriter<true>{t, p, v, a, Polynomials, Exported, ScaleFactor}, shape, J, A, V, x, pT, vT);
    } else {
        WriteShape(SegmentWriter<false>{t, p, v, a, Polynomials, Exported, ScaleFactor}, shape, J, A, V, x, pT, vT);
    }
}


}  // namespace TrajGenMath

/*
 * Builds the KDL chain, its recursive forward solver and the joint array once in SImpl, so the
 * transformations only reuse them. Forward copies the joints into that array, solves the flange
 * and wraps it in base and tool. Backward strips base and tool from the target and places the
 * wrist centre in closed form. It then tries up to two elbow, two shoulder and two wrist branches,
 * wraps each candidate to within ±π of the reference and keeps the nearest. The 6-axis arm is
 * solved as the 7-axis one with the third joint held at 0.
 */
#include "LKSimArm.h"

#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/frames.hpp>
#include <kdl/jntarray.hpp>

#include <cmath>

#include "RedundancyParameters.h"

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;
// Rounding allowance at the edges of the workspace (stretched elbow, wrist
// over the shoulder axis), so that poses on the edge stay reachable.
const double kEdge = 1e-12;
// Below this sin q6 the wrist axes 5 and 7 are aligned.
const double kWristSingular = 1e-12;

// Reads the 3 x 4 row-major layout: indices 0–2, 4–6 and 8–10 are the rotation rows, and 3, 7 and
// 11 the translation.
KDL::Frame toKdl(const double* a) {
    return KDL::Frame(KDL::Rotation(a[0], a[1], a[2], a[4], a[5], a[6], a[8], a[9], a[10]),
                      KDL::Vector(a[3], a[7], a[11]));
}

// Writes back the same layout that toKdl reads.
void fromKdl(const KDL::Frame& f, double* a) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a[4 * r + c] = f.M(r, c);
        a[4 * r + 3] = f.p(r);
    }
}

bool allFinite(const double* a, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// Compares every pair of columns: their dot product must be 1 for a column with itself and 0
// otherwise, within 1e-6.
bool isRotation(const KDL::Rotation& m) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double dot = m(0, r) * m(0, c) + m(1, r) * m(1, c) + m(2, r) * m(2, c);
            if (std::fabs(dot - (r == c ? 1.0 : 0.0)) > 1e-6) return false;
        }
    }
    return true;
}

// The equivalent of angle nearest to reference.
double nearest(double angle, double reference) { return reference + std::remainder(angle - reference, kTwoPi); }

}  // namespace

// Member order matters: chain is declared before fk, so the chain is complete when fk is built
// from it, and q gets one entry per joint.
struct CLKSimArm::SImpl {
    explicit SImpl(int n) : axes(n), chain(makeChain(n)), fk(chain), q(static_cast<unsigned>(n)) {}

    // Each segment's joint turns before that segment's offset is applied. For n = 6 the third
    // segment uses Joint::None, so KDL counts 6 joints and q of size 6 fits. The −1.0 scale turns
    // joint 4 about −y.
    static KDL::Chain makeChain(int n) {
        using KDL::Frame;
        using KDL::Joint;
        using KDL::Segment;
        using KDL::Vector;
        KDL::Chain c;
        c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, BASE_TO_SHOULDER))));
        c.addSegment(Segment(Joint(Joint::RotY)));
        if (n == 7) {
            c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, SHOULDER_TO_ELBOW))));
            c.addSegment(Segment(Joint(Joint::RotY, -1.0)));
        } else {
            c.addSegment(Segment(Joint(Joint::None), Frame(Vector(0, 0, SHOULDER_TO_ELBOW))));
            c.addSegment(Segment(Joint(Joint::RotY, -1.0)));
        }
        c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, ELBOW_TO_WRIST))));
        c.addSegment(Segment(Joint(Joint::RotY)));
        c.addSegment(Segment(Joint(Joint::RotZ), Frame(Vector(0, 0, WRIST_TO_FLANGE))));
        return c;
    }

    int axes;
    KDL::Chain chain;
    KDL::ChainFkSolverPos_recursive fk;  // refers to chain
    KDL::JntArray q;                     // the joint values of a forward call
    KDL::Frame tool;
    KDL::Frame base;
};

// Any axis count other than 6 gives a 7-axis arm. A null tool or base leaves the
// default-constructed KDL frame, the identity.
CLKSimArm::CLKSimArm(int axes, const double* tool, const double* base) : m_p(new SImpl(axes == 6 ? 6 : 7)) {
    if (tool != nullptr) m_p->tool = toKdl(tool);
    if (base != nullptr) m_p->base = toKdl(base);
}

CLKSimArm::~CLKSimArm() {}

std::unique_ptr<CLKSimArm> CLKSimArm::create(const std::string& name, const double* tool, const double* base) {
    if (name == "arm6") return std::unique_ptr<CLKSimArm>(new CLKSimArm(6, tool, base));
    if (name == "arm7") return std::unique_ptr<CLKSimArm>(new CLKSimArm(7, tool, base));
    return nullptr;
}

int CLKSimArm::getNumberOfAxes() const { return m_p->axes; }

// Computes base · flange · tool, where a tool or base passed in replaces the stored one for this
// call only. The redundancy parameters are updated only after the solve succeeds, and their result
// is not checked.
bool CLKSimArm::forwardTransformation(const double* jointValues, double* frame, IRedundancyParameters* redundancy,
                                      const double* tool, const double* base) {
    const int n = m_p->axes;
    if (jointValues == nullptr || frame == nullptr || !allFinite(jointValues, n)) return false;
    for (int i = 0; i < n; ++i) m_p->q(static_cast<unsigned>(i)) = jointValues[i];
    KDL::Frame flange;
    if (m_p->fk.JntToCart(m_p->q, flange) < 0) return false;
    const KDL::Frame b = base != nullptr ? toKdl(base) : m_p->base;
    const KDL::Frame t = tool != nullptr ? toKdl(tool) : m_p->tool;
    fromKdl(b * flange * t, frame);
    if (redundancy != nullptr) redundancy->calculateRedundancyParameters(n, jointValues);
    return true;
}

bool CLKSimArm::backwardTransformation(const double* frame, const double* referenceJointValues,
                                       double* jointValues, const double* tool, const double* base,
                                       IRedundancyParameters* redundancy) {
    const int n = m_p->axes;
    if (frame == nullptr || referenceJointValues == nullptr || jointValues == nullptr) return false;
    if (!allFinite(frame, 12) || !allFinite(referenceJointValues, n)) return false;
    if ((tool != nullptr && !allFinite(tool, 12)) || (base != nullptr && !allFinite(base, 12))) return false;
    const KDL::Frame target = toKdl(frame);
    if (!isRotation(target.M)) return false;
    const KDL::Frame b = base != nullptr ? toKdl(base) : m_p->base;
    const KDL::Frame t = tool != nullptr ? toKdl(tool) : m_p->tool;
    // Since target = b · flange · t, the flange is b⁻¹ · target · t⁻¹.
    const KDL::Frame flange = b.Inverse() * target * t.Inverse();

    // The reference in the 7-joint layout; the 6-axis arm has no third joint.
    double ref[7];
    // For the 6-axis arm, inputs 0, 1, 2…5 go to layout slots 0, 1, 3…6, and slot 2 is set to 0.
    // For example, referenceJointValues[2] lands in ref[3].
    for (int i = 0, k = 0; i < 7; ++i) ref[i] = (n == 6 && i == 2) ? 0.0 : referenceJointValues[k++];
    double e1 = 0.0;
    if (n == 7) {
        e1 = ref[2];
        // Parameters that report a count of 0, such as StatusTurnRedundancyParameters, leave E1 at
        // the reference's third joint.
        if (redundancy != nullptr && redundancy->getRedundancyCount() > 0) e1 = redundancy->getRedundancyData(0);
        if (!std::isfinite(e1)) return false;
    }

    const double a = SHOULDER_TO_ELBOW, b2 = ELBOW_TO_WRIST;
    // Wrist centre relative to the shoulder.
    const KDL::Vector wrist = flange.p - flange.M * KDL::Vector(0, 0, WRIST_TO_FLANGE);
    const double wx = wrist.x(), wy = wrist.y(), wz = wrist.z() - BASE_TO_SHOULDER;

    // Elbow: |wrist − shoulder|² = a² + b² + 2ab·cos q4.
    double c4 = (wx * wx + wy * wy + wz * wz - a * a - b2 * b2) / (2.0 * a * b2);
    // Values just beyond ±1 are clamped, so a fully stretched elbow stays reachable. For example,
    // a wrist 0.82 m from the shoulder gives (0.6724 − 0.1764 − 0.16) / 0.336 = 1.
    if (std::fabs(c4) > 1.0 + kEdge) return false;
    if (c4 > 1.0) c4 = 1.0;
    if (c4 < -1.0) c4 = -1.0;
    // Each elbow branch below takes this magnitude with its own sign.
    const double s4abs = std::sqrt(1.0 - c4 * c4);
    const double ce1 = std::cos(e1), se1 = std::sin(e1);
    const double h2 = wx * wx + wy * wy;

    bool found = false;
    double best[7] = {0, 0, 0, 0, 0, 0, 0};
    double bestDistance = 0.0;
    for (int elbow = 0; elbow < 2; ++elbow) {
        const double s4 = elbow == 0 ? s4abs : -s4abs;
        const double q4 = std::atan2(s4, c4);
        // Wrist in the frame after q1 and q2: v = (0, 0, a) + Rz(e1)·Ry(−q4)·(0, 0, b).
        const double vx = -ce1 * b2 * s4, vy = -se1 * b2 * s4, vz = a + b2 * c4;
        // Turning about y keeps the y component, and turning about z keeps the horizontal length
        // h2. So ux² = h2 − vy², and a value below −kEdge means this elbow branch cannot reach the
        // wrist.
        double ux2 = h2 - vy * vy;
        if (ux2 < 0.0) {
            if (ux2 < -kEdge) continue;
            ux2 = 0.0;
        }
        const double r2 = vx * vx + vz * vz;
        // With r2 = 0, v lies along y and q2 would be undefined, so this branch is skipped.
        if (r2 == 0.0) continue;
        for (int shoulder = 0; shoulder < 2; ++shoulder) {
            // Ry(q2)·v = (ux, vy, wz), then Rz(q1) turns (ux, vy) onto (wx, wy).
            const double ux = shoulder == 0 ? std::sqrt(ux2) : -std::sqrt(ux2);
            // Rotates (vx, vz) onto (ux, wz) in the x–z plane. The sine and cosine come from their
            // cross and dot products divided by r2.
            const double q2 = std::atan2((ux * vz - wz * vx) / r2, (ux * vx + wz * vz) / r2);
            // When the wrist lies on the base z axis, q1 does not move it, so q1 keeps its
            // reference value.
            const bool q1Free = h2 < kEdge * kEdge && ux * ux + vy * vy < kEdge * kEdge;
            const double q1 = q1Free ? ref[0] : std::atan2(wy, wx) - std::atan2(vy, ux);

            // Wrist: Rz(q5)·Ry(q6)·Rz(q7) = (Rz(q1)·Ry(q2)·Rz(e1)·Ry(−q4))ᵀ · R.
            const KDL::Rotation r04 =
                KDL::Rotation::RotZ(q1) * KDL::Rotation::RotY(q2) * KDL::Rotation::RotZ(e1) * KDL::Rotation::RotY(-q4);
            // The rotation still to be produced by q5, q6 and q7.
            const KDL::Rotation w = r04.Inverse() * flange.M;
            const double s6abs = std::hypot(w(0, 2), w(1, 2));
            // Near sin q6 = 0 the sign flip adds nothing, so only one wrist branch is tried.
            const int wristBranches = s6abs > kWristSingular ? 2 : 1;
            for (int flip = 0; flip < wristBranches; ++flip) {
                double q5, q6, q7;
                if (wristBranches == 2) {
                    const double sg = flip == 0 ? 1.0 : -1.0;
                    q6 = std::atan2(sg * s6abs, w(2, 2));
                    // The second branch negates q6 and turns q5 by π, giving the same wrist
                    // rotation.
                    q5 = std::atan2(sg * w(1, 2), sg * w(0, 2));
                    // q7 from what is left of the wrist rotation after q5 and
                    // q6, not from the last row alone: near a straight wrist
                    // q5 is known only to rounding / sin q6, and this q7 makes
                    // up for it (the frame comes back exactly).
                    const KDL::Rotation rest = (KDL::Rotation::RotZ(q5) * KDL::Rotation::RotY(q6)).Inverse() * w;
                    q7 = std::atan2(rest(1, 0), rest(0, 0));
                } else if (w(2, 2) > 0.0) {
                    // q6 = 0: only q5 + q7 is fixed; q5 stays at its reference.
                    q6 = 0.0;
                    q5 = ref[4];
                    q7 = std::atan2(w(1, 0), w(0, 0)) - q5;
                } else {
                    // q6 = π: only q7 − q5 is fixed.
                    q6 = kPi;
                    q5 = ref[4];
                    q7 = std::atan2(w(1, 0), -w(0, 0)) + q5;
                }
                double cand[7] = {q1, q2, e1, q4, q5, q6, q7};
                double distance = 0.0;
                for (int i = 0; i < 7; ++i) {
                    if (i == 2) continue;  // E1 stays exactly as given
                    // Uses remainder to wrap the angle into ±π of its reference. For example,
                    // angle 3.0 with reference −3.0 gives −3.0 + (6.0 − 2π) ≈ −3.283.
                    cand[i] = nearest(cand[i], ref[i]);
                    distance += (cand[i] - ref[i]) * (cand[i] - ref[i]);
                }
                // Uses a strict comparison, so on a tie the earliest candidate wins, in the order
                // elbow, then shoulder, then wrist flip.
                if (!found || distance < bestDistance) {
                    found = true;
                    bestDistance = distance;
                    for (int i = 0; i < 7; ++i) best[i] = cand[i];
                }
            }
        }
    }
    if (!found) return false;
    // Writes all seven values for the 7-axis arm, and skips layout slot 2 for the 6-axis arm.
    for (int i = 0, k = 0; i < 7; ++i)
        if (!(n == 6 && i == 2)) jointValues[k++] = best[i];
    return true;
}

// Execution times, phase synchronization and the construction of the
// velocity profiles of the velocity-based generator.
#include "TrajGenPolynomial.h"
#include "TrajGenVelocity.h"

#include <cmath>

namespace {

// Square root that never yields NaN or zero for a non-positive radicand.
double Sq(const double& x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }

// The target lies at or above the velocity that ramping the acceleration down
// to zero reaches (velocity limit 1e100).
bool TargetAtOrAboveRampDown(const double& a, const double& v, const double& vt, const double& J) {
    const double reached = v + a * a / (2.0 * J);
    return vt >= ((reached < 1e100) ? reached : 1e100);
}

// The accelerating pulse reaches the acceleration limit.
bool PulseReachesLimit(const double& a, const double& A, const double& v, const double& vt, const double& J) {
    return v + A * A / J - a * a / (2.0 * J) <= vt;
}

// The decelerating pulse stays within -A.
bool NegativePulseWithinLimit(const double& a, const double& A, const double& v, const double& vt, const double& J) {
    return v + a * a / (2.0 * J) - A * A / J <= vt;
}

// Holding the current acceleration until a final ramp that ends after delta
// would overshoot the target velocity.
bool HoldingOvershoots(const double& a, const double& v, const double& vt, const double& J, const double& delta) {
    return v + a * (delta - a / J) + a * a / (2.0 * J) > vt;
}

// Rounding of the velocity that ramping the acceleration down to zero
// reaches: a state on its final ramp (as a running plan's states are) meets
// its target velocity only to the precision of its velocities. A residual this small calls for
// no further pulse; its square root (the pulse's height) would make the time
// jump by up to 1e-8 s from one such state to the next.
double RampRounding(const double& v, const double& a, const double& vt, const double& J) {
    return 1e-14 * (std::fabs(v) + a * a / (2.0 * J) + std::fabs(vt));
}

// Time of a pulse of the given type from (v, a) to vt, with 0 <= a <= A.
double PulseTime(const int& type, const double& v, const double& a, const double& vt, const double& A,
                 const double& J) {
    if (type == 4 && v + a * a / (2.0 * J) - vt <= RampRounding(v, a, vt, J)) {
        return (1e-50 + a) / J;  // the ramp to zero alone
    }
    switch (type) {
        case 1:
            return (2.0 * ((vt - v) * J + (A - a) * A) + a * a) / (2.0 * A * J);
        case 2:
            return (Sq(2.0 * J * J * (2.0 * J * (vt - v) + a * a)) - a * J) / (J * J);
        case 4:
            return (Sq(2.0 * (2.0 * J * (v - vt) + a * a)) + a) / J;
        default:
            return (2.0 * ((v - vt) * J + (a + A) * A) + a * a) / (2.0 * A * J);
    }
}

// Brings an acceleration above the limit down to it (jerk -J); returns the time.
double ReduceAcceleration(double* v, double* a, const double& A, const double& J) {
    if (*a > A) {
        const double d = (*a - A) / J;
        *v += A * (*a - A) / J + (*a - A) * (*a - A) / (2.0 * J);
        *a = A;
        return d;
    }
    return 0.0;
}

// The type of the pulse from (v, a) to vt, with 0 <= a <= A: 1 and 2 raise
// the acceleration (to the limit, or a triangle), 3 and 4 lower it.
int PulseType(const double& v, const double& a, const double& vt, const double& A, const double& J) {
    if (TargetAtOrAboveRampDown(a, v, vt, J)) {
        return PulseReachesLimit(a, A, v, vt, J) ? 1 : 2;
    }
    return NegativePulseWithinLimit(a, A, v, vt, J) ? 4 : 3;
}

}  // namespace

void TrajGenVelocity::CalculateExecutionTimes() {
    // Read once: the stores into the results could alias them for the compiler.
    const bool* const sel = WorkInput.Selection->Elements;
    const double* const velocities = WorkInput.CurrentVel->Elements;
    const double* const accelerations = WorkInput.CurrentAcc->Elements;
    const double* const targets = WorkInput.DestVel->Elements;
    const double* const maxAcc = WorkInput.MaxAcc->Elements;
    const double* const maxJerk = WorkInput.MaxJerk->Elements;
    double* const times = ExecTimes.Elements;
    int* const types = ProfileType.Elements;
    TrajGenMath::MotionPolynomials* const polynomials = Polynomials;
    const unsigned int n = DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        polynomials[i].ValidSegments = 0;
        if (!sel[i]) {
            continue;
        }
        double v = velocities[i];
        double a = accelerations[i];
        double vt = targets[i];
        const double A = maxAcc[i];
        const double J = maxJerk[i];
        if (!(a >= 0.0)) {
            v = -v;
            a = -a;
            vt = -vt;
        }
        double time = 0.0;
        time += ReduceAcceleration(&v, &a, A, J);
        const int type = PulseType(v, a, vt, A, J);
        types[i] = type;
        time += PulseTime(type, v, a, vt, A, J);
        times[i] = time;
    }
}

void TrajGenVelocity::SetupPhaseSyncSelectionVector() {
    const TrajVector<bool>& sel = *WorkInput.Selection;
    TrajVector<double>& vel = *WorkInput.CurrentVel;
    TrajVector<double>& acc = *WorkInput.CurrentAcc;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        PhaseSyncSelection[i] = sel[i];
        if (!sel[i]) {
            continue;
        }
        const double J = (*WorkInput.MaxJerk)[i];
        if (ExecTimes[i] <= CycleTime && std::fabs(acc[i]) <= CycleTime * J &&
            std::fabs(vel[i]) <= 0.5 * CycleTime * CycleTime * J && (*WorkInput.DestVel)[i] == 0.0) {
            PhaseSyncSelection[i] = false;
            vel[i] = 0.0;
            acc[i] = 0.0;
        }
    }
}

bool TrajGenVelocity::IsPhaseSynchronizationPossible() {
    TrajVector<double>* const directions[3] = {&AccelerationDirection, &VelocityDirection, &TargetVelocityDirection};
    const TrajVector<double>* const sources[3] = {WorkInput.CurrentAcc, WorkInput.CurrentVel, WorkInput.DestVel};
    double norms[3];
    for (int d = 0; d < 3; ++d) {
        TrajVector<double>& dir = *directions[d];
        double sum = 0.0;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            dir[i] = PhaseSyncSelection[i] ? (*sources[d])[i] : 0.0;
            sum += dir[i] * dir[i];
        }
        if (sum == 0.0) {
            norms[d] = 1e-50;
            for (unsigned int i = 0; i < DOFCount; ++i) {
                dir[i] = 0.0;
            }
        } else {
            norms[d] = std::sqrt(sum);
            for (unsigned int i = 0; i < DOFCount; ++i) {
                dir[i] /= norms[d];
            }
        }
    }

    // Largest norm; on ties target velocity before velocity before acceleration.
    int reference = 2;
    if (norms[1] > norms[reference]) {
        reference = 1;
    }
    if (norms[0] > norms[reference]) {
        reference = 0;
    }
    TrajVector<double>& ref = ReferenceDirection;
    if (!(norms[reference] > 1e-6)) {
        for (unsigned int i = 0; i < DOFCount; ++i) {
            ref[i] = 0.0;
        }
        return false;
    }
    ref = *directions[reference];

    for (int d = 0; d < 3; ++d) {
        TrajVector<double>& dir = *directions[d];
        bool sameSense = false;
        for (unsigned int i = 0; i < DOFCount && !sameSense; ++i) {
            if (PhaseSyncSelection[i] && std::fabs(dir[i]) > 1e-6 && ((dir[i] >= 0.0) == (ref[i] >= 0.0))) {
                sameSense = true;
            }
        }
        if (!sameSense) {
            for (unsigned int i = 0; i < DOFCount; ++i) {
                dir[i] = -dir[i];
            }
        }
    }

    for (unsigned int i = 0; i < DOFCount; ++i) {
        if (!PhaseSyncSelection[i]) {
            continue;
        }
        for (int d = 0; d < 3; ++d) {
            const double c = (*directions[d])[i];
            if (std::fabs(ref[i] - c) > 1e-6 && std::fabs(c) > 1e-6) {
                for (unsigned int k = 0; k < DOFCount; ++k) {
                    ref[k] = 0.0;
                }
                return false;
            }
        }
    }
    return true;
}

// A DOF of a phase-synchronized motion is mirrored exactly when its state is
// the negative multiple of the reference DOF's mirrored state. Deciding this
// by the sign of the DOF's own acceleration alone goes wrong when the
// accelerations are zero: a DOF moving opposite to the reference DOF would
// then get the reference DOF's profile type without being mirrored.
bool TrajGenVelocity::PhaseSyncMirrorDecision(const unsigned int& i) const {
    const unsigned int r = SlowestDOFIndex;
    const bool referenceMirrored = !((*WorkInput.CurrentAcc)[r] >= 0.0);
    const bool opposite = ((ReferenceDirection[i] >= 0.0) != (ReferenceDirection[r] >= 0.0));
    return referenceMirrored != opposite;
}

void TrajGenVelocity::ComputePhaseSynchronizationParameters() {
    SetupPhaseSyncSelectionVector();
    if (!PhaseSyncActive) {
        return;
    }
    PhaseSyncActive = IsPhaseSynchronizationPossible();
    if (!PhaseSyncActive) {
        return;
    }
    const unsigned int r = SlowestDOFIndex;
    const double k = std::fabs(ReferenceDirection[r]);
    if (!(k > 1e-6)) {
        PhaseSyncActive = false;
        return;
    }
    const double refJerk = (*WorkInput.MaxJerk)[r];
    const double refAcc = (*WorkInput.MaxAcc)[r];
    for (unsigned int i = 0; i < DOFCount; ++i) {
        if (!PhaseSyncSelection[i]) {
            continue;
        }
        ExecTimes[i] = 0.0;
        double jerk = std::fabs(ReferenceDirection[i] * refJerk / k);
        double acc = std::fabs(ReferenceDirection[i] * refAcc / k);
        if (!(jerk > 0.0)) {
            jerk = 1e-50;
        }
        if (!(acc > 0.0)) {
            acc = 1e-50;
        }
        PhaseSyncMaxJerk[i] = jerk;
        PhaseSyncMaxAcc[i] = acc;
        if (!(jerk <= 1.001 * (*WorkInput.MaxJerk)[i] + 1e-6 && acc <= 1.001 * (*WorkInput.MaxAcc)[i] + 1e-6)) {
            PhaseSyncActive = false;
            return;
        }
    }

    const int referenceType = ProfileType[r];
    double sum = 0.0;
    unsigned int count = 0;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        ExecTimes[i] = 0.0;
        if (!PhaseSyncSelection[i]) {
            continue;
        }
        double v = (*WorkInput.CurrentVel)[i];
        double a = (*WorkInput.CurrentAcc)[i];
        double vt = (*WorkInput.DestVel)[i];
        const double A = PhaseSyncMaxAcc[i];
        const double J = PhaseSyncMaxJerk[i];
        if (PhaseSyncMirrorDecision(i)) {
            v = -v;
            a = -a;
            vt = -vt;
        }
        ExecTimes[i] += ReduceAcceleration(&v, &a, A, J);
        ExecTimes[i] += PulseTime(referenceType, v, a, vt, A, J);
        sum += ExecTimes[i];
        ++count;
    }
    if (count > 0) {
        const double mean = sum / count;
        for (unsigned int i = 0; i < DOFCount; ++i) {
            if (PhaseSyncSelection[i] && !(std::fabs(ExecTimes[i] - mean) <= 0.001 * mean + 1e-6)) {
                PhaseSyncActive = false;
                return;
            }
        }
    }

    // The test lets a DOF's limits along the direction exceed its own (up to
    // x 1.001 + 1e-6): the braking check and stop motion brake it with the
    // limits its plan runs at, as factors on its own (exactly 1 for the
    // others, the reference's included, whose direction limits are its own
    // to a rounding).
    const double rounding = 1.0 + 1e-12;
    const unsigned int n = DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        BrakeAllowance[i] = 1.0;
        BrakeAllowance[n + i] = 1.0;
        if (PhaseSyncSelection[i]) {
            const double ownAcc = (*WorkInput.MaxAcc)[i];
            const double ownJerk = (*WorkInput.MaxJerk)[i];
            if (PhaseSyncMaxAcc[i] > ownAcc * rounding) {
                BrakeAllowance[i] = PhaseSyncMaxAcc[i] / ownAcc;
                StopBrake.SetAllowance(BrakeAllowance.Elements);
            }
            if (PhaseSyncMaxJerk[i] > ownJerk * rounding) {
                BrakeAllowance[n + i] = PhaseSyncMaxJerk[i] / ownJerk;
                StopBrake.SetAllowance(BrakeAllowance.Elements);
            }
            (*WorkInput.MaxAcc)[i] = PhaseSyncMaxAcc[i];
            (*WorkInput.MaxJerk)[i] = PhaseSyncMaxJerk[i];
            ProfileType[i] = referenceType;
        }
    }
}

namespace {

// The segments of one DOF's profile from the state (p, v, a) at time 0 to the
// target velocity vt, into sink; mirror: built on the mirrored state; type:
// the profile type of the execution times. Returns the time the target
// velocity is reached. The working time and sense are locals, so that the
// sink's stores cannot alias them (nothing reads them after a plan is built).
template <class Sink>
double AppendProfile(double p, double v, double a, double vt, const double& A, const double& J, const bool& mirror,
                     int type, Sink* sink) {
    double t = 0.0;
    bool mirrored = false;
    if (mirror) {
        p = -p;
        v = -v;
        a = -a;
        vt = -vt;
        mirrored = true;
    }
    if (a > A) {
        sink->Append(&p, &v, &a, &t, (a - A) / J, -J, mirrored);
    }
    const double rounding = RampRounding(v, a, vt, J);
    if (type == 3 || type == 4) {
        sink->Append(&p, &v, &a, &t, a / J, -J, mirrored);
        p = -p;
        v = -v;
        a = -a;
        vt = -vt;
        mirrored = !mirrored;
        type = (type == 3) ? 1 : 2;
    }
    if (type == 1) {
        sink->Append(&p, &v, &a, &t, (A - a) / J, J, mirrored);
        sink->Append(&p, &v, &a, &t, ((vt - v) - A * A / (2.0 * J)) / A, 0.0, mirrored);
        sink->Append(&p, &v, &a, &t, A / J, -J, mirrored);
    } else {
        const double peak = (a == 0.0 && vt - v <= rounding) ? 1e-50 : Sq(0.5 * (2.0 * J * (vt - v) + a * a));
        sink->Append(&p, &v, &a, &t, (peak - a) / J, J, mirrored);
        sink->Append(&p, &v, &a, &t, peak / J, -J, mirrored);
    }
    if (mirrored) {
        v = vt;
    }
    a = 0.0;
    const double reached = t;
    sink->AppendLast(&p, &v, &a, &t, 1e100, 0.0, mirrored);
    return reached;
}

// The profile written into the DOF's polynomials.
struct PolynomialSink {
    TrajGenMath::MotionPolynomials* Poly;
    void Append(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                const bool& mirrored) {
        Poly->AppendSegment(p, v, a, t0, duration, jerk, mirrored);
    }
    void AppendLast(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                    const bool& mirrored) {
        Append(p, v, a, t0, duration, jerk, mirrored);
    }
};

// The profile recorded as segment starts, for polynomials written later.
struct ChainSink {
    TrajGenMath::SegmentStart* Segments;
    int Count;
    void Append(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                const bool& mirrored) {
        Segments[Count++] = TrajGenMath::SegmentStart{*p, *v, *a, *t0, duration, jerk, mirrored};
        TrajGenMath::MotionPolynomials::AdvanceState(p, v, a, t0, duration, jerk);
    }
    // Nothing reads the working state after the last segment.
    void AppendLast(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                    const bool& mirrored) {
        Segments[Count++] = TrajGenMath::SegmentStart{*p, *v, *a, *t0, duration, jerk, mirrored};
    }
};

// Only where the profile ends: the position the plan's last segment starts
// at, signed as its polynomials are.
struct RestSink {
    double Rest;
    void Append(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                const bool&) {
        TrajGenMath::MotionPolynomials::AdvanceState(p, v, a, t0, duration, jerk);
    }
    void AppendLast(double* p, double*, double*, double*, const double&, const double&, const bool& mirrored) {
        Rest = (mirrored ? -1.0 : 1.0) * *p;
    }
};

}  // namespace

double TrajGenVelocity::RestingPosition(const double& p, const double& v, const double& a, const double& vt,
                                        const double& A, const double& J) {
    // The type as CalculateExecutionTimes finds it, the profile as
    // RecordUnsynchronizedProfiles builds it.
    double mv = v;
    double ma = a;
    double mvt = vt;
    if (!(a >= 0.0)) {
        mv = -mv;
        ma = -ma;
        mvt = -mvt;
    }
    ReduceAcceleration(&mv, &ma, A, J);
    RestSink sink{0.0};
    AppendProfile(p, v, a, vt, A, J, !(a >= 0.0), PulseType(mv, ma, mvt, A, J), &sink);
    return sink.Rest;
}

void TrajGenVelocity::ComputeNonOrPhaseSynchronizedTrajectoryParameters() {
    const TrajVector<bool>& sel = *WorkInput.Selection;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        poly.ValidSegments = 0;
        if (!sel[i]) {
            continue;
        }
        const double a = (*WorkInput.CurrentAcc)[i];
        const bool mirror = (PhaseSyncActive && PhaseSyncSelection[i]) ? PhaseSyncMirrorDecision(i) : !(a >= 0.0);
        PolynomialSink sink{&poly};
        const double reached =
            AppendProfile((*WorkInput.CurrentPos)[i], (*WorkInput.CurrentVel)[i], a, (*WorkInput.DestVel)[i],
                          (*WorkInput.MaxAcc)[i], (*WorkInput.MaxJerk)[i], mirror, ProfileType[i], &sink);
        if (reached > SyncTime) {
            SyncTime = reached;
        }
    }
}

void TrajGenVelocity::RecordUnsynchronizedProfiles() {
    // Read once: the chain's stores could alias them for the compiler.
    const bool* const sel = WorkInput.Selection->Elements;
    const double* const positions = WorkInput.CurrentPos->Elements;
    const double* const velocities = WorkInput.CurrentVel->Elements;
    const double* const accelerations = WorkInput.CurrentAcc->Elements;
    const double* const targets = WorkInput.DestVel->Elements;
    const double* const maxAcc = WorkInput.MaxAcc->Elements;
    const double* const maxJerk = WorkInput.MaxJerk->Elements;
    const int* const types = ProfileType.Elements;
    int* const counts = ChainCount.Elements;
    TrajGenMath::SegmentStart* const chains = Chain;
    double syncTime = SyncTime;
    const unsigned int n = DOFCount;
    for (unsigned int i = 0; i < n; ++i) {
        ChainSink sink{chains + static_cast<std::size_t>(i) * ChainCapacity, 0};
        if (sel[i]) {
            const double a = accelerations[i];
            const double reached = AppendProfile(positions[i], velocities[i], a, targets[i], maxAcc[i], maxJerk[i],
                                                 !(a >= 0.0), types[i], &sink);
            if (reached > syncTime) {
                syncTime = reached;
            }
        }
        counts[i] = sink.Count;
    }
    SyncTime = syncTime;
    PlanDeferred = true;
}

void TrajGenVelocity::MaterializePlan() const {
    if (!PlanDeferred) {
        return;
    }
    if (StatesDeferred) {
        for (unsigned int i = 0; i < DOFCount; ++i) {
            SettleState(i);
        }
        StatesDeferred = false;
    }
    PlanDeferred = false;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        const TrajGenMath::SegmentStart* chain = Chain + static_cast<std::size_t>(i) * ChainCapacity;
        const unsigned int count = static_cast<unsigned int>(ChainCount[i]);
        poly.ValidSegments = 0;
        for (unsigned int s = 0; s < count; ++s) {
            poly.SetSegment(s, chain[s]);
        }
    }
}

void TrajGenVelocity::ComputeTimeSynchronizedTrajectoryParameters() {
    const TrajVector<bool>& sel = *WorkInput.Selection;
    const double T = SyncTime;
    for (unsigned int i = 0; i < DOFCount; ++i) {
        TrajGenMath::MotionPolynomials& poly = Polynomials[i];
        poly.ValidSegments = 0;
        if (!sel[i]) {
            continue;
        }
        // Locals: the polynomials' stores cannot alias them.
        double t = 0.0;
        bool mirrored = false;
        double p = (*WorkInput.CurrentPos)[i];
        double v = (*WorkInput.CurrentVel)[i];
        double a = (*WorkInput.CurrentAcc)[i];
        double vt = (*WorkInput.DestVel)[i];
        const double A = (*WorkInput.MaxAcc)[i];
        const double J = (*WorkInput.MaxJerk)[i];
        if (!(a >= 0.0)) {
            p = -p;
            v = -v;
            a = -a;
            vt = -vt;
            mirrored = true;
        }
        if (a > A) {
            poly.AppendSegment(&p, &v, &a, &t, (a - A) / J, -J, mirrored);
        }
        if (!TargetAtOrAboveRampDown(a, v, vt, J)) {
            poly.AppendSegment(&p, &v, &a, &t, a / J, -J, mirrored);
            p = -p;
            v = -v;
            a = -a;
            vt = -vt;
            mirrored = !mirrored;
        }

        const double t0 = t;
        const double delta = T - t0;
        double plateau;
        double firstJerk;
        if (HoldingOvershoots(a, v, vt, J, delta)) {
            const double D = 2.0 * J * delta - 2.0 * a;
            plateau = (D == 0.0) ? a : (2.0 * J * (vt - v) - a * a) / D;
            if (plateau > a) {
                plateau = a;
            }
            if (plateau < 0.0) {
                plateau = 0.0;
            }
            firstJerk = -J;
        } else {
            double X = (2.0 * a + J * delta) * J * delta + 4.0 * J * (v - vt) - a * a;
            // At the minimum time X vanishes but for roundings, whose root
            // would lower the plateau visibly.
            if (X <= 1e-14 * ((2.0 * a + J * delta) * J * delta + 4.0 * J * (std::fabs(v) + std::fabs(vt)) + a * a)) {
                X = 0.0;
            }
            plateau = (X > 0.0) ? 0.5 * (a + J * delta) - 0.5 * std::sqrt(X) : 0.5 * (a + J * delta) - 5e-51;
            if (plateau < a) {
                plateau = a;
            }
            firstJerk = J;
        }
        double t1 = t0 + std::fabs(plateau - a) / J;
        if (t1 < t0) {
            t1 = t0;
        }
        double t2 = T - plateau / J;
        if (t2 < t1) {
            t2 = t1;
        }
        poly.AppendSegment(&p, &v, &a, &t, t1 - t0, firstJerk, mirrored);
        poly.AppendSegment(&p, &v, &a, &t, t2 - t1, 0.0, mirrored);
        poly.AppendSegment(&p, &v, &a, &t, plateau / J, -J, mirrored);

        if (mirrored) {
            v = vt;
        }
        a = 0.0;
        poly.AppendSegment(&p, &v, &a, &t, 1e100, 0.0, mirrored);
    }
}

// Segment primitives and limit recovery of the minimum-time computation.
#include "TrajGenStep1Moves.h"

#include "TrajGenStep1A.h"

namespace TrajGenMath {

namespace {

// Moves (t, p, v, a) through the segments that `moves` has accumulated from
// it; the end velocity and acceleration are then assigned exactly by the
// caller.
inline void Take(const Step1Moves& moves, double* t, double* p) {
    if (t != nullptr) *t += moves.T();
    *p = moves.P();
}

void AToPlusAMax(double* t, double* p, double* v, double* a, const double& A, const double& J) {
    Step1Moves m(*p, *v, *a, J, A);
    m.Segment(-J, (*a - A) / J);
    Take(m, t, p);
    *v = m.V();
    *a = A;
}

void ADownToZero(double* t, double* p, double* v, double* a, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    m.Segment(-J, *a / J);
    Take(m, t, p);
    *v = m.V();
    *a = 0.0;
}

void AUpToZero(double* t, double* p, double* v, double* a, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    m.Segment(J, -*a / J);
    Take(m, t, p);
    *v = m.V();
    *a = 0.0;
}

void PosTrapTo(double* t, double* p, double* v, double* a, const double& w, const double& A, const double& J) {
    Step1Moves m(*p, *v, *a, J, A);
    m.TPlus(w);
    Take(m, t, p);
    *v = w;
    *a = 0.0;
}

void PosTriTo(double* t, double* p, double* v, double* a, const double& w, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    m.RPlus(w);
    Take(m, t, p);
    *v = w;
    *a = 0.0;
}

void PosLin(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    m.LPlus(-V);
    Take(m, t, p);
    *v = -V;
    *a = m.Acc();
}

void PosLinHld(double* t, double* p, double* v, double* a, const double& V, const double& A, const double& J) {
    Step1Moves m(*p, *v, *a, J, A);
    m.APlus();
    m.Hold((-V - m.V()) / A);
    Take(m, t, p);
    *v = -V;
    *a = A;
}

void PosLinNegLinNegVMax(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    const double peak = Step1GuardedSqrt((2.0 * J * (V - *v) + *a * *a) / 2.0);
    const double end = 2.0 * Step1GuardedSqrt(J * V);
    m.Segment(J, (peak - *a) / J);
    m.Segment(-J, (peak - end) / J);
    Take(m, t, p);
    *v = -V;
    *a = end;
}

void PosLinHldNegLinNegVMax(double* t, double* p, double* v, double* a, const double& V, const double& A,
                            const double& J) {
    Step1Moves m(*p, *v, *a, J, A);
    const double end = 2.0 * Step1GuardedSqrt(J * V);
    m.APlus();
    m.Hold((V - A * A / (2.0 * J) - m.V()) / A);
    m.Segment(-J, (A - end) / J);
    Take(m, t, p);
    *v = -V;
    *a = end;
}

}  // namespace

void _______AToPlusAMaxGreen(double* t, double* p, double* v, double* a, const double& A, const double& J) {
    AToPlusAMax(t, p, v, a, A, J);
}
void _______ADownToZeroGreen(double* t, double* p, double* v, double* a, const double& J) {
    ADownToZero(t, p, v, a, J);
}
void _______ADownToZeroPurple(double* p, double* v, double* a, const double& J) {
    ADownToZero(nullptr, p, v, a, J);
}
void _________AUpToZeroGreen(double* t, double* p, double* v, double* a, const double& J) {
    AUpToZero(t, p, v, a, J);
}
void _________AUpToZeroPurple(double* p, double* v, double* a, const double& J) { AUpToZero(nullptr, p, v, a, J); }

void ___PosTrapPlusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J) {
    PosTrapTo(t, p, v, a, V, A, J);
}
void ____PosTriPlusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    PosTriTo(t, p, v, a, V, J);
}
void __PosTrapMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J) {
    PosTrapTo(t, p, v, a, -V, A, J);
}
// When the acceleration already exceeds the triangle's peak, ramping it to
// zero ends above -V: no pulse can arrive at -V with zero acceleration, and
// the triangle would need a ramp of negative duration. The acceleration is
// then only ramped down to zero, which ends within the limits (and is the
// triangle's own limit where its peak meets a).
void ___PosTriMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    if (*v + *a * *a / (2.0 * J) > -V) {
        ADownToZero(t, p, v, a, J);
        return;
    }
    PosTriTo(t, p, v, a, -V, J);
}

void __NegTrapMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J) {
    Step1Moves m(*p, *v, *a, J, A);
    m.TMinus(-V);
    Take(m, t, p);
    *v = -V;
    *a = 0.0;
}

void ___NegTriMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    Step1Moves m(*p, *v, *a, J, 0.0);
    m.RMinus(-V);
    Take(m, t, p);
    *v = -V;
    *a = 0.0;
}

void ____________PosLinGreen(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    PosLin(t, p, v, a, V, J);
}
void _________PosLinHldGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J) {
    PosLinHld(t, p, v, a, V, A, J);
}
void PosLinNegLinNegVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J) {
    PosLinNegLinNegVMax(t, p, v, a, V, J);
}
void PosLinHldNegLinNegVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                                 const double& J) {
    PosLinHldNegLinNegVMax(t, p, v, a, V, A, J);
}

void NegateGreen(double* p, double* v, double* a, double* PT, double* VT) {
    *p = -*p;
    *v = -*v;
    *a = -*a;
    *PT = -*PT;
    *VT = -*VT;
}
void NegatePurple(double* p, double* v, double* a, double* PT, double* VT) { NegateGreen(p, v, a, PT, VT); }

Step1Recovery Step1RecoveryBeyondLimits(double* t, double* p, double* v, double* a, const double& J, const double& A,
                                        const double& V, const int& velLimitRecovery, double* PT, double* VT) {
    // Node 1: make the acceleration non-negative.
    if (!Decision_1A__001(*a)) NegateGreen(p, v, a, PT, VT);
    // Node 2: an acceleration above the limit is first brought down to it.
    if (!Decision_1A__002(*a, A)) _______AToPlusAMaxGreen(t, p, v, a, A, J);
    // Node 3: would ramping the acceleration to zero overshoot +V?
    if (Decision_1A__003(*a, *v, V, J)) {
        // Node 4.
        if (Decision_1A__004(*v, V)) return Step1Recovery::Inside;
    } else {
        _______ADownToZeroGreen(t, p, v, a, J);
        NegateGreen(p, v, a, PT, VT);
    }
    // Node 5: the velocity lies below -V, 0 <= a <= A.
    if (velLimitRecovery != 0) {
        // Node 6: reach -V with zero acceleration.
        const double minusV = -V;
        if (Decision_1A__005B(*a, A, *v, minusV, J)) {
            __PosTrapMinusVMaxGreen(t, p, v, a, V, A, J);
            return Step1Recovery::TrapezoidToMinusV;
        }
        ___PosTriMinusVMaxGreen(t, p, v, a, V, J);
        return Step1Recovery::TriangleToMinusV;
    }
    // Node 7: reach -V with a positive acceleration.
    if (Decision_1A__005(*a, A, *v, V, J)) {
        // Node 8.
        if (Decision_1A__006(*a, *v, V, J)) {
            ____________PosLinGreen(t, p, v, a, V, J);
        } else {
            PosLinNegLinNegVMaxGreen(t, p, v, a, V, J);
        }
        return Step1Recovery::PosLinToMinusV;
    }
    // Node 9.
    if (Decision_1A__007(*a, A, *v, V, J)) {
        // Node 10.
        if (Decision_1A__008(*a, A, *v, V, J)) {
            PosLinNegLinNegVMaxGreen(t, p, v, a, V, J);
        } else {
            PosLinHldNegLinNegVMaxGreen(t, p, v, a, V, A, J);
        }
    } else {
        _________PosLinHldGreen(t, p, v, a, V, A, J);
    }
    return Step1Recovery::PosLinToMinusV;
}

}  // namespace TrajGenMath

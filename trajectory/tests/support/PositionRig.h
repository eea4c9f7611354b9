#pragma once
// Test rig of the position-based generator: a facade with its records, filled
// from a table of DOFs (all selected, position limits out of reach), stepped
// with the output fed back as the next cycle's state.
#include "TrajectoryAPI.h"

#include <vector>

namespace testrig {

// Current state, limits and target of one DOF.
struct Dof {
    double p, v, a, V, A, J, PT, VT;
};

// The DOFs' states, limits and targets into an input record, every DOF
// selected, the position limits at +-positionLimit.
inline void Fill(TrajPositionInputParameters& in, const std::vector<Dof>& dofs, double positionLimit) {
    for (unsigned int i = 0; i < dofs.size(); ++i) {
        const Dof& d = dofs[i];
        (*in.Selection)[i] = true;
        (*in.CurrentPos)[i] = d.p;
        (*in.CurrentVel)[i] = d.v;
        (*in.CurrentAcc)[i] = d.a;
        (*in.MaxVel)[i] = d.V;
        (*in.MaxAcc)[i] = d.A;
        (*in.MaxJerk)[i] = d.J;
        (*in.DestPos)[i] = d.PT;
        (*in.DestVel)[i] = d.VT;
        (*in.PositionMin)[i] = -positionLimit;
        (*in.PositionMax)[i] = positionLimit;
    }
}

struct Rig {
    explicit Rig(const std::vector<Dof>& dofs, double cycle = 0.001)
        : n(static_cast<unsigned int>(dofs.size())), api(n, cycle, 0, 2.0), in(n), out(n), probe(n), cycle(cycle) {
        Fill(in, dofs, 1e9);
    }
    int Step() { return api.TrajPosition(in, &out, flags); }
    void FeedBack() {
        for (unsigned int i = 0; i < n; ++i) {
            (*in.CurrentPos)[i] = (*out.NewPos)[i];
            (*in.CurrentVel)[i] = (*out.NewVel)[i];
            (*in.CurrentAcc)[i] = (*out.NewAcc)[i];
        }
    }
    // Steps with the output fed back until the final state; returns the
    // number of cycles (-1 on an error or when it does not end).
    int RunToEnd(int maxCycles) {
        for (int k = 0; k < maxCycles; ++k) {
            const int r = Step();
            if (r == 1) {
                return k;
            }
            if (r != 0) {
                return -1;
            }
            FeedBack();
        }
        return -1;
    }
    unsigned int n;
    TrajectoryAPI api;
    TrajPositionInputParameters in;
    TrajPositionOutputParameters out;
    TrajPositionOutputParameters probe;  // for evaluations at a given time
    TrajPositionFlags flags;
    double cycle;
};

}  // namespace testrig

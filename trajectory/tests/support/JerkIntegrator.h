#pragma once
// Independent reference for the tests: exact integration of piecewise-constant
// jerk in long double. It shares no code with the library's own primitives.
#include <cmath>
#include <vector>

namespace testref {

struct State {
    long double p = 0, v = 0, a = 0;
};

// One phase of constant jerk j lasting t seconds (t may be zero).
struct Phase {
    long double j = 0, t = 0;
};

inline State integrate(const State& s, long double j, long double t) {
    State r;
    r.p = s.p + s.v * t + s.a * t * t / 2 + j * t * t * t / 6;
    r.v = s.v + s.a * t + j * t * t / 2;
    r.a = s.a + j * t;
    return r;
}

inline State integrate(State s, const std::vector<Phase>& phases) {
    for (const Phase& ph : phases) s = integrate(s, ph.j, ph.t);
    return s;
}

// State at time t after the start of a phase list; past the end the last
// state moves on with constant acceleration-free velocity only if a == 0.
inline State stateAt(State s, const std::vector<Phase>& phases, long double t) {
    for (const Phase& ph : phases) {
        if (t <= ph.t) return integrate(s, ph.j, t);
        s = integrate(s, ph.j, ph.t);
        t -= ph.t;
    }
    return integrate(s, 0, t);
}

inline long double totalTime(const std::vector<Phase>& phases) {
    long double t = 0;
    for (const Phase& ph : phases) t += ph.t;
    return t;
}

}  // namespace testref

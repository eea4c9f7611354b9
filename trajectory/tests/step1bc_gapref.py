#!/usr/bin/env python3
"""Reference feasibility gaps for the inoperative-interval tests.

Independent of the library: for a time T, the DOF can reach (PT, VT, a = 0)
at exactly T iff PT lies between the least and the greatest final position
reachable at T under |jerk| <= J, |a| <= A, |v| <= V with the final velocity
VT and zero final acceleration (the reachable set is convex).  Both extremes
come from a linear program over piecewise-constant jerk on a fine time grid.
The sets of feasible times are written as a C++ table.
Usage: step1bc_gapref.py 11 300 > step1bc_gap_table.inc   (needs python3-scipy)
"""
import sys, math, random
import numpy as np, scipy.sparse as sp
from scipy.optimize import linprog

def extremes(T, v0, a0, VT, J, A, V):
    """(Pmin, Pmax) of the final position, start position 0; None if no profile."""
    N = int(min(600, max(100, math.ceil(T / 0.02))))
    dt = T / N
    iu, ia, iv = 0, N, 2 * N
    nvar = 3 * N
    rows, cols, vals = [], [], []
    beq = np.zeros(2 * N)
    for k in range(N):
        rows += [k, k]; cols += [ia + k, iu + k]; vals += [1.0, -dt]
        if k > 0:
            rows.append(k); cols.append(ia + k - 1); vals.append(-1.0)
        else:
            beq[k] += a0
        r = N + k
        rows += [r, r]; cols += [iv + k, iu + k]; vals += [1.0, -dt * dt / 2]
        if k > 0:
            rows += [r, r]; cols += [iv + k - 1, ia + k - 1]; vals += [-1.0, -dt]
        else:
            beq[r] += v0 + a0 * dt
    Aeq = sp.csr_matrix((vals, (rows, cols)), shape=(2 * N, nvar))
    c = np.zeros(nvar)
    const = v0 * dt + a0 * dt * dt / 2
    c[iu:iu + N] = dt ** 3 / 6
    c[ia:ia + N - 1] = dt * dt / 2
    c[iv:iv + N - 1] = dt
    bounds = [(-J, J)] * N + [(-A, A)] * (N - 1) + [(0, 0)] + [(-V, V)] * (N - 1) + [(VT, VT)]
    out = []
    for sgn in (1.0, -1.0):
        res = linprog(sgn * c, A_eq=Aeq, b_eq=beq, bounds=bounds, method='highs')
        if res.status != 0:
            return None
        out.append(sgn * res.fun + const)
    return out[0], out[1]

def margin(T, case):
    """<= 0: T feasible; > 0: distance of PT outside the reachable range."""
    p, v, a, J, A, V, PT, VT = case
    if T <= 0:
        return math.inf
    e = extremes(T, v, a, VT, J, A, V)
    if e is None:
        return math.inf
    d = PT - p
    return max(e[0] - d, d - e[1])

def refine(lo, glo, hi, ghi, case, iters=11):
    # lo and hi straddle the boundary; bisection (margins may be inf)
    for _ in range(iters):
        m = 0.5 * (lo + hi)
        gm = margin(m, case)
        if (gm <= 0) == (glo <= 0):
            lo, glo = m, gm
        else:
            hi, ghi = m, gm
    return lo, hi

def sample(rng):
    J = rng.uniform(0.5, 5.0); A = rng.uniform(0.3, 3.0); V = rng.uniform(0.3, 3.0)
    a = rng.uniform(-A, A)
    # keep the state inside the limits: the velocity reached by ramping a to zero is within +-V
    lo, hi = -V, V
    if a > 0: hi = V - a * a / (2 * J)
    else: lo = -V + a * a / (2 * J)
    v = rng.uniform(lo, hi)
    VT = rng.choice((-1, 1)) * rng.uniform(0.05, 1.0) * V
    scale = V * V / A + V * A / J
    d = rng.uniform(-1, 1) * scale * rng.choice((0.03, 0.1, 0.3, 1.0))
    if rng.random() < 0.5:
        VT = math.copysign(VT, v if v != 0 else 1.0)
    if rng.random() < 0.6:
        # close to the target in the direction of the target velocity: where gaps live
        vz = v + a * abs(a) / (2 * J)
        if rng.random() < 0.7 and vz != 0:
            VT = math.copysign(abs(VT), vz)
        d0 = (vz * vz + VT * VT) / (2 * A) + (abs(vz) + abs(VT)) * A / J
        d = math.copysign(rng.uniform(0.0, 1.2) * d0, VT)
    p = rng.uniform(-2, 2)
    return (p, v, a, J, A, V, p + d, VT)

def one(case):
    p, v, a, J, A, V, PT, VT = case
    Tcap = 2 * (4 * (V / A + A / J) + (abs(PT - p) + 4 * V * V / A) / V)
    for _attempt in range(3):
        M = 64
        ts = [Tcap * ((i + 1) / M) ** 2 for i in range(M)]
        gs = [margin(t, case) for t in ts]
        if gs[-1] <= 0 and gs[-2] <= 0:
            break
        Tcap *= 2
    else:
        return None
    # Windows narrower than the scan: look into every local extremum of the
    # margin (a minimum among infeasible samples, a maximum among feasible ones).
    pts = list(zip(ts, gs))
    extra = []
    for i in range(1, len(pts) - 1):
        (t0, g0), (t1, g1), (t2, g2) = pts[i - 1], pts[i], pts[i + 1]
        if not math.isfinite(g1):
            continue
        sgn = 1.0 if g1 > 0 else -1.0   # minimise sgn*g
        if not (sgn * g1 <= sgn * g0 and sgn * g1 <= sgn * g2):
            continue
        lo_, hi_ = t0, t2
        r = (math.sqrt(5) - 1) / 2
        c, d = hi_ - r * (hi_ - lo_), lo_ + r * (hi_ - lo_)
        gc, gd = margin(c, case), margin(d, case)
        for _ in range(18):
            if (gc <= 0) != (g1 <= 0):
                extra.append((c, gc)); break
            if (gd <= 0) != (g1 <= 0):
                extra.append((d, gd)); break
            if sgn * gc < sgn * gd:
                hi_, d, gd = d, c, gc
                c = hi_ - r * (hi_ - lo_); gc = margin(c, case)
            else:
                lo_, c, gc = c, d, gd
                d = lo_ + r * (hi_ - lo_); gd = margin(d, case)
    pts = sorted(pts + extra)
    bounds = []
    prev_t, prev_g = 0.0, math.inf
    for t, g in pts:
        if (g <= 0) != (prev_g <= 0):
            lo, hi = refine(prev_t, prev_g, t, g, case)
            bounds.append(0.5 * (lo + hi))
        prev_t, prev_g = t, g
    bounds.append(1e100)
    return "{%r, %r, %r, %r, %r, %r, %r, %r, %d, {%s}}," % (p, v, a, J, A, V, PT, VT, len(bounds),
          ", ".join(repr(b) for b in bounds))

def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    cases = [sample(rng) for _ in range(count)]
    import multiprocessing
    print("// generated by step1bc_gapref.py %d %d (python3-scipy): p, v, a, J, A, V, PT, VT, then the"
          " feasible times as [b0, b1] u [b2, b3] ..., the last bound 1e100" % (seed, count))
    with multiprocessing.Pool(4) as pool:
        for line in pool.imap(one, cases):
            if line:
                print(line)
                sys.stdout.flush()

if __name__ == '__main__':
    main()

/*
 * Advances a damped spring by the closed-form solution of its motion: step measures the value from
 * the target and evaluates the critical or the under-damped formula, and settled tells when
 * stepping can stop.
 */
#include "ui/spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelm {

Spring::State Spring::step(State state, double target, double dt) const
{
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt))
        return state;
    const double response = std::max(1e-3, this->response);
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double omega = 2 * std::numbers::pi / response; // undamped angular frequency
    const double x0 = state.value - target;
    const double v0 = state.velocity;
    State out;
    // The margin keeps the other branch from dividing by a wd close to zero.
    if (zeta >= 1.0 - 1e-9) {
        // Critically damped: x(t) = (x0 + (v0 + w x0) t) e^(-w t)
        const double c = v0 + omega * x0;
        const double e = std::exp(-omega * dt);
        out.value = target + (x0 + c * dt) * e;
        out.velocity = (c - omega * (x0 + c * dt)) * e;
    } else {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double a = zeta * omega;
        const double e = std::exp(-a * dt);
        const double cosT = std::cos(wd * dt);
        const double sinT = std::sin(wd * dt);
        // Chosen so that the velocity at dt = 0 comes out as v0: -a * x0 + b * wd = v0.
        const double b = (v0 + a * x0) / wd;
        out.value = target + e * (x0 * cosT + b * sinT);
        out.velocity = e * ((-a) * (x0 * cosT + b * sinT) + (-x0 * wd * sinT + b * wd * cosT));
    }
    return out;
}

// Speed counts too, or a spring racing through its target would pass as settled; the default
// tolerance allows 0.01 units per second.
bool Spring::settled(const State& state, double target, double tolerance)
{
    return std::abs(state.value - target) <= tolerance && std::abs(state.velocity) <= tolerance * 10;
}

} // namespace zelm

#pragma once

namespace zelm {

// A critically or under-damped spring described as the screens give it: `response` is the period
// in seconds of the undamped oscillation, `dampingFraction` 1 means no overshoot, less bounces.
struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;

    struct State {
        double value = 0;
        double velocity = 0; // units per second
        bool operator==(const State&) const = default;
    };

    // Advances `state` towards `target` by `dt` seconds; exact for any step length, so a slow
    // frame never makes the spring unstable. Pure.
    State step(State state, double target, double dt) const;

    // True once the value sits within `tolerance` of the target and has all but stopped.
    static bool settled(const State& state, double target, double tolerance = 1e-3);
};

} // namespace zelm

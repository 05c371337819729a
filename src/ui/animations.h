#pragma once

namespace zelm {

// The process-wide switch for animations. Off, every animated value jumps to its target and
// components draw their resting frame, so tests and screenshots are deterministic. The
// environment variable ZELM_NO_ANIMATIONS=1 turns it off at start.
class Animations {
public:
    static bool enabled();
    static void setEnabled(bool enabled);
};

} // namespace zelm

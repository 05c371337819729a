#pragma once

#include <QString>

namespace zelm {

// Keystrokes sent to the focused application as if the user typed them.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;

    // Control+V (paste) and Control+C (copy) with no other modifier: modifiers the user still
    // holds are released first and pressed again afterwards. False when nothing could be sent.
    virtual bool paste() = 0;
    virtual bool copy() = 0;

    // The keystrokes of this session (XTest), built on first use.
    static SyntheticKeys& shared();
};

} // namespace zelm

#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <memory>

namespace zelm {

class SyntheticEchoes;

// Synthetic keystrokes through XTest on a connection of its own. Every key it sends is announced
// to the echoes first, so the key hub does not take it for the user's.
class XTestSyntheticKeys : public SyntheticKeys {
public:
    explicit XTestSyntheticKeys(SyntheticEchoes& echoes);
    ~XTestSyntheticKeys() override;

    bool isAvailable() const;
    bool paste() override;
    bool copy() override;

private:
    bool sendControlChord(unsigned long keysym, int positionalKeyCode);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm

#pragma once

#include "ui/animations.h"
#include "ui/color.h"

namespace zelm::test {

// Process-wide switches set for one scope. What was there before comes back however the scope is
// left, an ASSERT's early return included, so a failing test does not change the ones after it
// (they run in any order under --gtest_shuffle).
class ScopedAnimations {
public:
    explicit ScopedAnimations(bool enabled)
        : m_was(Animations::enabled())
    {
        Animations::setEnabled(enabled);
    }
    ~ScopedAnimations() { Animations::setEnabled(m_was); }
    ScopedAnimations(const ScopedAnimations&) = delete;
    ScopedAnimations& operator=(const ScopedAnimations&) = delete;

    void set(bool enabled) { Animations::setEnabled(enabled); }

private:
    const bool m_was;
};

class ScopedDarkAppearance {
public:
    explicit ScopedDarkAppearance(bool dark, Appearance& appearance = Appearance::shared())
        : m_appearance(appearance)
        , m_was(appearance.isDark())
    {
        m_appearance.setDark(dark);
    }
    ~ScopedDarkAppearance() { m_appearance.setDark(m_was); }
    ScopedDarkAppearance(const ScopedDarkAppearance&) = delete;
    ScopedDarkAppearance& operator=(const ScopedDarkAppearance&) = delete;

    void set(bool dark) { m_appearance.setDark(dark); }

private:
    Appearance& m_appearance;
    const bool m_was;
};

} // namespace zelm::test

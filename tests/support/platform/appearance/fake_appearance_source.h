/*
 * Holds a dark flag and signals when the setter really changes it.
 */
#pragma once

#include "platform/appearance/appearance_source.h"

#include <QObject>

namespace zelm {

// A source that says what the test sets.
class FakeAppearanceSource final : public AppearanceSource {
    Q_OBJECT
public:
    explicit FakeAppearanceSource(bool dark = false, QObject* parent = nullptr)
        : AppearanceSource(parent)
        , m_dark(dark)
    {
    }
    bool prefersDark() const override { return m_dark; }
    void setPrefersDark(bool dark)
    {
        if (dark == m_dark)
            return;
        // Stored before the signal, so a slot that calls prefersDark() already reads the new
        // value. Setting the same value again emits nothing.
        m_dark = dark;
        Q_EMIT prefersDarkChanged(dark);
    }

private:
    bool m_dark;
};

} // namespace zelm

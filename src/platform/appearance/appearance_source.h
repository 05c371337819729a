#pragma once

#include <QObject>

class QPalette;

namespace zelm {

// Where the desktop's light or dark preference comes from.
class AppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppearanceSource() override = default;

    virtual bool prefersDark() const = 0;

    // A window colour darker than mid-grey means a dark theme.
    static bool paletteIsDark(const QPalette& palette);

Q_SIGNALS:
    void prefersDarkChanged(bool dark);
};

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
        m_dark = dark;
        Q_EMIT prefersDarkChanged(dark);
    }

private:
    bool m_dark;
};

} // namespace zelm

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

} // namespace zelm

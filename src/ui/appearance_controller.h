#pragma once

#include <QObject>
#include <QPointer>

namespace zelm {

class Appearance;
class AppearanceSource;

// Decides the appearance the application draws in: the desktop's preference, unless the user
// chose light or dark. The app layer feeds the user's choice in through setMode.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    // Applies the source's preference to `appearance` at once.
    AppearanceController(AppearanceSource& source, Appearance& appearance, QObject* parent = nullptr);
    // Built on the desktop portal and Appearance::shared().
    static AppearanceController& shared();

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool isDark() const;

Q_SIGNALS:
    void modeChanged(zelm::AppearanceController::Mode mode);

private:
    void apply();

    QPointer<AppearanceSource> m_source;
    QPointer<Appearance> m_appearance;
    Mode m_mode = Mode::system;
};

} // namespace zelm

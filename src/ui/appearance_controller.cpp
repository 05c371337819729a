/*
 * Combines the chosen mode with the desktop's dark preference and pushes the result into an
 * Appearance. A change in either ends in apply(), which asks isDark() afresh, so no result is
 * cached.
 */
#include "ui/appearance_controller.h"

#include "platform/appearance/appearance_source.h"
#include "platform/appearance/portal_appearance_source.h"
#include "ui/color.h"

namespace zelm {

AppearanceController::AppearanceController(AppearanceSource& source, Appearance& appearance, QObject* parent)
    : QObject(parent)
    , m_source(&source)
    , m_appearance(&appearance)
{
    connect(&source, &AppearanceSource::prefersDarkChanged, this, &AppearanceController::apply);
    apply();
}

AppearanceController& AppearanceController::shared()
{
    // Never deleted, so it outlives the static controller that points to it.
    static PortalAppearanceSource* source = new PortalAppearanceSource();
    static AppearanceController controller(*source, Appearance::shared());
    return controller;
}

void AppearanceController::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Comes before the signal, so modeChanged listeners run after the appearance is updated.
    apply();
    Q_EMIT modeChanged(mode);
}

bool AppearanceController::isDark() const
{
    switch (m_mode) {
    case Mode::light:
        return false;
    case Mode::dark:
        return true;
    case Mode::system:
        break;
    }
    // Without a source, system mode means light.
    return m_source && m_source->prefersDark();
}

void AppearanceController::apply()
{
    if (m_appearance)
        m_appearance->setDark(isDark());
}

} // namespace zelm

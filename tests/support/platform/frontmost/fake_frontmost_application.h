/*
 * Returns one stored application, or none, and knows the title of that application's window alone.
 */
#pragma once

#include "platform/frontmost/frontmost_application.h"

#include <QString>

#include <optional>

namespace zelm {

// Answers what the test put in.
class FakeFrontmostApplication : public FrontmostApplication {
public:
    std::optional<FrontmostApp> frontmost() override { return m_app; }
    QString windowTitle(quint64 windowId) override
    {
        // Another window's id gives an empty string, just as when no application is set.
        return m_app && m_app->windowId == windowId ? m_app->windowTitle : QString();
    }
    void setFrontmost(std::optional<FrontmostApp> app) { m_app = std::move(app); }

private:
    std::optional<FrontmostApp> m_app;
};

} // namespace zelm

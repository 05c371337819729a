#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace zelm {

class Appearance;

// Why Zelm cannot start, told in the app's own alert over a small window of its own (there is no
// main window yet). `done` runs once, when the alert is answered or the window is closed; the
// window deletes itself then.
QWidget* presentStartupFailure(const QString& title, const QString& message, std::function<void()> done,
                               Appearance* appearance = nullptr);

// The same, waiting until the user has read it.
void showStartupFailure(const QString& title, const QString& message);

} // namespace zelm

#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <QString>

namespace zelm {

// How a window takes the clipboard keystrokes, by its WM_CLASS (instance and class, compared
// case-insensitively): terminal emulators read Control+V and Control+C as control characters
// for the program they run.
KeystrokeConvention keystrokeConventionOfWindowClass(const QString& instance, const QString& windowClass);

} // namespace zelm

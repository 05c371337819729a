#pragma once

#include <QString>

namespace zelm::test {

// Points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at a fresh
// temporary folder that lives as long as the process.
void isolateXdgDirectories();

// The temporary root chosen by isolateXdgDirectories().
QString isolatedRoot();

} // namespace zelm::test

/*
 * Keeps one atomic flag, set from the environment on first use.
 */
#include "ui/animations.h"

#include <QtGlobal>

#include <atomic>

namespace zelm {

namespace {
std::atomic<bool>& flag()
{
    // An unset or non-numeric variable reads as 0, leaving animations on.
    static std::atomic<bool> enabled{qEnvironmentVariableIntValue("ZELM_NO_ANIMATIONS") == 0};
    return enabled;
}
} // namespace

bool Animations::enabled()
{
    return flag().load(std::memory_order_relaxed);
}

void Animations::setEnabled(bool enabled)
{
    flag().store(enabled, std::memory_order_relaxed);
}

} // namespace zelm

#include "platform/defaults/memory_defaults.h"

// Placeholder until the on-disk suites land.
namespace zelm {
DefaultsSuites& DefaultsSuites::shared()
{
    static MemoryDefaultsSuites suites;
    return suites;
}
} // namespace zelm

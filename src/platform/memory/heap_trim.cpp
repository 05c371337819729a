/*
 * Runs malloc_trim on a detached thread, with an atomic flag that admits one trim at a time.
 */
#include "platform/memory/heap_trim.h"

#include <malloc.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace zelm {

void trimHeapInBackground()
{
    static std::atomic<bool> trimming{false};
    if (trimming.exchange(true))
        return;
    try {
        std::thread([] {
            malloc_trim(0);
            trimming = false;
        }).detach();
    } catch (const std::system_error&) {
        // No thread exists to clear the flag here, and left set it would drop every later request.
        trimming = false;
    }
}

} // namespace zelm

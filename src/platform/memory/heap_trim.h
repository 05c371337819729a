#pragma once

namespace zelm {

// Hands the free pages of every malloc arena back to the system, on a thread of its own so the
// caller never waits for it; a request while a trim runs is dropped. Worth calling once a burst
// of work that allocated and freed a lot on several threads is over (a dictation's decoding,
// recording and requests): glibc keeps such pages resident otherwise.
void trimHeapInBackground();

} // namespace zelm

#include "platform/audio/audio_input.h"

namespace zelm {

QFuture<std::optional<QString>> AudioInput::startWithoutWaiting()
{
    return QtFuture::makeReadyFuture(start());
}

} // namespace zelm

#include "platform/audio/audio_input.h"

#include "platform/modules/runtime_module.h"

#include <utility>

namespace zelm {

namespace {

// The microphone is read through Qt Multimedia, which lives in a module: it brings in PulseAudio
// and a dozen codec libraries that a start does not need.
constexpr const char* kMicrophoneModule = "qt-audio-input";
constexpr const char* kCreateMicrophoneSymbol = "zelm_create_qt_audio_input";
using CreateMicrophone = AudioInput* (*)();

// Stands in for the microphone when its module cannot be loaded: no device, and every start
// says why.
class UnavailableAudioInput : public AudioInput {
public:
    explicit UnavailableAudioInput(QString error)
        : m_error(std::move(error))
    {
    }
    AudioFormat format() const override { return {}; }
    void installTap(Tap) override {}
    void removeTap() override {}
    std::optional<QString> start() override { return m_error; }
    void stop() override {}
    bool isRunning() const override { return false; }

private:
    QString m_error;
};

} // namespace

QFuture<std::optional<QString>> AudioInput::startWithoutWaiting()
{
    return QtFuture::makeReadyFuture(start());
}

AudioInputFactory defaultAudioInputFactory()
{
    return []() -> std::unique_ptr<AudioInput> {
        QString error;
        const auto create = reinterpret_cast<CreateMicrophone>(
            RuntimeModule::resolve(kMicrophoneModule, kCreateMicrophoneSymbol, &error));
        if (create)
            return std::unique_ptr<AudioInput>(create());
        return std::make_unique<UnavailableAudioInput>(QStringLiteral("The microphone cannot be used: %1").arg(error));
    };
}

void preloadDefaultAudioInput()
{
    RuntimeModule::preload(kMicrophoneModule);
}

} // namespace zelm

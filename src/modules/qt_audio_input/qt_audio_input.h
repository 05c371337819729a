#pragma once

#include "platform/audio/audio_input.h"
#include "platform/audio/audio_tap_slot.h"

#include <QAudioDevice>

#include <atomic>
#include <chrono>
#include <memory>

class QThread;

namespace zelm {

class QtAudioCapture;

// The system microphone through QAudioSource (PulseAudio), captured on a thread of its own.
// Buffers are interleaved float at the device's preferred rate and channel count, re-blocked
// into kTapFrames frames (kFirstTapFrames the first after the device opens).
class QtAudioInput : public AudioInput {
public:
    // How long the device stays open after a stop, so the next dictation soon after finds it
    // running and gets the audio from just before its start.
    static constexpr std::chrono::milliseconds kKeptOpenAfterStop{5000};

    // The default input device at the time of construction.
    QtAudioInput();
    explicit QtAudioInput(const QAudioDevice& device);
    ~QtAudioInput() override;

    AudioFormat format() const override { return m_format; }
    void installTap(Tap tap) override { m_tap->set(std::move(tap)); }
    void removeTap() override { m_tap->clear(); }
    std::optional<QString> start() override;
    // The device opens on the capture thread; the caller's thread never waits for PulseAudio.
    QFuture<std::optional<QString>> startWithoutWaiting() override;
    // Returns at once: the device closes on the capture thread, which then ends by itself.
    void stop() override;
    bool isRunning() const override { return m_running->load(); }

    QAudioDevice device() const { return m_device; }
    // How long this input's device stays open after its stop (0: closed at once).
    void setKeptOpenAfterStop(std::chrono::milliseconds duration) { m_keptOpenAfterStop = duration; }
    // Whether the device of a stopped input is still open, waiting for the next start.
    static bool isDeviceKeptOpen();

private:
    QAudioDevice m_device;
    std::chrono::milliseconds m_keptOpenAfterStop = kKeptOpenAfterStop;
    AudioFormat m_format;
    // A capture still closing after stop delivers into the slot it was started with, which
    // nobody reads any more; a later start gets a fresh one.
    std::shared_ptr<AudioTapSlot> m_tap = std::make_shared<AudioTapSlot>();
    std::unique_ptr<QThread> m_thread;
    QtAudioCapture* m_capture = nullptr; // lives on m_thread
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zelm

#pragma once

#include "platform/audio/audio_input.h"
#include "platform/audio/audio_tap_slot.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelm {

// An input fed from memory or a WAV file, for tests and benchmarks: a thread hands the samples
// to the tap in kTapFrames chunks, at real-time pace or as fast as possible.
class FileAudioInput : public AudioInput {
public:
    enum class Pace { RealTime, AsFastAsPossible };

    // samples: interleaved frames of format.channelCount channels.
    FileAudioInput(std::vector<float> samples, const AudioFormat& format, Pace pace = Pace::AsFastAsPossible);
    ~FileAudioInput() override;

    // Reads 16-bit PCM or 32-bit float WAV; nothing when the file is missing or not such a WAV.
    static std::unique_ptr<FileAudioInput> fromWav(const QString& path, Pace pace = Pace::AsFastAsPossible);
    // The samples of a WAV file as interleaved floats, and its format.
    static bool readWav(const QString& path, std::vector<float>* samples, AudioFormat* format);

    // Frames of silence fed after the samples (a recogniser needs some to close the speech).
    void setTrailingSilence(double seconds);

    AudioFormat format() const override { return m_format; }
    void installTap(Tap tap) override { m_tap.set(std::move(tap)); }
    void removeTap() override { m_tap.clear(); }
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }

    // True once every sample (and the silence) went to the tap.
    bool isFinished() const { return m_finished.load(); }
    // Waits until finished or stopped; false on timeout.
    bool waitUntilFinished(int timeoutMs);
    // Length of the samples, silence included.
    double durationSeconds() const;

private:
    void run();

    std::vector<float> m_samples;
    AudioFormat m_format;
    Pace m_pace;
    long m_silenceFrames = 0;
    AudioTapSlot m_tap;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
};

} // namespace zelm

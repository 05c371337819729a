#pragma once

#include "platform/audio/audio_buffer.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zelm {

class AacFileWriter;

// Writes the microphone audio of one dictation to a temporary AAC (.m4a) file and measures how
// many seconds of it carry voice. start, finish and discard run on the main thread (a start may
// come from the audio thread); append runs on the audio thread. Every operation holds one lock,
// so a buffer goes wholly into the current file or nowhere. Failures are logged, never reported
// to the caller.
// Setting up the encoder takes several milliseconds, which a press of the dictation key must not
// wait for: start creates the file and returns, the encoder is set up on a thread of its own, and
// buffers appended meanwhile wait in memory until it is ready.
class DictationAudioRecorder {
public:
    struct Recording {
        QUrl url; // a local file
        double voicedSeconds = 0;
        friend bool operator==(const Recording&, const Recording&) = default;
    };

    using LogSink = std::function<void(const QString& line)>;

    // directory: where recordings go; empty means defaultDirectory(). log: where failure lines go
    // (stderr when empty).
    explicit DictationAudioRecorder(QString directory = {}, LogSink log = {});
    // A recording still open when the recorder dies has no owner: it is deleted.
    ~DictationAudioRecorder();

    DictationAudioRecorder(const DictationAudioRecorder&) = delete;
    DictationAudioRecorder& operator=(const DictationAudioRecorder&) = delete;

    void start(const AudioFormat& format);
    void append(const AudioBuffer& buffer);
    // Waits for the encoder, then completes the file.
    std::optional<Recording> finish();
    // Returns when the file is gone, the encoder's set-up included.
    void discard();
    // Returns once the encoder of the current recording is set up, or has failed.
    void waitForEncoder();
    // Loads the encoder's module in the background, so that the first recording finds it.
    static void preloadEncoder();

    // From start until finish or discard, while the file is sound (its encoder may still be
    // being set up).
    bool isRecording() const;
    double voicedSeconds() const;

    // $XDG_RUNTIME_DIR/zelm, or the cache folder's zelm when there is no runtime folder.
    static QString defaultDirectory();
    // Voiced seconds one buffer adds: channel 0's RMS must be strictly above 0.015.
    static double voicedSecondsOf(const AudioBuffer& buffer);

private:
    void setUpEncoder(const QString& path, const AudioFormat& format);
    // Writes one buffer into the open file; false (and the file dropped) when the write failed.
    bool writeLocked(const AudioBuffer& buffer);
    void closeLocked(bool complete);
    void log(const QString& line) const;

    const QString m_directory;
    const LogSink m_log;
    mutable std::mutex m_lock;
    std::unique_ptr<AacFileWriter> m_file;
    std::optional<QString> m_path;
    double m_voicedSeconds = 0;
    bool m_settingUp = false;             // the encoder of m_path is being set up
    std::vector<AudioBuffer> m_early;     // what arrived meanwhile, for the encoder once ready
    std::mutex m_setUpLock; // a start on the audio thread may meet a finish on the main thread
    std::thread m_setUp;
};

} // namespace zelm

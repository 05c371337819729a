#pragma once

#include "platform/audio/audio_buffer.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelm {

// Writes the microphone audio of one dictation to a temporary AAC (.m4a) file and measures how
// many seconds of it carry voice. start, finish and discard run on the main thread; append runs
// on the audio thread. Every operation holds one lock, so a buffer goes wholly into the current
// file or nowhere. Failures are logged, never reported to the caller.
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
    std::optional<Recording> finish();
    void discard();

    bool isRecording() const;
    double voicedSeconds() const;

    // $XDG_RUNTIME_DIR/zelm, or the cache folder's zelm when there is no runtime folder.
    static QString defaultDirectory();
    // Voiced seconds one buffer adds: channel 0's RMS must be strictly above 0.015.
    static double voicedSecondsOf(const AudioBuffer& buffer);

    struct Encoder;

private:
    void closeLocked(bool complete);
    void log(const QString& line) const;

    const QString m_directory;
    const LogSink m_log;
    mutable std::mutex m_lock;
    std::unique_ptr<Encoder> m_file;
    std::optional<QString> m_path;
    double m_voicedSeconds = 0;
};

} // namespace zelm

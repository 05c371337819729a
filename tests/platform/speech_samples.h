/*
 * Helps tests play spoken audio: one function names the first thing the machine lacks for that,
 * one has flite write a sentence to a WAV file, and one turns mono samples into interleaved frames
 * at another rate.
 */
#pragma once

#include "platform/audio/file_audio_input.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace zelm::test {

// Why speech cannot be played into the virtual microphone and heard on the device here, or
// nothing when it can.
inline std::optional<QString> missingSpeechIntoMicrophone()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral("needs the PulseAudio server of scripts/with-test-services.sh ($PULSE_SERVER)");
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    // waitForFinished also returns false when pactl cannot be started, so a missing pactl gives
    // the same reason as a missing sink.
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0
        || !QString::fromUtf8(pactl.readAllStandardOutput()).contains(QLatin1String("zelm_speaker")))
        return QStringLiteral("no PulseAudio sink \"zelm_speaker\"");
    if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
        return QStringLiteral("paplay is not installed");
    if (!PocketsphinxModel::shared().isInstalled())
        return QStringLiteral("the English pocketsphinx model is not installed");
    return std::nullopt;
}

// Spoken English made at test time with flite's kal16 voice (16 kHz mono); nothing when flite
// is missing.
inline std::optional<QString> synthesizeSpeech(const QString& text, const QString& name)
{
    if (QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty())
        return std::nullopt;
    // One folder serves the whole process and is removed at its end, so returned paths stay usable
    // until then.
    static QTemporaryDir folder;
    const QString path = folder.filePath(name + QStringLiteral(".wav"));
    // The name alone is the cache key: a second call with the same name returns the first
    // recording, whatever its text.
    if (QFile::exists(path))
        return path;
    QProcess flite;
    flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"), text,
                                          QStringLiteral("-o"), path});
    if (!flite.waitForFinished(30000) || flite.exitCode() != 0 || !QFile::exists(path))
        return std::nullopt;
    return path;
}

// Interleaved samples at another rate and channel count, by linear interpolation.
inline std::vector<float> convertSamples(const std::vector<float>& mono, double fromRate, double toRate, int channels)
{
    // 100 samples from 16000 to 48000 Hz give 300 frames. Frame 4 then reads position 1.33, a
    // third of the way from sample 1 to sample 2. Empty input gives no frames, so size() - 1 below
    // is not reached.
    const long frames = long(double(mono.size()) * toRate / fromRate);
    std::vector<float> out(std::size_t(frames * channels));
    for (long f = 0; f < frames; ++f) {
        const double at = double(f) * fromRate / toRate;
        const std::size_t i = std::size_t(at);
        const double t = at - double(i);
        const float a = mono[std::min(i, mono.size() - 1)];
        // Past the last sample there is no right neighbour; the clamp repeats the last sample
        // instead of reading outside the vector.
        const float b = mono[std::min(i + 1, mono.size() - 1)];
        for (int c = 0; c < channels; ++c)
            out[std::size_t(f * channels + c)] = float(a + (b - a) * t);
    }
    return out;
}

} // namespace zelm::test

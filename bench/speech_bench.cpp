/*
 * Synthesises one spoken sentence with flite, feeds it to the speech recognizer in
 * microphone-sized buffers and reports how long recognition takes against the length of the
 * speech. The WAV samples are widened to 48 kHz stereo before the timed loop, so the clock covers
 * appending, recognising and waiting for the final result. A real_time_factor below 1 means
 * recognition keeps ahead of the speaker.
 */
#include "bench_support.h"

#include "platform/audio/file_audio_input.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "modules/pocketsphinx/pocketsphinx_speech_recognizer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The folder is static, so the WAV file outlives the call and a second call in the same process
// reads it again without running flite. A flite that cannot start, takes over 30 seconds or exits
// with an error gives false.
bool loadSpeech(std::vector<float>* samples, zelm::AudioFormat* format)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("speech.wav"));
    if (!QFile::exists(path)) {
        QProcess flite;
        flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                              QStringLiteral("hello world this is a test of the speech recognizer on this machine"),
                                              QStringLiteral("-o"), path});
        if (!flite.waitForFinished(30000) || flite.exitCode() != 0)
            return false;
    }
    return zelm::FileAudioInput::readWav(path, samples, format);
}

// Time to recognise speech arriving as 48 kHz stereo microphone buffers, against its duration.
void BM_RecognitionRealTimeFactor(benchmark::State& state)
{
    std::vector<float> mono;
    zelm::AudioFormat wavFormat;
    if (!zelm::PocketsphinxModel::shared().isInstalled() || !loadSpeech(&mono, &wavFormat)) {
        state.SkipWithError("the English model or flite is missing");
        return;
    }
    const zelm::AudioFormat format{48000, 2, true};
    std::vector<float> samples;
    // Each mono sample is written three times, left and right, which turns 16 kHz into 48 kHz
    // stereo: one second, 16000 samples, becomes 96000 floats.
    for (long f = 0; f < long(mono.size()) * 3; ++f) {
        const float s = mono[std::size_t(f / 3)];
        samples.push_back(s);
        samples.push_back(s);
    }
    const double seconds = double(mono.size()) / wavFormat.sampleRate;
    // The model loads once per process, before the first dictation: keep that out of the figure.
    zelm::PocketsphinxModel::shared().acquire();
    zelm::PocketsphinxSpeechRecognizer recognizer(QStringLiteral("en-US"));
    double busy = 0;
    for (auto _ : state) {
        auto request = std::make_shared<zelm::SpeechRecognitionRequest>();
        bool done = false;
        auto task = recognizer.recognitionTask(request, [&done](const auto& result, const auto& error) {
            if (error || (result && result->isFinal))
                done = true;
        });
        QElapsedTimer timer;
        timer.start();
        zelm::AudioBuffer buffer(format, 1024);
        // `at` counts floats, not frames: 2048 floats are 1024 stereo frames. With 96000 floats,
        // 46 buffers are full and the last carries 1792 floats, so its frame length is 896.
        for (std::size_t at = 0; at < samples.size(); at += 2048) {
            const int frames = int(std::min<std::size_t>(2048, samples.size() - at) / 2);
            std::copy_n(samples.data() + at, frames * 2, buffer.data());
            buffer.setFrameLength(frames);
            request->append(buffer);
        }
        request->endAudio();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        busy += double(timer.nsecsElapsed()) / 1e9;
    }
    // Three runs of 1 s each over 4 s of speech give 3 / (4 * 3) = 0.25.
    state.counters["real_time_factor"] = busy / (seconds * double(state.iterations()));
    state.counters["model_loads"] = zelm::PocketsphinxModel::shared().loadCount();
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
// Wall time, so that waiting in the event loop counts and not only this thread's CPU time.
BENCHMARK(BM_RecognitionRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

/*
 * Measures how fast DictationAudioRecorder turns synthetic sine buffers into a finished recording,
 * with one channel and with two. One buffer is filled up front and appended repeatedly; a
 * successful iteration runs start, append and finish in that order, then deletes the file.
 */
#include "bench_support.h"

#include "dictation/dictation_audio_recorder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Encoding ten seconds of microphone buffers to AAC, appended as the audio thread does.
void BM_AacEncoding(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const zelm::AudioFormat format{48000, channels, true};
    zelm::AudioBuffer buffer(format, 1024);
    buffer.setFrameLength(1024);
    for (int f = 0; f < 1024; ++f)
        for (int c = 0; c < channels; ++c)
            buffer.setSample(c, f, 0.3f * float(std::sin(f * 0.05 + c)));
    // Integer division takes 468.75 down to 468 buffers, or 479,232 frames: 9.984 s of audio per
    // iteration.
    const int buffers = int(10 * 48000 / 1024);
    QTemporaryDir folder;
    zelm::DictationAudioRecorder recorder(folder.path());
    for (auto _ : state) {
        recorder.start(format);
        for (int i = 0; i < buffers; ++i)
            recorder.append(buffer);
        auto recording = recorder.finish();
        if (!recording) {
            state.SkipWithError("the recording failed");
            return;
        }
        QFile::remove(recording->url.toLocalFile());
    }
    state.SetItemsProcessed(state.iterations() * buffers * 1024);
    // Audio seconds per measured second, counting an iteration as 10 s: 20 iterations in one
    // second give 200.
    state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_AacEncoding)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

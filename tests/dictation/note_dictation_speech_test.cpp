#include "common/missing.h"
#include "common/run_task.h"
#include "platform/speech_samples.h"

#include "dictation/note_dictation_view_model.h"
#include "platform/audio/file_audio_input.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/network/fake_network_path_source.h"
#include "platform/network/network_path_source.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelm;
using zelm::test::runTask;
using zelm::test::waitUntil;

namespace {

// Speech fed at its own pace through the on-device recogniser: a pause long enough to commit
// splits the dictation in two segments, a short one does not.
struct SegmentRun {
    QStringList commits;
    QString transcript;
};

SegmentRun dictate(const std::vector<float>& phrase, const AudioFormat& format, double gapSeconds)
{
    std::vector<float> samples = phrase;
    samples.insert(samples.end(), std::size_t(gapSeconds * format.sampleRate) * std::size_t(format.channelCount), 0.0f);
    samples.insert(samples.end(), phrase.begin(), phrase.end());
    samples.insert(samples.end(), std::size_t(1.6 * format.sampleRate) * std::size_t(format.channelCount), 0.0f);
    const double seconds = double(samples.size()) / format.channelCount / format.sampleRate;

    MemoryDefaultsSuites suites;
    AppSettings settings(suites);
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("en-US"))});
    PersonalizationStore personalization(suites);
    FakeNetworkPathSource networkSource;
    NetworkMonitor network(networkSource);
    QTemporaryDir recordings;

    NoteDictationServices services;
    services.settings = &settings;
    services.personalization = &personalization;
    services.networkMonitor = &network;
    services.recognizerFactory = defaultSpeechRecognizerFactory();
    services.audioInputFactory = [&samples, format]() -> std::unique_ptr<AudioInput> {
        return std::make_unique<FileAudioInput>(samples, format, FileAudioInput::Pace::RealTime);
    };
    services.recordingDirectory = recordings.path();

    NoteDictationViewModel engine(services);
    SegmentRun run;
    QObject::connect(&engine, &NoteDictationViewModel::committedTextChanged, &engine, [&] {
        if (!engine.committedText().isEmpty())
            run.commits.append(engine.committedText());
    });
    runTask(engine.start());
    EXPECT_EQ(engine.phase(), NoteDictationViewModel::Phase::listening);
    zelm::test::spin(std::chrono::milliseconds(qint64(seconds * 1000) + 1500));
    run.transcript = engine.liveTranscript();
    engine.cancel();
    EXPECT_TRUE(QDir(recordings.path()).isEmpty());
    return run;
}

// The pause is measured on the wall clock between recognition results, so on a machine busy
// with other tests a lagging decoder can stretch a short pause or, catching up in the silence,
// shrink a long one. Both pauses sit far from the 0.9 s threshold (the next result also waits
// for the first word of the second phrase), and a run that gives the expected number of
// segments once in a few tries shows the rule holds.
// A decoder that lags a second behind under load can also commit after the first word alone: a
// run counts only when its first segment holds `firstHolds` as well.
SegmentRun dictateExpecting(const std::vector<float>& phrase, const AudioFormat& format, double gapSeconds,
                            qsizetype expectedCommits, const QString& firstHolds = QString())
{
    SegmentRun run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        run = dictate(phrase, format, gapSeconds);
        if (run.commits.size() == expectedCommits
            && (firstHolds.isEmpty() || run.commits[0].contains(firstHolds, Qt::CaseInsensitive)))
            break;
        std::fprintf(stderr, "pause of %.1f s gave %d segments, trying again: %s\n", gapSeconds,
                     int(run.commits.size()), qPrintable(run.commits.join(QStringLiteral(" | "))));
    }
    return run;
}

} // namespace

TEST(NoteDictationSpeech, PausesLongerThanTheThresholdSplitSegments)
{
    const auto wav = test::synthesizeSpeech(QStringLiteral("this is a test of the speech recognizer"),
                                            QStringLiteral("segment-phrase"));
    if (!wav)
        ZELM_SKIP_MISSING() << "flite is not installed";
    std::vector<float> phrase;
    AudioFormat format;
    ASSERT_TRUE(FileAudioInput::readWav(*wav, &phrase, &format));

    const SegmentRun apart = dictateExpecting(phrase, format, 2.5, 2, QStringLiteral("test of the speech"));
    ASSERT_EQ(apart.commits.size(), 2) << apart.commits.join(QStringLiteral(" | ")).toStdString();
    const QString first = apart.commits[0];
    EXPECT_TRUE(first.contains(QStringLiteral("test of the speech"), Qt::CaseInsensitive)) << first.toStdString();
    EXPECT_TRUE(apart.commits[1].startsWith(first + QLatin1Char(' '))); // joined by one space
    EXPECT_FALSE(apart.commits[1].contains(QStringLiteral("  ")));

    const SegmentRun close = dictateExpecting(phrase, format, 0.1, 1);
    EXPECT_EQ(close.commits.size(), 1) << close.commits.join(QStringLiteral(" | ")).toStdString();
}

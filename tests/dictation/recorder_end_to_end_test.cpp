#include "dictation/dictation_audio_recorder.h"
#include "modules/qt_audio_input/qt_audio_input.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "platform/speech/speech_recognizer.h"

#include "common/missing.h"
#include "common/run_task.h"
#include "platform/speech_samples.h"

#include <gtest/gtest.h>

#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

bool pulseAudioRuns()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

} // namespace

// Speech played into the virtual speaker reaches the virtual microphone, is captured, recorded
// to .m4a and recognised, all at once as in a dictation.
TEST(AudioEndToEnd, CapturesRecordsAndRecognisesSpeechFromTheMicrophone)
{
    if (!pulseAudioRuns() || QMediaDevices::defaultAudioInput().isNull())
        ZELM_SKIP_MISSING() << "no PulseAudio server with an input device";
    if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
        ZELM_SKIP_MISSING() << "paplay is not installed";
    const auto wav = test::synthesizeSpeech(QStringLiteral("hello world this is a test of the speech recognizer"), QStringLiteral("hello"));
    if (!wav)
        ZELM_SKIP_MISSING() << "flite is not installed";
    auto recognizer = SpeechRecognizer::create(QStringLiteral("en-US"));
    if (!recognizer->isAvailable())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    // As the application does before the first dictation: the model is ready when speech begins.
    ASSERT_TRUE(PocketsphinxModel::shared().acquire());

    QTemporaryDir folder;
    QStringList logs;
    DictationAudioRecorder recorder(folder.path(), [&logs](const QString& line) { logs << line; });
    auto request = std::make_shared<SpeechRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    QStringList partials;
    std::optional<QString> final;
    auto task = recognizer->recognitionTask(request, [&](const std::optional<SpeechRecognitionResult>& result,
                                                         const std::optional<SpeechRecognitionError>& error) {
        ASSERT_FALSE(error.has_value()) << error->description.toStdString();
        if (result && result->isFinal)
            final = result->formattedString;
        else if (result)
            partials << result->formattedString;
    });

    QtAudioInput input;
    const AudioFormat format = input.format();
    std::atomic<long> buffers{0};
    input.installTap([&](const AudioBuffer& buffer) {
        request->append(buffer);
        recorder.append(buffer);
        ++buffers;
    });
    const auto error = input.start();
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    recorder.start(format);

    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), *wav});
    ASSERT_TRUE(paplay.waitForFinished(20000));
    ASSERT_EQ(paplay.exitCode(), 0) << paplay.readAllStandardError().toStdString();
    zelm::test::spin(std::chrono::milliseconds(1200));
    input.stop();
    input.removeTap();
    request->endAudio();
    const auto recording = recorder.finish();

    ASSERT_TRUE(waitUntil([&] { return final.has_value(); }, std::chrono::seconds(30)));
    EXPECT_GT(buffers.load(), 0);
    EXPECT_FALSE(partials.isEmpty());
    // Through the sound server the audio reaches the recogniser resampled twice and with whatever
    // silence the load put before it, and one word of flite's voice can come out as another (a
    // CI run under load heard "No world ..."). A broken capture or recording loses them all.
    const QString text = final->toLower();
    int heard = 0;
    for (const char* word : {"hello", "world", "test", "speech", "recogni"})
        heard += text.contains(QLatin1String(word)) ? 1 : 0;
    EXPECT_GE(heard, 4) << final->toStdString();

    ASSERT_TRUE(recording.has_value()) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(recording->voicedSeconds, 0.5);
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), recording->url.toLocalFile()});
    ASSERT_TRUE(ffprobe.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed(),
              QStringLiteral("aac,%1,%2").arg(int(format.sampleRate)).arg(format.channelCount));
}

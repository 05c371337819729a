/*
 * Runs DictationAudioRecorder on generated buffers and checks what it leaves on disk, what it
 * reports and what it logs. The tests follow one cycle: start with a format, append buffers, then
 * finish to get a recording or discard to drop it, often on the same recorder again. The fixture
 * gives each test its own temporary folder and collects the recorder's log lines, so an empty list
 * means no failure was reported. Encoded files are read back with ffprobe, while failures are
 * provoked with an unusable folder, a format that cannot be encoded and a file size limit.
 */
#include "common/missing.h"
#include "dictation/dictation_audio_recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace zelm;

namespace {

// A buffer whose channel c holds value[c] in every frame (interleaved).
AudioBuffer constantBuffer(double rate, int frames, std::vector<float> values)
{
    AudioBuffer buffer(AudioFormat{rate, int(values.size()), true}, frames);
    buffer.setFrameLength(frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < int(values.size()); ++c)
            buffer.setSample(c, f, values[std::size_t(c)]);
    return buffer;
}

// Pass the number of frames already produced as firstFrame: the phase is computed from it, so
// consecutive buffers join into one unbroken tone. Channels differ in pitch, 440 Hz for channel 0
// and 550 Hz for channel 1, at a peak of 0.3.
AudioBuffer sineBuffer(const AudioFormat& format, int frames, long firstFrame)
{
    AudioBuffer buffer(format, frames);
    buffer.setFrameLength(frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < format.channelCount; ++c)
            buffer.setSample(c, f, 0.3f * float(std::sin(2 * M_PI * (440.0 + 110 * c) * double(firstFrame + f) / format.sampleRate)));
    return buffer;
}

struct Probe {
    QString codec;
    QString profile;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
};

// Reads the first stream and the container duration through ffprobe. Returns nullopt when ffprobe
// fails or takes more than 20 seconds; a file without streams still gives a Probe, with empty
// strings and zeros.
std::optional<Probe> probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("stream=codec_name,profile,sample_rate,channels:format=duration"),
                                              QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(20000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().at(0).toObject();
    // ffprobe's JSON writes sample_rate and duration as strings but channels as a number. Calling
    // toInt directly on a string value would give 0, hence the detour through toString.
    return Probe{stream.value(QStringLiteral("codec_name")).toString(), stream.value(QStringLiteral("profile")).toString(),
                 stream.value(QStringLiteral("sample_rate")).toString().toInt(), stream.value(QStringLiteral("channels")).toInt(),
                 root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble()};
}

class RecorderTest : public ::testing::Test {
protected:
    // A subfolder that the fixture does not create, so the recorder has to make it and its
    // permissions can be checked. Until then files() returns an empty list.
    QString folder() const { return m_root.path() + QStringLiteral("/recordings"); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
    // The sink captures the fixture, so a recorder holding it must not outlive the test. Recorders
    // local to a test body meet this.
    DictationAudioRecorder::LogSink logSink()
    {
        return [this](const QString& line) { m_logs << line; };
    }

    QTemporaryDir m_root;
    QStringList m_logs;
};

} // namespace

TEST_F(RecorderTest, WritesAacWithTheInputsRateChannelsAndDuration)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        ZELM_SKIP_MISSING() << "ffprobe is not installed";
    struct Case {
        double rate;
        int channels;
    };
    // One mono and one stereo case at different rates, so a fixed rate or channel count in the
    // encoder would fail one of them. m_logs is not cleared between them: a line logged in the
    // first case also fails the second.
    for (const Case& c : {Case{48000, 1}, Case{44100, 2}}) {
        SCOPED_TRACE(QStringLiteral("%1 Hz, %2 channels").arg(c.rate).arg(c.channels).toStdString());
        DictationAudioRecorder recorder(folder(), logSink());
        const AudioFormat format{c.rate, c.channels, true};
        recorder.start(format);
        long frames = 0;
        // 70 full buffers and a short one, so the last codec frame is short too.
        for (int i = 0; i < 71; ++i) {
            // The total is 70 * 1024 + 333 = 72013 frames, about 1.500 s at 48000 Hz and 1.633 s
            // at 44100 Hz.
            const int n = i == 70 ? 333 : 1024;
            recorder.append(sineBuffer(format, n, frames));
            frames += n;
        }
        const auto recording = recorder.finish();
        ASSERT_TRUE(recording.has_value());
        EXPECT_TRUE(m_logs.isEmpty()) << m_logs.join(QLatin1Char('\n')).toStdString();
        const QString path = recording->url.toLocalFile();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^zelm-dictation-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"))
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits from st_mode, leaving the permissions. The file must
        // be readable and writable by its owner only, and the folder below open to its owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        const auto probed = probe(path);
        ASSERT_TRUE(probed.has_value());
        EXPECT_EQ(probed->codec, QStringLiteral("aac"));
        EXPECT_EQ(probed->profile, QStringLiteral("LC"));
        EXPECT_EQ(probed->sampleRate, int(c.rate));
        EXPECT_EQ(probed->channels, c.channels);
        // AAC LC codes 1024 samples per frame, so padding of the last frame may shift the duration
        // by up to one frame, about 0.021 s at 48000 Hz.
        EXPECT_NEAR(probed->duration, double(frames) / c.rate, 1024 / c.rate);
        QFile::remove(path);
    }
}

TEST(RecorderVoicedTime, CountsAWholeBufferOnlyWhenChannelZeroIsStrictlyAboveTheThreshold)
{
    struct Case {
        const char* name;
        int frames;
        std::vector<float> channels;
        double expected;
    };
    const float threshold = 0.015f;
    // Each channel holds a constant, so its RMS is the constant's magnitude: -0.02 measures 0.02
    // and counts as 1024 / 48000, about 0.0213 s. The result is either the buffer's full length or
    // 0, never a part of it.
    const Case cases[] = {
        {"silence", 1024, {0.001f}, 0},
        {"rms 0.02", 1024, {0.02f}, 1024.0 / 48000},
        // Four frames keep the single-precision RMS exactly at the threshold.
        {"rms exactly 0.015", 4, {threshold}, 0},
        {"just above 0.015", 4, {std::nextafter(threshold, 1.0f)}, 4.0 / 48000},
        {"negative samples count too", 1024, {-0.02f}, 1024.0 / 48000},
        {"loud channel 1 only", 1024, {0.0f, 0.5f}, 0},
        {"loud channel 0 of two", 1024, {0.5f, 0.0f}, 1024.0 / 48000},
        {"no frames", 0, {0.5f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(DictationAudioRecorder::voicedSecondsOf(constantBuffer(48000, c.frames, c.channels)), c.expected);
    }
}

// The voiced total starts again at zero with each start. A recording of pure silence is still
// returned and its file kept, with voicedSeconds at 0, so the caller can decide what to do with
// it.
TEST_F(RecorderTest, AccumulatesVoicedSecondsOfWrittenBuffers)
{
    DictationAudioRecorder recorder(folder(), logSink());
    recorder.start(AudioFormat{48000, 1, true});
    for (int i = 0; i < 3; ++i)
        recorder.append(constantBuffer(48000, 1024, {0.001f}));
    auto silent = recorder.finish();
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->voicedSeconds, 0);
    EXPECT_TRUE(QFile::exists(silent->url.toLocalFile()));

    recorder.start(AudioFormat{48000, 1, true});
    recorder.append(constantBuffer(48000, 1024, {0.02f}));
    // Loud but empty, so it adds nothing: the two buffers around it give 2048 / 48000, about
    // 0.0427 s.
    recorder.append(constantBuffer(48000, 0, {0.5f}));
    recorder.append(constantBuffer(48000, 1024, {0.5f}));
    auto voiced = recorder.finish();
    ASSERT_TRUE(voiced);
    EXPECT_DOUBLE_EQ(voiced->voicedSeconds, 2048.0 / 48000);
    EXPECT_NE(voiced->url, silent->url);
}

// The recorder owns the file from start until finish returns it; from then on the file belongs to
// the caller. Discarding or destroying the recorder deletes only a file it still owns.
TEST_F(RecorderTest, LifecycleKeepsOrDeletesTheFileAsOwnershipSays)
{
    DictationAudioRecorder recorder(folder(), logSink());
    const AudioFormat format{48000, 1, true};
    EXPECT_FALSE(recorder.finish()) << "finish without start";

    recorder.start(format);
    recorder.append(constantBuffer(48000, 1024, {0.1f}));
    const auto kept = recorder.finish();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(recorder.finish()) << "second finish";
    const qint64 size = QFileInfo(kept->url.toLocalFile()).size();
    recorder.append(constantBuffer(48000, 1024, {0.1f}));
    recorder.discard();
    EXPECT_TRUE(QFile::exists(kept->url.toLocalFile())) << "discard after finish deletes nothing";
    EXPECT_EQ(QFileInfo(kept->url.toLocalFile()).size(), size) << "a buffer after finish is dropped";
    EXPECT_EQ(files().size(), 1);

    recorder.start(format);
    recorder.append(constantBuffer(48000, 1024, {0.1f}));
    // The file being recorded exists beside the kept one, so the check after discard shows that
    // the right one of the two was deleted.
    EXPECT_EQ(files().size(), 2);
    recorder.discard();
    EXPECT_EQ(files(), QStringList{QFileInfo(kept->url.toLocalFile()).fileName()}) << "discard while recording deletes";
    EXPECT_FALSE(recorder.finish());

    {
        // The inner scope runs the destructor before the files are counted, with neither finish
        // nor discard called.
        DictationAudioRecorder dying(folder(), logSink());
        dying.start(format);
        dying.append(constantBuffer(48000, 1024, {0.1f}));
    }
    EXPECT_EQ(files().size(), 1) << "a recorder destroyed while recording leaves no file behind";
    EXPECT_TRUE(m_logs.isEmpty());
}

TEST_F(RecorderTest, CreationFailureLogsAndDropsEverything)
{
    // A regular file stands where the recorder needs a parent folder, so creating the folder fails
    // even for a privileged user, whom permission bits would not stop.
    QFile blocker(m_root.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DictationAudioRecorder recorder(blocker.fileName() + QStringLiteral("/zelm"), logSink());
    recorder.start(AudioFormat{48000, 1, true});
    recorder.append(constantBuffer(48000, 1024, {0.5f}));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.finish());
    // One line for the whole attempt: append and finish after the failed start stay silent.
    ASSERT_EQ(m_logs.size(), 1);
    EXPECT_TRUE(m_logs[0].startsWith(QStringLiteral("Zelm audio recorder: cannot create file: "))) << m_logs[0].toStdString();
    EXPECT_GT(m_logs[0].size(), QStringLiteral("Zelm audio recorder: cannot create file: ").size());

    // A format without channels cannot be encoded either.
    m_logs.clear();
    DictationAudioRecorder noChannels(folder(), logSink());
    noChannels.start(AudioFormat{48000, 0, true});
    EXPECT_FALSE(noChannels.finish());
    ASSERT_EQ(m_logs.size(), 1);
    EXPECT_TRUE(m_logs[0].startsWith(QStringLiteral("Zelm audio recorder: cannot create file: ")));
    EXPECT_TRUE(files().isEmpty());
}

// The encoder is set up behind start's back: what is discarded meanwhile leaves no file once the
// discard returns, even one the muxer opened after the discard began, and an encoder that cannot be set up is logged like a file
// that cannot be created.
TEST_F(RecorderTest, AnEncoderStillBeingSetUpIsDiscardedOrFailsCleanly)
{
    DictationAudioRecorder recorder(folder(), logSink());
    // Repeated because the moment at which discard meets the encoder's set-up varies from run to
    // run.
    for (int round = 0; round < 20; ++round) {
        recorder.start(AudioFormat{48000, 1, true});
        recorder.append(constantBuffer(48000, 1024, {0.5f}));
        recorder.discard();
        ASSERT_TRUE(files().isEmpty()) << "round " << round << ": " << files().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(m_logs.isEmpty());

    // AAC has no such rate.
    recorder.start(AudioFormat{12345, 1, true});
    // A rate the encoder refuses does not show at start, which has only begun the set-up. The
    // failure appears by the time finish returns, with the file already removed.
    EXPECT_TRUE(recorder.isRecording());
    recorder.append(constantBuffer(12345, 1024, {0.5f}));
    EXPECT_FALSE(recorder.finish());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(files().isEmpty());
    ASSERT_EQ(m_logs.size(), 1);
    EXPECT_TRUE(m_logs[0].startsWith(QStringLiteral("Zelm audio recorder: cannot create file: "))) << m_logs[0].toStdString();

    // A failed set-up must not stick: the same recorder works again, and the voiced total holds
    // only the new buffer.
    recorder.start(AudioFormat{48000, 1, true});
    recorder.append(constantBuffer(48000, 1024, {0.5f}));
    const auto recording = recorder.finish();
    ASSERT_TRUE(recording);
    EXPECT_DOUBLE_EQ(recording->voicedSeconds, 1024.0 / 48000);
}

TEST_F(RecorderTest, WriteFailureLeavesNoPartialRecordingBehind)
{
    DictationAudioRecorder recorder(folder(), logSink());
    recorder.start(AudioFormat{48000, 1, true});
    ASSERT_TRUE(recorder.isRecording());
    ASSERT_EQ(files().size(), 1);
    recorder.waitForEncoder(); // the cap below must not catch the encoder's own set-up

    // Cap the size a file may grow to, so the muxer's first flush (after about 256 KiB) fails.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the recorder can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The limit covers the whole process, so it is lifted before any assertion that could
    // leave the test early.
    capped.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    AudioFormat format{48000, 1, true};
    long frames = 0;
    // Ends as soon as the recorder gives up. The bound of 4000 buffers is about 85 s of audio,
    // which reaches 256 KiB if the encoder averages roughly 25 kbit/s or more.
    for (int i = 0; i < 4000 && recorder.isRecording(); ++i, frames += 1024)
        recorder.append(sineBuffer(format, 1024, frames));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(recorder.isRecording());
    ASSERT_FALSE(m_logs.isEmpty());
    EXPECT_TRUE(m_logs[0].startsWith(QStringLiteral("Zelm audio recorder: write failed: "))) << m_logs[0].toStdString();
    // Buffers after the failure are dropped without another log line, which the count of one at
    // the end confirms.
    recorder.append(sineBuffer(format, 1024, frames));
    EXPECT_FALSE(recorder.finish());
    EXPECT_TRUE(files().isEmpty()) << "the partial recording is deleted at finish";
    EXPECT_EQ(m_logs.size(), 1);
}

// One thread appends without pause while this one starts, finishes and discards, so buffers also
// arrive between recordings and during each transition.
TEST_F(RecorderTest, SurvivesStartFinishCyclesAgainstAnAppendingThread)
{
    DictationAudioRecorder recorder(folder(), logSink());
    const AudioFormat format{48000, 2, true};
    std::atomic<bool> running{true};
    std::atomic<long> appended{0};
    std::thread audio([&] {
        const AudioBuffer loud = constantBuffer(48000, 1024, {0.5f, 0.5f});
        while (running.load()) {
            recorder.append(loud);
            ++appended;
        }
    });
    int recordings = 0;
    for (int cycle = 0; cycle < 50; ++cycle) {
        recorder.start(format);
        const long before = appended.load();
        // An append already under way when start was called may be dropped, and it accounts for at
        // most the first of the three. The other two begin after start, so each recording holds
        // some loud audio.
        while (appended.load() < before + 3)
            std::this_thread::yield();
        // Cycles 4, 9, up to 49 are discarded, 10 of the 50, which leaves the 40 recordings
        // expected below.
        if (cycle % 5 == 4) {
            recorder.discard();
            continue;
        }
        const auto recording = recorder.finish();
        ASSERT_TRUE(recording);
        EXPECT_GT(recording->voicedSeconds, 0);
        // Turns the voiced time back into a buffer count. A buffer cut by finish would give a
        // fraction; the small tolerance only absorbs floating-point rounding.
        const double buffers = recording->voicedSeconds * 48000 / 1024;
        EXPECT_NEAR(buffers, std::round(buffers), 1e-6) << "whole buffers only";
        QFile::remove(recording->url.toLocalFile());
        ++recordings;
    }
    running = false;
    // The thread uses the recorder and the counters by reference, so it must end before they go
    // out of scope.
    audio.join();
    EXPECT_EQ(recordings, 40);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(m_logs.isEmpty()) << m_logs.join(QLatin1Char('\n')).toStdString();
}

// The folder is looked up from the environment on each call, so changing the variable between
// calls is enough to reach the fallback in the user's cache folder.
TEST(RecorderDirectory, PrefersTheRuntimeFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(DictationAudioRecorder::defaultDirectory(), runtime.path() + QStringLiteral("/zelm"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DictationAudioRecorder::defaultDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/zelm"));
    qputenv("XDG_RUNTIME_DIR", saved);
}

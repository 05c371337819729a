// The whole road of one dictation on a real (virtual) desktop: a held right Super key, speech into
// the microphone, the remote service, and the polished text pasted into the focused window.
#include "modules/pocketsphinx/pocketsphinx_model.h"

#include "common/missing.h"
#include "common/fake_service.h"
#include "common/run_task.h"
#include "platform/speech_samples.h"
#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Helper;
using test::RecordedRequest;
using test::ScriptedAnswer;
using test::waitUntil;

// An X keycode, not a keysym; the key helper receives it as text, such as "press:134".
constexpr int kRightSuper = 134;
// Serves as the spoken phrase, the service's scripted transcription and the text expected in the
// polish request. As the answer is scripted, the result does not depend on how well the speech is
// recognised.
const QString kTranscript = QStringLiteral("hello world this is zelm");
// Differs from the transcript in capitals and punctuation, so pasting the unpolished words would
// fail the test.
const QString kPolished = QStringLiteral("Hello world, this is Zelm.");

// Why the road cannot run here, or nothing when it can.
std::optional<QString> missingService()
{
    // True for an unset variable as well as an empty one.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X server ($DISPLAY); run under scripts/with-test-services.sh");
    if (auto missing = test::missingSpeechIntoMicrophone())
        return missing;
    // Names are relative to this test's helper folder, hence the step up to the platform tests'
    // folder for two helpers built there.
    for (const QString& helper : {QStringLiteral("zelm-dictation-road"), QStringLiteral("../platform/zelm-x11-target"),
                                  test::kXTestKeysFromSiblingFolder}) {
        if (!QFile::exists(test::helperPath(helper)))
            return helper + QStringLiteral(" is not built");
    }
    return std::nullopt;
}

// A folder that does not exist gives an empty list too, just like one without recordings.
QStringList recordingsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("zelm-dictation-*")}, QDir::Files);
}

// The bytes of the multipart part named "file", or nothing when the body has none.
std::optional<QByteArray> filePart(const RecordedRequest& request)
{
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary must
    // be the last parameter and unquoted. A header ending in "boundary=abc" gives "--abc".
    const QByteArray boundary = QByteArray("--" + type.mid(at + 9));
    const qsizetype disposition = request.body.indexOf("name=\"file\"");
    if (disposition < 0)
        return std::nullopt;
    const qsizetype start = request.body.indexOf("\r\n\r\n", disposition);
    // The line break before the boundary belongs to the delimiter, not to the file, so it is part
    // of the search and stays out of the result.
    const qsizetype end = request.body.indexOf(QByteArray("\r\n" + boundary), start);
    if (start < 0 || end < 0)
        return std::nullopt;
    // Drops the 4 bytes of the blank line: with start 100 and end 1104 the content begins at 104
    // and is 1000 bytes long.
    return request.body.mid(start + 4, end - start - 4);
}

QList<RecordedRequest> requestsTo(const FakeService& service, const QByteArray& path)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : service.requests()) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// The key helper is built with the platform tests.
TEST(DictationRoad, HeldKeyAndSpeechPasteThePolishedTextOnceIntoTheFocusedWindow)
{
    if (const auto missing = missingService())
        ZELM_SKIP_MISSING() << missing->toStdString();
    const auto speech = test::synthesizeSpeech(kTranscript, QStringLiteral("road"));
    if (!speech)
        ZELM_SKIP_MISSING() << "flite is not installed";

    FakeService service;
    ASSERT_TRUE(service.start());
    // Answers are queued in the order the requests are expected: transcription first, then
    // polishing.
    service.enqueue(ScriptedAnswer::text(kTranscript));
    service.enqueue(ScriptedAnswer::text(kPolished));

    // The target window is up before the dictation program starts, so there is a window to receive
    // the paste.
    Helper target(QStringLiteral("../platform/zelm-x11-target"));
    ASSERT_FALSE(target.waitForLine(QStringLiteral("ready"), 20s).isEmpty()) << target.errors().toStdString();
    Helper road(QStringLiteral("zelm-dictation-road"),
                {QStringLiteral("--service-url"), service.baseUrl().toString(), QStringLiteral("--token"),
                 QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                 QDir(FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem"))});
    ASSERT_FALSE(road.waitForLine(QStringLiteral("ready"), 30s).isEmpty())
        << road.lines().join(u'|').toStdString() << road.errors().toStdString();

    // Created before the key is pressed: a failed assertion leaves the test early, and the key
    // would otherwise stay held down on the X server.
    const test::KeysReleasedAtExit releaser({kRightSuper}, test::kXTestKeysFromSiblingFolder);
    ASSERT_TRUE(test::typeKeys({QStringLiteral("press:%1").arg(kRightSuper)}, test::kXTestKeysFromSiblingFolder));
    // Speak only once the microphone delivers, as a user waits for the panel.
    ASSERT_FALSE(road.waitForLine(QStringLiteral("first-buffer"), 30s).isEmpty())
        << road.lines().join(u'|').toStdString() << road.errors().toStdString();
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), *speech});
    // Waits for playback to end, so the key is held through the whole phrase.
    ASSERT_TRUE(waitUntil([&] { return paplay.state() == QProcess::NotRunning; }, 30s));
    ASSERT_EQ(paplay.exitCode(), 0) << paplay.readAllStandardError().toStdString();
    const QString recordings = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/zelm");
    // Shows that a file really exists during recording, which gives the empty folder check at the
    // end its meaning.
    EXPECT_EQ(recordingsIn(recordings).size(), 1) << "recording while the key is held";
    ASSERT_TRUE(test::typeKeys({QStringLiteral("release:%1").arg(kRightSuper)}, test::kXTestKeysFromSiblingFolder));

    EXPECT_EQ(target.waitForLine(QStringLiteral("text "), 60s), QStringLiteral("text ") + kPolished)
        << road.lines().join(u'|').toStdString();
    // The panel slides out 0.6 s after the delivery; any second paste would have come by then.
    ASSERT_FALSE(road.waitForLine(QStringLiteral("phase idle"), 30s).isEmpty()) << road.lines().join(u'|').toStdString();
    // Counted only after the idle phase; counting right after the first paste could miss a second
    // one.
    EXPECT_EQ(target.linesStartingWith(QStringLiteral("text ")).size(), 1) << "pasted exactly once";
    EXPECT_EQ(road.linesStartingWith(QStringLiteral("paste ")).size(), 1);
    EXPECT_TRUE(road.linesStartingWith(QStringLiteral("error")).isEmpty()) << road.lines().join(u'|').toStdString();

    const QList<RecordedRequest> transcriptions = requestsTo(service, "/transcribe");
    // Must be fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(transcriptions.size(), 1);
    const auto audio = filePart(transcriptions.first());
    ASSERT_TRUE(audio.has_value());
    EXPECT_GT(audio->size(), 1000);
    // An MP4 file opens with a box whose first 4 bytes are its size and the next 4 its type, so
    // the type is read at offset 4.
    EXPECT_EQ(audio->mid(4, 4), QByteArray("ftyp")) << "an MP4 container";

    const QList<RecordedRequest> polishings = requestsTo(service, "/polish");
    ASSERT_EQ(polishings.size(), 1);
    const QJsonObject polish = QJsonDocument::fromJson(polishings.first().body).object();
    EXPECT_EQ(polish.value(QLatin1String("text")).toString(), kTranscript);
    EXPECT_EQ(polish.value(QLatin1String("language")).toString(), QStringLiteral("en-US"));
    // Counts requests to all paths, so a retry or a call to some other path would show up here.
    EXPECT_EQ(service.requestCount(), 2);

    // The recording must be gone once the dictation has ended.
    EXPECT_TRUE(recordingsIn(recordings).isEmpty()) << recordingsIn(recordings).join(u' ').toStdString();
}

} // namespace
} // namespace zelm

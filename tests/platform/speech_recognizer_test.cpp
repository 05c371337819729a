/*
 * Tests the speech recognisers that share one interface: PocketSphinx on the device, a remote-only
 * one that yields no text, and a scripted fake. A request takes audio buffers, a task reports
 * partial results and then one final result or error, and recordInto collects these calls in an
 * Outcome for the test to wait on. The calls come through the main thread's event loop, so a test
 * sees nothing until waitUntil or spin runs it. Tests with real speech skip when the model or
 * flite is not installed; they share one pool of decoders, so they compare load counts before and
 * after.
 */
#include "platform/speech/fake_speech_recognizer.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "modules/pocketsphinx/pocketsphinx_speech_recognizer.h"
#include "platform/speech/remote_only_speech_recognizer.h"
#include "platform/speech/speech_recognizer.h"

#include "common/missing.h"
#include "common/run_task.h"
#include "platform/speech_samples.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <thread>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

// What a task has told its handler, in order of arrival within each kind. A task ends with either
// a final result or an error, so at most one of the two should be filled.
struct Outcome {
    QStringList partials;
    std::optional<QString> final;
    std::vector<SpeechRecognitionError> errors;
    // Calls that came after a final result or an error; anything above zero means that the task
    // did not stop at its end.
    int callsAfterEnd = 0;
    bool offMainThread = false;
};

// The handler keeps the bare pointer, so the Outcome must outlive the task; the tests declare it
// first for that reason.
SpeechRecognitionTask::Handler recordInto(Outcome* outcome)
{
    return [outcome](const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error) {
        if (QThread::currentThread() != qApp->thread())
            outcome->offMainThread = true;
        // Checked before this call is recorded, so the result or error that ends the task is not
        // itself counted as late.
        if (outcome->final || !outcome->errors.empty())
            ++outcome->callsAfterEnd;
        if (result && result->isFinal)
            outcome->final = result->formattedString;
        else if (result)
            outcome->partials << result->formattedString;
        // Not an else branch: a call that carried both a result and an error would have both
        // recorded.
        if (error)
            outcome->errors.push_back(*error);
    };
}

// Appends every sample to the request in 1024-frame buffers, as fast as possible.
void feed(SpeechRecognitionRequest& request, const std::vector<float>& samples, const AudioFormat& format, double silence = 0.5)
{
    FileAudioInput input(samples, format);
    // In seconds, and added after the samples, so the request receives more frames than samples
    // holds.
    input.setTrailingSilence(silence);
    // The tap holds request by reference, which is sound because the input is stopped before feed
    // returns.
    input.installTap([&request](const AudioBuffer& buffer) { request.append(buffer); });
    // start returns an error or nothing, so an empty value is success. A failed ASSERT leaves only
    // feed, and the calling test goes on.
    ASSERT_FALSE(input.start().has_value());
    ASSERT_TRUE(input.waitUntilFinished(20000));
    input.stop();
}

// A bound on a hang, not a timing check: on a loaded machine (a sanitizer build beside other
// builds) loading the model and decoding a sentence has taken over a minute.
constexpr std::chrono::seconds kAnswerTimeout{180};

bool modelInstalled()
{
    return PocketsphinxModel::shared().isInstalled();
}

} // namespace

TEST(SpeechRecognizer, RoutesEachLocaleToItsBackend)
{
    struct Case {
        const char* locale;
        bool available;
        bool onDevice;
    };
    // Hyphen and underscore are both accepted. The English rows run on the device and the other
    // known languages do not. An unknown, empty or misspelt locale still gives a recogniser, but
    // one that is not available.
    const Case cases[] = {
        {"en-US", true, true}, {"en_GB", true, true}, {"en-PH", true, true}, {"pl-PL", true, false},
        {"de-DE", true, false}, {"pt_BR", true, false}, {"xx-XX", false, false}, {"", false, false},
        {"english", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        auto recognizer = SpeechRecognizer::create(QString::fromLatin1(c.locale));
        ASSERT_TRUE(recognizer);
        EXPECT_EQ(recognizer->locale(), QString::fromLatin1(c.locale));
        // Only the on-device rows depend on the model: without it en-US is unavailable, while
        // pl-PL stays available.
        EXPECT_EQ(recognizer->isAvailable(), c.available && (!c.onDevice || modelInstalled()));
        EXPECT_EQ(recognizer->supportsOnDeviceRecognition(), c.onDevice);
    }
    const QStringList locales = SpeechRecognizer::supportedLocales();
    EXPECT_TRUE(locales.contains(QStringLiteral("en-US")));
    EXPECT_TRUE(locales.contains(QStringLiteral("pl-PL")));
    EXPECT_FALSE(locales.contains(QStringLiteral("xx-XX")));
    // A set drops duplicates, so equal sizes mean that no locale is listed twice.
    EXPECT_EQ(QSet<QString>(locales.begin(), locales.end()).size(), locales.size());
}

TEST(SpeechRecognizer, UnavailableLocaleTaskFailsAtOnce)
{
    auto recognizer = SpeechRecognizer::create(QStringLiteral("xx-XX"));
    Outcome outcome;
    // No audio is appended and endAudio is not called; the error has to come without either.
    auto task = recognizer->recognitionTask(std::make_shared<SpeechRecognitionRequest>(), recordInto(&outcome));
    ASSERT_TRUE(waitUntil([&] { return !outcome.errors.empty(); }));
    EXPECT_FALSE(outcome.errors[0].isCancellation());
    EXPECT_FALSE(outcome.final);
}

TEST(SpeechRecognizer, RemoteOnlyYieldsNoTextAndNoError)
{
    RemoteOnlySpeechRecognizer recognizer(QStringLiteral("pl-PL"));
    auto request = std::make_shared<SpeechRecognitionRequest>();
    Outcome outcome;
    auto task = recognizer.recognitionTask(request, recordInto(&outcome));
    const AudioFormat format{48000, 1, true};
    feed(*request, std::vector<float>(48000, 0.3f), format);
    request->endAudio();
    // 48000 samples and half a second of silence make 72000 frames. Divided by 1024 that is 70.3,
    // so it takes 71 buffers.
    EXPECT_EQ(request->appendedBufferCount(), 71);
    // Silence cannot be waited for, so the event loop runs for 300 ms in which a result or an
    // error would have shown up.
    zelm::test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(outcome.partials.isEmpty());
    EXPECT_FALSE(outcome.final);
    EXPECT_TRUE(outcome.errors.empty());
}

TEST(SpeechRecognizer, FormatsTheHypothesis)
{
    // The first letter is raised, and so is an i that stands alone or before an apostrophe. The i
    // in "is" and "nice" must stay as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"hello world", "Hello world"}, {"i think i'm here", "I think I'm here"}, {"", ""}, {"ice is nice", "Ice is nice"},
    };
    for (const auto& [raw, formatted] : cases)
        EXPECT_EQ(PocketsphinxSpeechRecognizer::formatHypothesis(raw), QString::fromLatin1(formatted)) << raw;
    // PocketSphinx gives a null hypothesis when it has recognised nothing, so null counts as empty
    // text.
    EXPECT_EQ(PocketsphinxSpeechRecognizer::formatHypothesis(nullptr), QString());
}

TEST(PocketsphinxSpeechRecognizer, RecognisesRealSpeechWithPartialAndFinalResults)
{
    if (!modelInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    const auto wav = test::synthesizeSpeech(QStringLiteral("hello world this is a test of the speech recognizer"), QStringLiteral("hello"));
    if (!wav)
        ZELM_SKIP_MISSING() << "flite is not installed";
    // Tests run in any order; an earlier one may have had a decoder loaded already.
    const int loadsBefore = PocketsphinxModel::shared().loadCount();
    std::vector<float> mono;
    AudioFormat wavFormat;
    ASSERT_TRUE(FileAudioInput::readWav(*wav, &mono, &wavFormat));
    // The samples are used below as a single channel, so a file with more would be misread.
    ASSERT_EQ(wavFormat.channelCount, 1);

    struct Case {
        const char* name;
        AudioFormat format;
    };
    // The model's own rate, and a microphone's rate and channels that must be resampled.
    for (const Case& c : {Case{"16 kHz mono", wavFormat}, Case{"48 kHz stereo", AudioFormat{48000, 2, true}}}) {
        SCOPED_TRACE(c.name);
        // The first case feeds the samples as read. The second converts them, so the recogniser
        // has to bring them back to its own rate and one channel.
        const std::vector<float> samples = c.format == wavFormat ? mono : test::convertSamples(mono, wavFormat.sampleRate, c.format.sampleRate, 2);
        // Made anew for each format, so the second case must get its decoder from the pool and not
        // from a recogniser that still holds it.
        auto recognizer = std::make_unique<PocketsphinxSpeechRecognizer>(QStringLiteral("en-US"));
        ASSERT_TRUE(recognizer->isAvailable());
        auto request = std::make_shared<SpeechRecognitionRequest>();
        request->setShouldReportPartialResults(true);
        request->setRequiresOnDeviceRecognition(true);
        Outcome outcome;
        auto task = recognizer->recognitionTask(request, recordInto(&outcome));
        feed(*request, samples, c.format);
        // Waited for before endAudio, which proves that partial results come while the request is
        // still open. All of them are searched, since a later one may have lost the word again.
        ASSERT_TRUE(waitUntil([&] { return outcome.partials.join(QLatin1Char(' ')).contains(QLatin1String("world"), Qt::CaseInsensitive); },
                              kAnswerTimeout))
            << outcome.partials.join(QLatin1String(" | ")).toStdString();
        request->endAudio();
        // An error ends the wait too, so a failed recognition is reported at once and not after
        // 180 seconds.
        ASSERT_TRUE(waitUntil([&] { return outcome.final.has_value() || !outcome.errors.empty(); }, kAnswerTimeout));
        ASSERT_TRUE(outcome.final.has_value());
        EXPECT_TRUE(outcome.errors.empty());
        const QString text = outcome.final->toLower();
        // Only some of the spoken words are required, as the decoder may mishear the others.
        for (const char* word : {"hello", "world", "test", "speech"})
            EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " in " << outcome.final->toStdString();
        EXPECT_TRUE(outcome.final->startsWith(QLatin1Char('H')));
        for (qsizetype i = 1; i < outcome.partials.size(); ++i)
            EXPECT_NE(outcome.partials[i], outcome.partials[i - 1]) << "a partial result only when the text changes";
        EXPECT_FALSE(outcome.offMainThread);
        // Gives a stray call time to arrive before the late ones are counted.
        zelm::test::spin(std::chrono::milliseconds(100));
        EXPECT_EQ(outcome.callsAfterEnd, 0);
        task.reset();
        recognizer.reset();
        // The decoder goes back to the pool from the decoding thread; on a busy machine that can
        // take longer than the next recogniser waits before it loads a second one.
        EXPECT_TRUE(waitUntil([] { return PocketsphinxModel::shared().idleCount() > 0; }, kAnswerTimeout));
    }
    // No load if an earlier test left a decoder idle, one if this test had to load it. A second
    // would mean that the other format did not reuse the first.
    EXPECT_LE(PocketsphinxModel::shared().loadCount() - loadsBefore, 1) << "the model is loaded once and reused";
}

TEST(PocketsphinxModel, LoadsASecondDecoderOnlyWhileTheFirstIsInUse)
{
    using namespace std::chrono_literals;
    // Only compared, to tell the first load from the second. Nothing may dereference these
    // addresses, and the release function given below does nothing.
    static ps_decoder_s* const decoders[] = {reinterpret_cast<ps_decoder_s*>(0x10), reinterpret_cast<ps_decoder_s*>(0x20)};
    // A load slower than the wait for a decoder being given back, as on a cold disk. Kept for the
    // process's life like the shared model: the preload thread may still be unwinding when the
    // test ends.
    static auto* const kept = new std::vector<std::unique_ptr<PocketsphinxModel>>;
    // Every scenario gets a model of its own, so its counts start at zero. A load takes 300 ms and
    // gives decoders[0] first, then decoders[1]; the last argument is the 50 ms a caller waits for
    // a busy decoder.
    const auto makeModel = [] {
        // Shared, because the loader runs after this lambda has returned, and atomic, because
        // loads can happen on different threads.
        auto next = std::make_shared<std::atomic<int>>(0);
        return kept->emplace_back(new PocketsphinxModel([next] {
            std::this_thread::sleep_for(300ms);
            return decoders[(*next)++ % 2];
        }, [](ps_decoder_s*) {}, 50ms)).get();
    };
    // Acquires on a thread of its own, so a test can act while the model loads. The handle
    // returned gives the decoder back when it is reset.
    const auto acquireOn = [](PocketsphinxModel* model) { return std::async(std::launch::async, [model] { return model->acquire(); }); };

    {
        SCOPED_TRACE("a recogniser arriving while the preload runs");
        auto* model = makeModel();
        model->preload();
        // Long enough for the preload to begin and far shorter than its 300 ms, so acquire arrives
        // in the middle of the load.
        std::this_thread::sleep_for(20ms);
        auto held = acquireOn(model).get();
        EXPECT_EQ(held.get(), decoders[0]);
        // The caller waited for the load under way although that takes longer than 50 ms; that
        // limit applies to a decoder in use, not to one being loaded.
        EXPECT_EQ(model->loadCount(), 1);

        // Only a recogniser that finds the one decoder busy past the wait loads a second.
        auto second = acquireOn(model).get();
        EXPECT_EQ(second.get(), decoders[1]);
        EXPECT_EQ(model->loadCount(), 2);
        held.reset();
        // Two decoders are loaded; the first was just given back and the second is still held.
        EXPECT_EQ(model->idleCount(), 1);
    }
    {
        SCOPED_TRACE("a preload starting while a recogniser loads");
        auto* model = makeModel();
        auto loading = acquireOn(model);
        std::this_thread::sleep_for(20ms);
        // The other way round: the load already running is the recogniser's, and the preload must
        // not start its own.
        model->preload();
        auto held = loading.get();
        // Longer than a 300 ms load, so a second one begun by mistake would have raised the count.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(model->loadCount(), 1);
    }
    {
        SCOPED_TRACE("a preload that ends after the model was released");
        auto* model = makeModel();
        model->preload();
        std::this_thread::sleep_for(20ms);
        // The load has some 280 ms to go, so there is no idle decoder to free yet; the release
        // must still apply to the one about to arrive.
        model->releaseIdle();
        // The load runs to its end and is counted. Only residentCount then tells that its decoder
        // was let go.
        ASSERT_TRUE(waitUntil([&] { return model->loadCount() == 1; }, 10s));
        EXPECT_TRUE(waitUntil([&] { return model->residentCount() == 0; }, 10s))
            << "nobody asked for that decoder: it is not kept";
    }
}

TEST(PocketsphinxSpeechRecognizer, CancelReportsOnlyTheCancellationError)
{
    if (!modelInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    const auto wav = test::synthesizeSpeech(QStringLiteral("hello world this is a test of the speech recognizer"), QStringLiteral("hello"));
    if (!wav)
        ZELM_SKIP_MISSING() << "flite is not installed";
    std::vector<float> mono;
    AudioFormat format;
    ASSERT_TRUE(FileAudioInput::readWav(*wav, &mono, &format));
    PocketsphinxSpeechRecognizer recognizer(QStringLiteral("en-GB"));
    auto request = std::make_shared<SpeechRecognitionRequest>();
    Outcome outcome;
    auto task = recognizer.recognitionTask(request, recordInto(&outcome));
    feed(*request, mono, format);
    // All the audio has been appended but not ended, so the task is cancelled while still open.
    task->cancel();
    request->endAudio();
    // Neither the late endAudio nor a second cancel may add anything: one error is expected in
    // all.
    task->cancel();
    ASSERT_TRUE(waitUntil([&] { return !outcome.errors.empty(); }, std::chrono::seconds(10)));
    // Time for a second error or a final result to show itself, should one follow.
    zelm::test::spin(std::chrono::milliseconds(500));
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].domain, QStringLiteral("kAFAssistantErrorDomain"));
    EXPECT_EQ(outcome.errors[0].code, 216);
    EXPECT_FALSE(outcome.final);
    EXPECT_EQ(outcome.callsAfterEnd, 0);

    // The recogniser's next task decodes on the same decoder.
    auto next = std::make_shared<SpeechRecognitionRequest>();
    next->setShouldReportPartialResults(false);
    Outcome second;
    auto nextTask = recognizer.recognitionTask(next, recordInto(&second));
    feed(*next, mono, format);
    next->endAudio();
    ASSERT_TRUE(waitUntil([&] { return second.final.has_value(); }, kAnswerTimeout));
    EXPECT_TRUE(second.partials.isEmpty()) << "partial results were off";
    EXPECT_TRUE(second.final->contains(QLatin1String("world")));
}

TEST(PocketsphinxSpeechRecognizer, FreesItsDecoderWhenIdleAndLoadsItAgainForTheNextTask)
{
    if (!modelInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    const auto wav = test::synthesizeSpeech(QStringLiteral("hello world"), QStringLiteral("idle"));
    if (!wav)
        ZELM_SKIP_MISSING() << "flite is not installed";
    std::vector<float> mono;
    AudioFormat format;
    ASSERT_TRUE(FileAudioInput::readWav(*wav, &mono, &format));
    PocketsphinxModel& model = PocketsphinxModel::shared();
    PocketsphinxSpeechRecognizer recognizer(QStringLiteral("en-US"));
    // Short, so that the decoder is freed between the two recognitions of this test.
    recognizer.setReleaseAfterIdle(std::chrono::milliseconds(300));
    // The task is local to each call and gone when it returns, so nothing keeps the recogniser
    // busy and its idle time can begin.
    auto recognise = [&] {
        auto request = std::make_shared<SpeechRecognitionRequest>();
        Outcome outcome;
        auto task = recognizer.recognitionTask(request, recordInto(&outcome));
        feed(*request, mono, format);
        request->endAudio();
        EXPECT_TRUE(waitUntil([&] { return outcome.final.has_value() || !outcome.errors.empty(); }, kAnswerTimeout));
        // After an error this is an empty string, so the search for a word in it fails.
        return outcome.final.value_or(QString()).toLower();
    };

    EXPECT_TRUE(recognise().contains(QLatin1String("world")));
    // Counts the decoders still loaded, so zero means that the decoder was freed and not merely
    // returned to the pool, as idleCount would show.
    EXPECT_TRUE(waitUntil([&] { return model.residentCount() == 0; }, kAnswerTimeout))
        << "the decoder is still loaded once the recogniser has been idle";
    const int loadsBefore = model.loadCount();
    EXPECT_TRUE(recognise().contains(QLatin1String("world"))) << "the next task loads the model again";
    EXPECT_EQ(model.loadCount() - loadsBefore, 1);
}

TEST(PocketsphinxSpeechRecognizer, MakesPronunciationsForContextualWordsWhereItCan)
{
    if (!modelInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    // Must be held to the end of the test, since pronunciation works on the bare pointer taken
    // from it.
    auto decoder = PocketsphinxModel::shared().acquire();
    ASSERT_TRUE(decoder);
    EXPECT_EQ(PocketsphinxSpeechRecognizer::pronunciation(decoder.get(), QStringLiteral("hello")), QStringLiteral("HH AH L OW"));
    EXPECT_EQ(PocketsphinxSpeechRecognizer::pronunciation(decoder.get(), QStringLiteral("Hello")), QStringLiteral("HH AH L OW"));
    // The phones of "pocket" followed by those of "sphinx": a joined word gets a pronunciation
    // too.
    EXPECT_EQ(PocketsphinxSpeechRecognizer::pronunciation(decoder.get(), QStringLiteral("PocketSphinx")),
              QStringLiteral("P AA K AH T S F IH NG K S"));
    // An empty answer means that none could be made, here for a run of consonants and below for
    // letters outside English.
    EXPECT_TRUE(PocketsphinxSpeechRecognizer::pronunciation(decoder.get(), QStringLiteral("Xqzvkj")).isEmpty());
    EXPECT_TRUE(PocketsphinxSpeechRecognizer::pronunciation(decoder.get(), QStringLiteral("Żółw")).isEmpty());
}

// An owner that lets go of its task hears nothing more from it: whatever it handed the handler
// may be gone by then.
TEST(SpeechRecognitionTask, AHandlerIsNeverCalledAfterItsOwnerLetGoOfTheTask)
{
    auto recognizer = SpeechRecognizer::create(QStringLiteral("xx-XX"));
    // An unavailable recogniser answers every task with an error, without model or audio, so the
    // dropped task is sure to have a call to suppress.
    ASSERT_FALSE(recognizer->isAvailable());
    int calls = 0;
    const auto count = [&calls](const auto&, const auto&) { ++calls; };
    auto dropped = recognizer->recognitionTask(std::make_shared<SpeechRecognitionRequest>(), count);
    // Its error is on its way to the main thread.
    dropped.reset();
    auto kept = recognizer->recognitionTask(std::make_shared<SpeechRecognitionRequest>(), count);
    // The second task was made after the first was dropped, so once it has answered the first
    // one's error would be due as well; the 50 ms below allow for a late one.
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    zelm::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1) << "only the task still held answers";
}

TEST(FakeSpeechRecognizer, PlaysItsScriptOnTheMainThreadAndStopsAfterTheFinalResult)
{
    FakeSpeechRecognizer recognizer;
    // Each step is tied to a number of appended buffers. Four are appended below, so the last step
    // comes due after the final result and must be left out.
    recognizer.setScript({
        {1, SpeechRecognitionResult{QStringLiteral("Hello"), false}, std::nullopt},
        {2, SpeechRecognitionResult{QStringLiteral("Hello world"), false}, std::nullopt},
        {3, SpeechRecognitionResult{QStringLiteral("Hello world"), true}, std::nullopt},
        {4, SpeechRecognitionResult{QStringLiteral("ignored"), false}, std::nullopt},
    });
    auto request = std::make_shared<SpeechRecognitionRequest>();
    Outcome outcome;
    auto task = recognizer.recognitionTask(request, recordInto(&outcome));
    // The buffers come from another thread, so a recogniser that called its handler straight from
    // append would set offMainThread.
    std::thread audio([&] {
        AudioBuffer buffer(AudioFormat{48000, 1, true}, 1024);
        for (int i = 0; i < 4; ++i)
            request->append(buffer);
    });
    // join does not run the event loop, so all four buffers are in before the first result is
    // delivered.
    audio.join();
    ASSERT_TRUE(waitUntil([&] { return outcome.final.has_value(); }));
    zelm::test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(outcome.partials, (QStringList{QStringLiteral("Hello"), QStringLiteral("Hello world")}));
    EXPECT_EQ(*outcome.final, QStringLiteral("Hello world"));
    EXPECT_EQ(outcome.callsAfterEnd, 0);
    EXPECT_FALSE(outcome.offMainThread);
    EXPECT_EQ(recognizer.lastTask(), task);
}

TEST(FakeSpeechRecognizer, ManualErrorsCancellationAndContext)
{
    FakeSpeechRecognizer recognizer;
    Outcome outcome;
    auto request = std::make_shared<SpeechRecognitionRequest>();
    // The recogniser returns the base type; the cast gives access to the send functions of the
    // fake.
    auto task = std::static_pointer_cast<FakeSpeechRecognitionTask>(recognizer.recognitionTask(request, recordInto(&outcome)));
    task->sendPartial(QStringLiteral("one"));
    task->sendError(QStringLiteral("kLSRErrorDomain"), 301, QStringLiteral("boom"));
    // The error has ended the task, so this text must not appear among the partials, which hold
    // only "one".
    task->sendPartial(QStringLiteral("after the error"));
    ASSERT_TRUE(waitUntil([&] { return !outcome.errors.empty(); }));
    task->cancel();
    zelm::test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(outcome.partials, QStringList{QStringLiteral("one")});
    ASSERT_EQ(outcome.errors.size(), 1u) << "nothing follows an error, not even the cancellation";
    EXPECT_EQ(outcome.errors[0].code, 301);

    // A partial sent before cancel but not yet delivered is dropped; the cancellation comes once.
    Outcome cancelled;
    auto second = std::static_pointer_cast<FakeSpeechRecognitionTask>(recognizer.recognitionTask(request, recordInto(&cancelled)));
    second->sendPartial(QStringLiteral("late"));
    second->cancel();
    second->cancel();
    zelm::test::spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(cancelled.partials.isEmpty());
    ASSERT_EQ(cancelled.errors.size(), 1u);
    EXPECT_TRUE(cancelled.errors[0].isCancellation());

    // A handler whose context died is never called.
    Outcome orphan;
    auto context = std::make_unique<QObject>();
    // The handler is tied to the context as well as to the task. The task stays alive here, so
    // only the context's end can silence it.
    auto third = std::static_pointer_cast<FakeSpeechRecognitionTask>(recognizer.recognitionTask(request, recordInto(&orphan), context.get()));
    third->sendFinal(QStringLiteral("gone"));
    context.reset();
    zelm::test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(orphan.final);
    // The recogniser lists every task it has made, the failed and the cancelled one included.
    EXPECT_EQ(recognizer.tasks().size(), 3u);
}

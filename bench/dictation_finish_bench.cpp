/*
 * Measures the engine work that ends a dictation by driving a real NoteDictationViewModel whose
 * microphone, recognizer, clock, network state and permissions are fakes, with a loopback service
 * in place of the remote one. The stores are filled and the engine is built once; each pass then
 * queues answers, starts a recording, feeds audio and a partial transcript, and times only
 * `finish`. The answers must be queued and the transcript must have arrived before `finish` is
 * called. A failed step skips the benchmark with an error instead of reporting a time.
 */
#include "common/fake_service.h"
#include "common/run_task.h"

#include "dictation/note_dictation_view_model.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/network/fake_network_path_source.h"
#include "platform/network/network_path_source.h"
#include "platform/permissions/fake_permission_provider.h"
#include "platform/permissions/permission_provider.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "settings/personalization_store.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace zelm;
using zelm::test::FakeService;
using zelm::test::ScriptedAnswer;

// Contains "zelm" and "my address", the only dictionary word and snippet trigger below that occur
// in it; the numbered entries just add to what must be searched.
const QString kTranscript = QStringLiteral(
    "hi anna thanks for the notes from yesterday i went through the budget and the plan for the launch "
    "and i think we can move the review to thursday if zelm team agrees send me my address details and the "
    "slides when you have them best regards");

// The engine's own work at the end of a dictation: everything `finish` does except waiting for
// the service, which answers at once. "after_answer" is the part from the moment the polished
// text was handed to the socket to the returned text (reading the answer, the personal dictionary
// and snippets, deleting the recording); "finish" is the whole call, the two requests included.
void BM_DictationFinish(benchmark::State& state)
{
    // Declared before the engine along with everything else it is given by pointer or reference,
    // so the engine is destroyed first.
    MemoryDefaultsSuites suites;
    AppSettings settings(suites);
    PersonalizationStore personalization(suites);
    // A full dictionary and a handful of snippets, as an active user has them.
    for (int i = 0; i < 95; ++i)
        personalization.upsertDictionaryEntry({QUuid::createUuid(), QStringLiteral("Word%1").arg(i), std::nullopt});
    for (int i = 0; i < 5; ++i)
        personalization.upsertDictionaryEntry(
            {QUuid::createUuid(), QStringLiteral("teh%1").arg(i), QStringLiteral("the%1").arg(i)});
    personalization.upsertDictionaryEntry({QUuid::createUuid(), QStringLiteral("Zelm"), std::nullopt});
    for (int i = 0; i < 20; ++i)
        personalization.upsertSnippet({QUuid::createUuid(), QStringLiteral("snippet %1").arg(i), QStringLiteral("text %1").arg(i)});
    personalization.upsertSnippet({QUuid::createUuid(), QStringLiteral("my address"), QStringLiteral("1 Main St")});
    FakeNetworkPathSource networkSource;
    NetworkMonitor network(networkSource);
    FakePermissionProvider permissions;
    FakeClock clock;
    QTemporaryDir recordings;
    FakeService service;
    if (!service.start() || !recordings.isValid()) {
        state.SkipWithError("the loopback service could not start");
        return;
    }

    // Non-owning views of the fakes: the factories below hand ownership to their caller and
    // overwrite these pointers each time they make a new one.
    FakeAudioInput* input = nullptr;
    FakeSpeechRecognizer* recognizer = nullptr;
    NoteDictationServices services;
    services.settings = &settings;
    services.personalization = &personalization;
    services.networkMonitor = &network;
    services.permissions = &permissions;
    services.clock = &clock;
    services.audioInputFactory = [&input]() -> std::unique_ptr<AudioInput> {
        auto made = std::make_unique<FakeAudioInput>();
        input = made.get();
        return made;
    };
    services.recognizerFactory = [&recognizer](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
        auto made = std::make_unique<FakeSpeechRecognizer>(locale);
        recognizer = made.get();
        return made;
    };
    services.cleanup = std::make_shared<DictationCleanupService>(ServiceEndpoint{
        service.baseUrl(), QString(64, QLatin1Char('a')), ServiceEndpoint::trusting(FakeService::caCertificates())});
    services.recordWords = [](qint64) {};
    services.recordingDirectory = recordings.path();
    NoteDictationViewModel engine(services);

    const double seconds = double(state.range(0));
    double afterAnswer = 0, whole = 0;
    QString text;
    for (auto _ : state) {
        // One answer for each of the two requests; the second differs by a final full stop.
        service.enqueue(ScriptedAnswer::text(kTranscript));
        service.enqueue(ScriptedAnswer::text(kTranscript + QStringLiteral(".")));
        test::runTask(engine.start());
        if (!input || !recognizer || engine.phase() != NoteDictationViewModel::Phase::listening) {
            state.SkipWithError("the engine did not start");
            return;
        }
        // The cast drops any partial tap: at 16000 Hz with 1024 frames a tap, for example, 3 s
        // would be 46.875 and so feed 46.
        input->feed(0.2f, int(seconds * input->format().sampleRate / AudioInput::kTapFrames));
        recognizer->lastTask()->sendPartial(kTranscript);
        // Without this wait `finish` could begin before the engine has taken in the partial
        // result.
        if (!test::waitUntil([&] { return !engine.rawTranscript().isEmpty(); })) {
            state.SkipWithError("the partial result did not arrive");
            return;
        }

        const auto started = std::chrono::steady_clock::now();
        text = test::runTask(engine.finish({}, HostAppContext::email));
        const auto ended = std::chrono::steady_clock::now();
        // Counts from the last answer written, so both round trips up to that point are left out.
        const double part = std::chrono::duration<double>(ended - service.lastAnswerWrittenAt()).count();
        state.SetIterationTime(part);
        afterAnswer += part;
        whole += std::chrono::duration<double>(ended - started).count();
    }
    // Finding the snippet's expansion shows the text really went through replacement; only the
    // last pass's text is looked at.
    if (!text.contains(QStringLiteral("1 Main St")) || engine.errorMessage()) {
        state.SkipWithError("the dictation did not finish as expected");
        return;
    }
    // The sums are in seconds, so 0.05 s over 20 passes gives 0.05 * 1000 / 20 = 2.5 ms.
    const double n = double(state.iterations());
    state.counters["after_answer_ms"] = afterAnswer * 1000 / n;
    state.counters["finish_ms"] = whole * 1000 / n;
    state.counters["requests"] = double(service.requestCount()) / n;
}
// Seconds of audio recorded before the key is released.
BENCHMARK(BM_DictationFinish)->Arg(3)->Arg(20)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

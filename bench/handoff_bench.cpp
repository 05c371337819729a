#include "dictation/dictation_session.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/defaults/sqlite_defaults.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "settings/app_settings.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace zelm;

namespace {

// A recording hand-off on the group suite in a real file: what one 0.2 s beat costs the main
// thread (heartbeat write, command read, pause check).
struct RecordingHandoff {
    QTemporaryDir dir;
    SqliteDefaultsSuites suites{dir.path() + QStringLiteral("/zelm/defaults")};
    MemoryDefaultsSuites settingsSuites;
    AppSettings settings{settingsSuites};
    std::unique_ptr<DictationSession> session;

    RecordingHandoff()
    {
        DictationSessionServices s;
        s.group = suites.group();
        s.settings = &settings;
        s.audioInputFactory = [] { return std::make_unique<FakeAudioInput>(); };
        s.recognizerFactory = [](const QString& locale) { return std::make_unique<FakeSpeechRecognizer>(locale); };
        s.log = [](const QString&) {};
        s.recordingDirectory = dir.path();
        session = std::make_unique<DictationSession>(std::move(s));
        session->start();
    }
    QString groupPath() const
    {
        return SqliteDefaultsSuites::suitePath(dir.path() + QStringLiteral("/zelm/defaults"),
                                               QLatin1String(DefaultsSuites::kGroupSuiteName));
    }
};

void BM_HandoffTick(benchmark::State& state)
{
    RecordingHandoff handoff;
    for (auto _ : state)
        handoff.session->tick();
}
BENCHMARK(BM_HandoffTick)->Unit(benchmark::kMicrosecond);

// The keyboard's process holds the write lock: the beat skips its heartbeat instead of waiting
// out the busy timeout, so it stays far below a frame (16 ms).
void BM_HandoffTickWhileAnotherProcessWrites(benchmark::State& state)
{
    RecordingHandoff handoff;
    sqlite3* other = nullptr;
    sqlite3_open(QFile::encodeName(handoff.groupPath()).constData(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto _ : state)
        handoff.session->tick();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_HandoffTickWhileAnotherProcessWrites)->Unit(benchmark::kMicrosecond);

} // namespace

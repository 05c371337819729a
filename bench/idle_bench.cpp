// Idle cost and screen switches of Zelm's window beside a plain Qt Widgets window of the same
// size and layout (bench/idle/idle_window.cpp), each in a child process measured from /proc, the
// two alternated in one run. Needs an X server with a window manager
// (scripts/with-test-services.sh). ZELM_IDLE_SECONDS shortens the 10 s measured per window.
//
// Idle: CPU % of a core and wake-ups (context switches of every thread) per second, medians of
// 2-second windows; "active" is the window shown and active, "minimised", "covered" (another
// application's window over it) and "inactive" (another application's window active beside it).
// Switches: milliseconds from a sidebar click to the page painted, first and later visits, and
// the main thread's CPU time in them ("_cpu"), which load inflates far less.
#include "bench_support.h"
#include "settings/note_store.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {

// Each benchmark runs helper processes through Child, which gives them their own folders, starts
// them and stops them when it goes out of scope. For idle cost the parent waits for the ready
// line, brings the window into the wanted state, then takes usageOf snapshots around a sleep. For
// screen switches the helper times itself and the parent parses its output once it has exited.
// Medians of both end up as benchmark counters. The notes database is built once per run and
// copied for each child that wants notes, so no child changes what the next one starts from.
const QString kHelper = QStringLiteral(ZELM_BENCH_BINARY_DIR "/bench/zelm_idle_window");

int measuredSeconds()
{
    // Gives 0 when the variable is unset or not a number, so those cases and negative values fall
    // back to 10.
    const int seconds = qEnvironmentVariableIntValue("ZELM_IDLE_SECONDS");
    return seconds > 0 ? seconds : 10;
}

// 10,000 notes and 1,000 more trashed long ago (purged at the first visit), made once.
const QString& notesTemplate()
{
    // Static, and declared before path, so the folder exists when the lambda fills it and stays
    // until the process ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("notes.sqlite"));
        auto store = zelm::NoteStore::openLocal(file);
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 11000; ++i) {
            zelm::Note note = zelm::Note::create(base.addSecs(i * 60));
            // The length cycles through one to four copies of the sentence: note 0 has one, note 3
            // has four, note 4 has one again.
            note.content = QStringLiteral("Note %1: remember to call about the invoice, then buy milk and bread. ").arg(i).repeated(1 + i % 4);
            note.isPinned = i % 500 == 0;
            // Multiples of 11 below 11,000 are 1,000 notes, which leaves the 10,000 that are not
            // trashed.
            if (i % 11 == 0)
                note.deletedAt = note.updatedAt;
            store->insert(note);
        }
        return file;
    }();
    return path;
}

// A child with XDG folders of its own, holding a fresh copy of the notes.
struct Child {
    // Declared before process, so it is destroyed after it: the folder is removed only once the
    // child has been stopped.
    QTemporaryDir root;
    QProcess process;
    // Stays 0 until waitReady() has read the ready line.
    qint64 windowId = 0;

    // True means only that the process is running, not that its window exists; callers go on to
    // wait for the ready line or for the exit.
    bool start(const QStringList& arguments, bool withNotes = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            // The XDG rules want the runtime folder open to its owner alone; the other three
            // simply get the same mode.
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(name), dir);
        }
        if (withNotes) {
            // Taken from the child's environment, not this process's, so the copy lands in the
            // child's own data folder.
            const QString data = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/zelm");
            QDir().mkpath(data);
            QFile::copy(notesTemplate(), data + QStringLiteral("/notes.sqlite"));
        }
        // Forces X11 whatever the session prefers, since xdotool needs an X window id.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(kHelper, arguments);
        return process.waitForStarted(10000);
    }

    // Waits for the "ready <window>" line.
    bool waitReady()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            // Lines already buffered are used up before waiting, because waitForReadyRead()
            // reports only new data and would sit out its timeout on a line that has already
            // arrived.
            if (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("ready ")) {
                    windowId = line.mid(6).toLongLong();
                    return true;
                }
                continue;
            }
            // A quiet second is not a failure while the child still runs; only its exit ends the
            // wait before the 60 seconds are up.
            if (!process.waitForReadyRead(1000) && process.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    // Asks the child to quit and kills it if it is still there after 5 seconds. A child that has
    // already exited, as after a screen switch run, needs nothing.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
};

// Nanoseconds on a CPU and context switches, summed over the process's threads.
struct Usage {
    // Both are running totals since each thread began, so only the difference between two
    // snapshots means anything.
    double cpuNs = 0;
    double switches = 0;
};

Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // The first field of schedstat is the time spent on a CPU in nanoseconds. A thread that
        // ended after the folder was listed fails to open and adds nothing.
        if (schedstat.open(QIODevice::ReadOnly))
            usage.cpuNs += schedstat.readAll().split(' ').value(0).toDouble();
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    }
    return usage;
}

// The percentage is of one core, so several busy threads can take it above 100.
struct Idle {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

// Medians of 2-second windows over the measured seconds.
Idle measureIdle(qint64 pid)
{
    std::vector<double> cpu;
    std::vector<double> wakeups;
    // 10 seconds give five windows and 5 seconds give two; 1 second would give none, so it is
    // raised to one full window.
    const int windows = std::max(1, measuredSeconds() / 2);
    for (int i = 0; i < windows; ++i) {
        QElapsedTimer timer;
        const Usage before = usageOf(pid);
        timer.start();
        QThread::msleep(2000);
        const Usage after = usageOf(pid);
        // The real elapsed time is the divisor, since the sleep can overrun. 40 ms of CPU in 2.0 s
        // comes to 2 %, and 30 switches to 15 a second.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu.push_back((after.cpuNs - before.cpuNs) / 1e9 / seconds * 100);
        wakeups.push_back((after.switches - before.switches) / seconds);
    }
    return {median(cpu), median(wakeups)};
}

bool xdotool(const QStringList& arguments)
{
    // execute() blocks until the tool ends and returns a negative value if it cannot start or
    // crashes, so a missing xdotool also counts as failure.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// One window in one state; nothing when it could not be brought there.
std::optional<Idle> idleOf(const QString& kind, const QString& page, const QString& state)
{
    Child child;
    if (!child.start({kind, page}) || !child.waitReady())
        return std::nullopt;
    // Held to the end of the function so the second window stays up during the measurement; it
    // remains null for "active" and "minimised".
    std::unique_ptr<Child> other;
    if (state == QLatin1String("minimised")) {
        if (!xdotool({QStringLiteral("windowminimize"), QString::number(child.windowId)}))
            return std::nullopt;
    } else if (state == QLatin1String("covered") || state == QLatin1String("inactive")) {
        other = std::make_unique<Child>();
        const QString where = state == QLatin1String("covered") ? QStringLiteral("over") : QStringLiteral("aside");
        if (!other->start({QStringLiteral("cover"), where}, false) || !other->waitReady())
            return std::nullopt;
    }
    // Lets the work of starting up and changing state die down before the first snapshot.
    QThread::msleep(1000);
    // Only the first child's pid is measured, so the covering window's own cost stays out.
    return measureIdle(child.process.processId());
}

void BM_IdleWindow(benchmark::State& state, const QString& page, const QString& windowState)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-test-services.sh");
        return;
    }
    // Builds the database before the loop, so that its cost does not fall into the timed
    // iteration.
    notesTemplate();
    std::vector<double> zelmCpu, zelmWakeups, plainCpu, plainWakeups;
    for (auto _ : state) {
        const auto zelm = idleOf(QStringLiteral("zelm"), page, windowState);
        const auto plain = idleOf(QStringLiteral("plain"), page, windowState);
        if (!zelm || !plain) {
            state.SkipWithError("a window could not be shown in that state");
            return;
        }
        zelmCpu.push_back(zelm->cpuPercent);
        zelmWakeups.push_back(zelm->wakeupsPerSecond);
        plainCpu.push_back(plain->cpuPercent);
        plainWakeups.push_back(plain->wakeupsPerSecond);
    }
    state.counters["zelm_cpu_pct"] = median(zelmCpu);
    state.counters["plain_cpu_pct"] = median(plainCpu);
    state.counters["zelm_wakeups_s"] = median(zelmWakeups);
    state.counters["plain_wakeups_s"] = median(plainWakeups);
}

void BM_ScreenSwitch(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-test-services.sh");
        return;
    }
    notesTemplate();
    std::map<std::string, std::vector<double>> times; // "zelm_notes_first" -> ms
    std::map<std::string, std::vector<double>> cpuTimes; // the main thread's CPU time of each
    for (auto _ : state) {
        for (const QString& kind : {QStringLiteral("zelm"), QStringLiteral("plain")}) {
            Child child;
            // Here the child exits by itself, so its whole output can be read at once afterwards;
            // two minutes without an exit count as failure.
            if (!child.start({kind, QStringLiteral("switch"), QStringLiteral("5")}) || !child.process.waitForFinished(120000)) {
                state.SkipWithError("the window did not switch its screens");
                return;
            }
            // "<tab> first|later <ms> <cpu ms>"
            for (const QByteArray& line : child.process.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                // Passes over anything that is not a result, including the empty piece after the
                // last newline.
                if (fields.size() != 4)
                    continue;
                // "notes first 12.5 8.1" from Zelm's window adds 12.5 to times and 8.1 to cpuTimes
                // under "zelm_notes_first".
                const std::string name = kind.toStdString() + "_" + fields[0].toStdString() + "_" + fields[1].toStdString();
                times[name].push_back(fields[2].toDouble());
                cpuTimes[name].push_back(fields[3].toDouble());
            }
        }
    }
    // The same pass serves both maps; the suffix keeps their counters apart, as in
    // "zelm_notes_first_ms" and "zelm_notes_first_cpu_ms".
    for (const auto& [series, suffix] : {std::pair{&times, std::string()}, std::pair{&cpuTimes, std::string("_cpu")}}) {
        for (const auto& [name, values] : *series) {
            state.counters[name + suffix + "_ms"] = median(values);
            if (name.rfind("zelm_", 0) != 0)
                continue;
            // Dropping the five characters of "zelm_" leaves "notes_first", whose partner is
            // "plain_notes_first".
            const auto plain = series->find("plain_" + name.substr(5));
            // No ratio is given without a partner or with a zero median, which would divide by
            // zero. 12 ms against 8 ms gives 1.5, so above 1 Zelm is slower.
            if (plain != series->end() && median(plain->second) > 0)
                state.counters[name.substr(5) + suffix + "_ratio"] = median(values) / median(plain->second);
        }
    }
}
BENCHMARK(BM_ScreenSwitch)->Iterations(3)->Unit(benchmark::kMillisecond);

// The initialiser runs before main(), so these cases are registered by the time main() runs the
// benchmarks; the value itself is not read.
[[maybe_unused]] const bool kRegistered = [] {
    const QStringList pages = {QStringLiteral("home"), QStringLiteral("notes"), QStringLiteral("dictionary"),
                               QStringLiteral("snippets"), QStringLiteral("settings")};
    // One iteration is enough, as each already takes medians over several windows; at the default
    // length it measures about 20 seconds, 10 for each of the two programs.
    for (const QString& page : pages)
        benchmark::RegisterBenchmark(QString(QStringLiteral("BM_IdleWindow/") + page + QStringLiteral("/active")).toStdString().c_str(), BM_IdleWindow, page,
                                     QStringLiteral("active"))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    for (int step = 0; step < 10; ++step) {
        const QString page = QStringLiteral("onboarding:%1").arg(step);
        benchmark::RegisterBenchmark(QString(QStringLiteral("BM_IdleWindow/") + page + QStringLiteral("/active")).toStdString().c_str(), BM_IdleWindow, page,
                                     QStringLiteral("active"))
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    // The other states are measured for two pages only, adding six cases to the fifteen active
    // ones.
    for (const QString& page : {QStringLiteral("home"), QStringLiteral("onboarding:0")})
        for (const QString& state : {QStringLiteral("minimised"), QStringLiteral("covered"), QStringLiteral("inactive")})
            benchmark::RegisterBenchmark(QString(QStringLiteral("BM_IdleWindow/") + page + QStringLiteral("/") + state).toStdString().c_str(), BM_IdleWindow,
                                         page, state)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace

// Latency of push-to-talk on a real (virtual) desktop: the zelm-dictation-road helper holds the
// production controller and engine, a loopback stand-in plays the remote service, and a target
// window receives the paste. Every time is CLOCK_MONOTONIC, from the key event as Zelm's key hub
// received it to the text in the target; process start-up never counts, and the benchmark waits
// in its event loop, never spinning a processor the road needs.
// Needs scripts/with-test-services.sh (X server, PulseAudio with the "zelm_speaker" sink) and the
// helpers of the desktop and platform tests.
#include "bench_support.h"
#include "common/fake_service.h"
#include "modules/qt_audio_input/qt_audio_input.h"
#include "road_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zelm::bench;

constexpr int kRightSuper = 134;

bool pressKey(const char* verb)
{
    return runProcess(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                      {QStringLiteral("%1:%2").arg(QLatin1String(verb)).arg(kRightSuper)});
}

// A TCP relay that holds every chunk for `oneWay` in each direction: the service, seen through
// it, is a round trip of twice that away.
class DelayingProxy : public QObject {
public:
    DelayingProxy(quint16 targetPort, std::chrono::milliseconds oneWay)
        : m_targetPort(targetPort)
        , m_oneWay(oneWay)
    {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &DelayingProxy::accept);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto* upstream = new QTcpSocket(this);
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            relay(client, upstream);
            relay(upstream, client);
        }
    }
    void relay(QTcpSocket* from, QTcpSocket* to)
    {
        QPointer<QTcpSocket> target(to);
        connect(from, &QTcpSocket::readyRead, this, [this, from, target] {
            const QByteArray data = from->readAll();
            QTimer::singleShot(m_oneWay, Qt::PreciseTimer, this, [target, data] {
                if (target)
                    target->write(data);
            });
        });
        connect(from, &QTcpSocket::disconnected, this, [this, from, target] {
            QTimer::singleShot(m_oneWay, Qt::PreciseTimer, this, [from, target] {
                if (target)
                    target->disconnectFromHost();
                from->deleteLater();
            });
        });
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    std::chrono::milliseconds m_oneWay;
};

struct ServiceSetup {
    bool keepAlive = true;
    std::chrono::milliseconds oneWayDelay{0};
};

// The target window, the push-to-talk helper against a loopback service and speech to play.
class Road {
public:
    // Longer than one dictation of these benchmarks, as a real service's idle time-out is; at 2 s
    // the service closed the connection during each hold, and every dictation opened a new one.
    static constexpr auto kIdleClose = 10s;

    explicit Road(ServiceSetup setup)
    {
        m_whyNot = start(setup);
        if (m_whyNot.isEmpty()) {
            // Model load and the first connection happen once per process, before the first
            // dictation a user makes counts: keep them out of the figures.
            m_whyNot = dictate();
        }
    }

    const QString& whyNot() const { return m_whyNot; }
    LineProcess& target() { return m_target; }
    LineProcess& helper() { return m_road; }
    zelm::test::FakeService& service() { return m_service; }

    // One dictation of the speech; the target's text line and the helper's lines land in the logs.
    QString dictate()
    {
        const qsizetype roadMark = m_road.mark();
        const qsizetype targetMark = m_target.mark();
        if (!pressKey("press"))
            return QStringLiteral("cannot press the key");
        if (!m_road.waitFor(QStringLiteral("first-buffer"), roadMark)) {
            pressKey("release");
            return QStringLiteral("no microphone buffer");
        }
        const bool played = runProcess(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), m_speech});
        if (!pressKey("release"))
            return QStringLiteral("cannot release the key");
        if (!played)
            return QStringLiteral("paplay failed");
        if (!m_target.waitFor(QStringLiteral("text "), targetMark, 60s))
            return QStringLiteral("no text reached the target window");
        if (!m_road.waitFor(QStringLiteral("rss "), roadMark))
            return QStringLiteral("push-to-talk did not return to idle");
        if (const auto error = m_road.waitFor(QStringLiteral("error"), roadMark, 0ms))
            return error->text;
        return {};
    }

private:
    QString start(ServiceSetup setup)
    {
        if (QString missing = missingRoadPrerequisites(m_home, m_speech); !missing.isEmpty())
            return missing;

        m_service.setFallback(zelm::test::ScriptedAnswer::text(QStringLiteral("Hello world, this is Zelm.")));
        if (setup.keepAlive)
            m_service.setKeepAlive(kIdleClose);
        if (!m_service.start())
            return QStringLiteral("the loopback service did not start");
        QUrl serviceUrl = m_service.baseUrl();
        if (setup.oneWayDelay.count() > 0) {
            m_proxy = std::make_unique<DelayingProxy>(quint16(serviceUrl.port()), setup.oneWayDelay);
            if (!m_proxy->listen())
                return QStringLiteral("the delaying proxy did not start");
            serviceUrl.setPort(m_proxy->port());
        }

        const QProcessEnvironment environment = isolatedEnvironment(m_home);
        m_target.start(builtPath(QStringLiteral("tests/platform/zelm-x11-target")), {QStringLiteral("--stamp-text")},
                       environment);
        if (!m_target.waitFor(QStringLiteral("ready"), 0))
            return QStringLiteral("the target window did not come up");
        m_road.start(builtPath(QStringLiteral("tests/desktop/zelm-dictation-road")),
                     {QStringLiteral("--service-url"), serviceUrl.toString(), QStringLiteral("--token"),
                      QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                      QDir(zelm::test::FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem")),
                      QStringLiteral("--no-during-reads")},
                     environment);
        if (const auto ready = m_road.waitFor(QStringLiteral("ready"), 0); !ready)
            return QStringLiteral("zelm-dictation-road did not start");
        if (const auto error = m_road.waitFor(QStringLiteral("error"), 0, 0ms))
            return error->text;
        return {};
    }

    QTemporaryDir m_home;
    QString m_speech;
    zelm::test::FakeService m_service;
    std::unique_ptr<DelayingProxy> m_proxy;
    LineProcess m_target;
    LineProcess m_road;
    QString m_whyNot;
};

// Release → text in the target, split into its steps: the release handled (push-to-talk in its
// polishing phase), the recording closed, the transcription request made, its round trip (from
// the network stack taking the request to its complete answer), the polishing request made, its
// round trip, the paste keystroke asked for (the text's way from the answer to the keystroke),
// and the paste (until the text is in the target, as the target itself timed it). Zelm's own part
// is the total without the two round trips.
void runReleaseToText(benchmark::State& state, ServiceSetup setup, std::chrono::milliseconds pauseBefore)
{
    Road road(setup);
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    std::map<std::string, std::vector<double>> steps;
    std::vector<double> totals;
    std::vector<double> own;
    for (auto _ : state) {
        if (pauseBefore.count() > 0)
            pauseFor(pauseBefore);
        const qsizetype roadMark = road.helper().mark();
        const qsizetype targetMark = road.target().mark();
        const qsizetype requestMark = road.service().requestCount();
        if (const QString error = road.dictate(); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        LineProcess& helper = road.helper();
        const auto release = helper.waitFor(QStringLiteral("release"), roadMark, 0ms);
        const auto polishing = helper.waitFor(QStringLiteral("phase polishing"), roadMark, 0ms);
        const auto recorded = helper.waitFor(QStringLiteral("recorded"), roadMark, 0ms);
        auto transcribeSent = helper.waitFor(QStringLiteral("request /transcribe"), roadMark, 0ms);
        auto transcribed = helper.waitFor(QStringLiteral("reply /transcribe"), roadMark, 0ms);
        auto polishSent = helper.waitFor(QStringLiteral("request /polish"), roadMark, 0ms);
        auto polished = helper.waitFor(QStringLiteral("reply /polish"), roadMark, 0ms);
        const auto text = road.target().waitFor(QStringLiteral("text-at "), targetMark, 0ms);
        const auto pasteAsked = helper.waitFor(QStringLiteral("paste "), roadMark, 0ms);
        if (!release || !polishing || !recorded || !text || !pasteAsked || road.service().requestCount() != requestMark + 2) {
            state.SkipWithError("a step left no line, or the service did not see both requests");
            return;
        }
        const auto at = [](const LineProcess::Line& line) { return double(LineProcess::nsOf(line)); };
        const auto ms = [](double fromNs, double toNs) { return (toNs - fromNs) / 1e6; };
        // A helper that does not tell its requests: the service's view of them stands in (which
        // leaves the transfers in Zelm's part).
        const auto& requests = road.service().requests();
        const auto served = [](std::chrono::steady_clock::time_point time) {
            return LineProcess::Line{QStringLiteral("x %1").arg(nsOf(time)), 0};
        };
        if (!transcribeSent || !transcribed || !polishSent || !polished) {
            transcribeSent = served(requests[requestMark].receivedAt);
            transcribed = served(requests[requestMark].answeredAt);
            polishSent = served(requests[requestMark + 1].receivedAt);
            polished = served(requests[requestMark + 1].answeredAt);
        }
        const double textNs = at(*text);
        const double total = ms(at(*release), textNs);
        state.SetIterationTime(total / 1e3);
        totals.push_back(total);
        steps["1_release_ms"].push_back(ms(at(*release), at(*polishing)));
        steps["2_recorder_finish_ms"].push_back(ms(at(*polishing), at(*recorded)));
        steps["3_transcribe_made_ms"].push_back(ms(at(*recorded), at(*transcribeSent)));
        steps["4_transcribe_request_ms"].push_back(ms(at(*transcribeSent), at(*transcribed)));
        steps["5_polish_made_ms"].push_back(ms(at(*transcribed), at(*polishSent)));
        steps["6_polish_request_ms"].push_back(ms(at(*polishSent), at(*polished)));
        steps["7_paste_asked_ms"].push_back(ms(at(*polished), at(*pasteAsked)));
        steps["8_paste_ms"].push_back(ms(at(*pasteAsked), textNs));
        own.push_back(total - steps["4_transcribe_request_ms"].back() - steps["6_polish_request_ms"].back());
    }
    const double medianTotal = median(totals);
    state.counters["median_ms"] = medianTotal;
    state.counters["zelm_own_median_ms"] = median(own);
    for (const auto& [name, values] : steps) {
        const double m = median(values);
        state.counters[name] = m;
        state.counters[name.substr(0, name.size() - 3) + "_share_pct"] = medianTotal > 0 ? 100.0 * m / medianTotal : 0;
    }
    state.counters["connections"] = road.service().connectionCount();
}

// The service answers at once and keeps its connections, as a real one does.
void BM_ReleaseToText_KeepAlive(benchmark::State& state)
{
    runReleaseToText(state, {true, 0ms}, 300ms);
}
BENCHMARK(BM_ReleaseToText_KeepAlive)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// A service that closes every connection after its answer.
void BM_ReleaseToText_Closing(benchmark::State& state)
{
    runReleaseToText(state, {false, 0ms}, 300ms);
}
BENCHMARK(BM_ReleaseToText_Closing)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// The service 100 ms away, after a pause long enough for it to have closed the idle connection.
void BM_ReleaseToText_100msAwayAfterAPause(benchmark::State& state)
{
    runReleaseToText(state, {true, 50ms}, Road::kIdleClose + 500ms);
}
BENCHMARK(BM_ReleaseToText_100msAwayAfterAPause)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// A linear sweep from 400 Hz to 3 kHz: any stretch of it matches one place of it only.
constexpr int kChirpRate = 48000;
constexpr double kChirpSeconds = 1.0;
// The chirp starts this long before the key goes down, so the recording begins inside it.
constexpr auto kChirpLead = 250ms;

std::vector<float> makeChirp()
{
    const auto count = std::size_t(kChirpRate * kChirpSeconds);
    std::vector<float> samples(count);
    constexpr double from = 400;
    constexpr double sweep = (3000 - from) / kChirpSeconds;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / kChirpRate;
        samples[i] = float(0.5 * std::sin(2 * M_PI * (from * t + sweep * t * t / 2)));
    }
    return samples;
}

// Plays into the test PulseAudio's speaker, whose monitor is the virtual microphone: silence all
// along, so the stream's latency is always that of a running stream, and a chirp on request,
// noting when its first sample is heard.
class ChirpPlayer {
public:
    static constexpr pa_usec_t kQueueUs = 300000;

    explicit ChirpPlayer(std::vector<float> chirp)
        : m_chirp(std::move(chirp))
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kChirpRate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        // Deep enough that a feeder starved by the dictation it measures never lets it run dry:
        // a gap would stretch the chirp.
        attributes.tlength = std::uint32_t(pa_usec_to_bytes(kQueueUs, &spec));
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(-1);
        int error = 0;
        m_stream = pa_simple_new(nullptr, "zelm-benchmarks", PA_STREAM_PLAYBACK, "zelm_speaker", "chirp", &spec,
                                 nullptr, &attributes, &error);
        if (m_stream)
            m_feeder = std::thread([this] { feed(); });
    }
    ~ChirpPlayer()
    {
        m_stop = true;
        if (m_feeder.joinable())
            m_feeder.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }
    bool isOpen() const { return m_stream != nullptr; }

    void play()
    {
        m_heardAtNs = 0;
        m_play = true;
    }
    // CLOCK_MONOTONIC ns at which the chirp's first sample reaches the microphone; 0 before that is known.
    qint64 heardAtNs() const { return m_heardAtNs; }

private:
    void feed()
    {
        const std::vector<float> silence(kChirpRate / 200); // 5 ms
        int error = 0;
        while (!m_stop) {
            if (m_play.exchange(false)) {
                // What is queued now plays first; the chirp's first sample comes right after it.
                const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
                m_heardAtNs = monotonicNs() + qint64(latency) * 1000;
                pa_simple_write(m_stream, m_chirp.data(), m_chirp.size() * sizeof(float), &error);
            } else if (pa_simple_write(m_stream, silence.data(), silence.size() * sizeof(float), &error) < 0) {
                return;
            }
        }
    }

    std::vector<float> m_chirp;
    pa_simple* m_stream = nullptr;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_play{false};
    std::atomic<qint64> m_heardAtNs{0};
};

// The audio of the /transcribe upload, decoded to mono float at the chirp's rate.
std::optional<std::vector<float>> uploadedAudio(const zelm::test::RecordedRequest& upload, const QString& folder)
{
    const QByteArray contentType = upload.header("content-type");
    const qsizetype boundaryAt = contentType.indexOf("boundary=");
    if (boundaryAt < 0)
        return std::nullopt;
    const QByteArray boundary = "\r\n--" + contentType.mid(boundaryAt + 9);
    const qsizetype part = upload.body.indexOf("filename=\"audio.m4a\"");
    const qsizetype begin = part < 0 ? -1 : upload.body.indexOf("\r\n\r\n", part);
    const qsizetype end = begin < 0 ? -1 : upload.body.indexOf(boundary, begin);
    if (end < 0)
        return std::nullopt;
    const QString m4a = folder + QStringLiteral("/upload.m4a");
    const QString raw = folder + QStringLiteral("/upload.f32");
    QFile file(m4a);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(upload.body.mid(begin + 4, end - begin - 4)) < 0)
        return std::nullopt;
    file.close();
    // ffmpeg drops the encoder's priming samples as the edit list says, as every player does.
    if (!runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                               QStringLiteral("-i"), m4a, QStringLiteral("-f"), QStringLiteral("f32le"),
                                               QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                               QString::number(kChirpRate), raw}))
        return std::nullopt;
    QFile decoded(raw);
    if (!decoded.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = decoded.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// How far into the chirp the recording begins, in samples (negative: that long before the chirp
// began), by normalised cross-correlation of the recording's first 200 ms with the chirp.
std::optional<long> recordingStartInChirp(const std::vector<float>& recording, const std::vector<float>& chirp,
                                          double* bestScore = nullptr)
{
    const long window = kChirpRate / 5;
    if (long(recording.size()) < window)
        return std::nullopt;
    double recordingEnergy = 0;
    for (long n = 0; n < window; ++n)
        recordingEnergy += double(recording[std::size_t(n)]) * recording[std::size_t(n)];
    double best = 0;
    long bestLag = 0;
    for (long lag = -kChirpRate / 2; lag + window <= long(chirp.size()); ++lag) {
        double dot = 0;
        double chirpEnergy = 0;
        for (long n = std::max(0L, -lag); n < window; ++n) {
            const double c = chirp[std::size_t(n + lag)];
            dot += c * recording[std::size_t(n)];
            chirpEnergy += c * c;
        }
        const double score = chirpEnergy > 0 && recordingEnergy > 0 ? dot / std::sqrt(chirpEnergy * recordingEnergy) : 0;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    if (bestScore)
        *bestScore = best;
    // Below that, the recording holds something else than the chirp (AAC keeps a sweep at 0.9 and more).
    if (best < 0.6)
        return std::nullopt;
    return bestLag;
}

// A chirp plays from a quarter second before the press to well after it; the uploaded recording
// says how much of what followed the press it lost (negative: it begins before the press), and
// the helper when the first microphone buffer came. "Cold": after a pause longer than the
// microphone stays open after a dictation; "warm": soon after the last dictation.
void runPressToSpeech(benchmark::State& state, std::chrono::milliseconds pauseBefore)
{
    Road road({true, 0ms});
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    QTemporaryDir scratch;
    const std::vector<float> chirp = makeChirp();
    ChirpPlayer player(chirp);
    if (!player.isOpen() || !scratch.isValid()) {
        state.SkipWithError("cannot play into the zelm_speaker sink");
        return;
    }
    std::vector<double> firstBuffer;
    std::vector<double> firstFullBuffer;
    std::vector<double> missing;
    for (auto _ : state) {
        pauseFor(pauseBefore);
        const qsizetype mark = road.helper().mark();
        const qsizetype targetMark = road.target().mark();
        const qsizetype requestMark = road.service().requestCount();
        player.play();
        while (player.heardAtNs() == 0)
            pauseFor(1ms);
        pauseFor(std::chrono::milliseconds((player.heardAtNs() - monotonicNs()) / 1000000) + kChirpLead);
        if (!pressKey("press")) {
            state.SkipWithError("cannot press the key");
            return;
        }
        const auto press = road.helper().waitFor(QStringLiteral("press"), mark);
        const auto buffer = road.helper().waitFor(QStringLiteral("first-buffer "), mark);
        const auto fullBuffer = road.helper().waitFor(QStringLiteral("first-full-buffer"), mark);
        // Held until the chirp has played out.
        pauseFor(std::chrono::milliseconds(int(kChirpSeconds * 1000)) - kChirpLead + 200ms);
        const bool released = pressKey("release");
        if (!press || !buffer || !fullBuffer || !released || !road.target().waitFor(QStringLiteral("text "), targetMark, 60s)
            || !road.helper().waitFor(QStringLiteral("rss "), mark)) {
            state.SkipWithError("the dictation did not run through");
            return;
        }
        const auto& requests = road.service().requests();
        const auto upload = std::find_if(requests.begin() + requestMark, requests.end(),
                                         [](const zelm::test::RecordedRequest& r) { return r.path == "/transcribe"; });
        const auto audio = upload == requests.end() ? std::nullopt : uploadedAudio(*upload, scratch.path());
        double score = 0;
        const auto start = audio ? recordingStartInChirp(*audio, chirp, &score) : std::nullopt;
        // ZELM_BENCH_KEEP_AUDIO names a file for the decoded recording the chirp was not found in.
        if (audio && !start && !qEnvironmentVariableIsEmpty("ZELM_BENCH_KEEP_AUDIO")) {
            QFile kept(qEnvironmentVariable("ZELM_BENCH_KEEP_AUDIO"));
            if (kept.open(QIODevice::WriteOnly))
                kept.write(reinterpret_cast<const char*>(audio->data()), qint64(audio->size() * sizeof(float)));
        }
        if (!start || player.heardAtNs() == 0) {
            state.SkipWithError(upload == requests.end() ? "the recording was not uploaded"
                                : !audio                 ? "the uploaded recording cannot be decoded"
                                                         : QStringLiteral("the chirp is not in the uploaded recording (best match %1 of %2 samples)")
                                                               .arg(score).arg(audio->size()).toStdString().c_str());
            return;
        }
        const qint64 pressNs = LineProcess::nsOf(*press);
        const double recordingStartNs = double(player.heardAtNs()) + double(*start) * 1e9 / kChirpRate;
        missing.push_back((recordingStartNs - double(pressNs)) / 1e6);
        firstBuffer.push_back(double(LineProcess::nsOf(*buffer) - pressNs) / 1e6);
        firstFullBuffer.push_back(double(LineProcess::nsOf(*fullBuffer) - pressNs) / 1e6);
        state.SetIterationTime(firstBuffer.back() / 1e3);
    }
    state.counters["first_buffer_median_ms"] = median(firstBuffer);
    // A device just opened hands over a short buffer first; this is when the first whole one came.
    state.counters["first_full_buffer_median_ms"] = median(firstFullBuffer);
    state.counters["missing_speech_median_ms"] = median(missing);
    state.counters["missing_speech_max_ms"] = missing.empty() ? 0 : *std::max_element(missing.begin(), missing.end());
}

void BM_PressToSpeech_Cold(benchmark::State& state)
{
    runPressToSpeech(state, std::chrono::duration_cast<std::chrono::milliseconds>(zelm::QtAudioInput::kKeptOpenAfterStop) + 1s);
}
BENCHMARK(BM_PressToSpeech_Cold)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

void BM_PressToSpeech_Warm(benchmark::State& state)
{
    runPressToSpeech(state, 500ms);
}
BENCHMARK(BM_PressToSpeech_Warm)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

} // namespace

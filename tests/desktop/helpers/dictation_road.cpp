// Push-to-talk as the zelm program runs it, except that the remote service is the one named on
// the command line. Every step is logged to stdout with its CLOCK_MONOTONIC time in ns:
//   ready                        key monitors installed, right Command dictates in English
//   press <ns> / release <ns>    the dictation key as the key hub saw it
//   phase <name> <ns>            push-to-talk's phase (idle, listening, polishing)
//   first-buffer <ns>            the first microphone buffer of a dictation reached the tap
//   first-full-buffer <ns>       the first one holding a whole AudioInput::kTapFrames did
//   recorded <ns>                the engine has closed the recording and starts the requests
//   request <path> <ns>          a request to the service was made (the network stack took it)
//   reply <path> <ns>            its answer was complete
//   paste <ns>                   the synthetic paste was asked for
//   rss <KiB>                    resident memory once push-to-talk is idle again
//   delivered <ns>               the text was handed over and the panel slides out
//   error <message>              what the user would be told
//   during <mode> <text>         what CLIPBOARD and PRIMARY held when the keystroke went out
//                                (not with --no-during-reads)
//   final <mode> <text>          what they hold once the dictation is over and given back
//   handed-over <0|1>            with --quit-after-delivery: whether a clipboard manager took it
// The paste's and the accessibility reader's own log goes to stderr.
// Usage: zelm-dictation-road --service-url https://127.0.0.1:PORT --token HEX --ca ca.pem
//        zelm-dictation-road --fake-text TEXT    (no microphone: every dictation gives TEXT)
// Options: --previous-clipboard T, --previous-primary T (put there before the first dictation),
//          --quit-after-delivery (hands the clipboard over as the program does at quit, then exits),
//          --no-during-reads (a latency measure: reading PRIMARY from its owner at the keystroke
//          holds up this process's answer to the target's request for the paste).
#include "fake_dictation_engine.h"

#include "common/helper_program.h"

#include "desktop/dictation_engine.h"
#include "desktop/mac_push_to_talk.h"
#include "dictation/dictation_cleanup_service.h"
#include "dictation/note_dictation_view_model.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/audio/audio_input.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "platform/keys/key_event.h"
#include "platform/keys/key_hub.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QLoggingCategory>
#include <QChildEvent>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QSslCertificate>

#include <atomic>
#include <memory>

namespace {

using namespace zelm;

using test::monotonicNs;
using test::say;

void sayAt(const QString& what)
{
    say(what + QLatin1Char(' ') + QString::number(monotonicNs()));
}

// The production microphone, noting when the first buffer of a dictation reaches the tap.
class TimestampingAudioInput : public AudioInput {
public:
    explicit TimestampingAudioInput(std::unique_ptr<AudioInput> inner)
        : m_inner(std::move(inner))
    {
    }
    AudioFormat format() const override { return m_inner->format(); }
    void installTap(Tap tap) override
    {
        m_inner->installTap([this, tap = std::move(tap)](const AudioBuffer& buffer) {
            if (!m_seen.exchange(true))
                sayAt(QStringLiteral("first-buffer"));
            if (buffer.frameLength() == kTapFrames && !m_seenFull.exchange(true))
                sayAt(QStringLiteral("first-full-buffer"));
            tap(buffer);
        });
    }
    void removeTap() override { m_inner->removeTap(); }
    std::optional<QString> start() override { return m_inner->start(); }
    QFuture<std::optional<QString>> startWithoutWaiting() override { return m_inner->startWithoutWaiting(); }
    void stop() override { m_inner->stop(); }
    bool isRunning() const override { return m_inner->isRunning(); }

private:
    std::unique_ptr<AudioInput> m_inner;
    std::atomic<bool> m_seen{false};
    std::atomic<bool> m_seenFull{false};
};

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void saySelections(const QString& when)
{
    say(when + QStringLiteral(" clipboard ") + Clipboard::shared().text());
    say(when + QStringLiteral(" primary ") + Clipboard::shared().text(ClipboardMode::primary));
}

// The production keystrokes, noting when push-to-talk asks for the paste and with which keys.
class TimestampingSyntheticKeys : public SyntheticKeys {
public:
    TimestampingSyntheticKeys(SyntheticKeys& inner, bool readSelections)
        : m_inner(inner)
        , m_readSelections(readSelections)
    {
    }
    bool send(ClipboardKeystroke keystroke) override
    {
        sayAt(QStringLiteral("paste"));
        const bool sent = m_inner.send(keystroke);
        // Read once the keys are out, so these reads never delay them; nothing changes the
        // selections before the send returns.
        say(QStringLiteral("keystroke ") + keystrokeName(keystroke));
        if (m_readSelections)
            saySelections(QStringLiteral("during"));
        return sent;
    }
    bool isKeyHeld() const override { return m_inner.isKeyHeld(); }

private:
    SyntheticKeys& m_inner;
    bool m_readSelections;
};

// The requests of a network manager: made when the manager adopts their reply, answered when it
// says they finished.
class RequestTimes : public QObject {
public:
    explicit RequestTimes(QNetworkAccessManager* manager)
        : QObject(manager)
    {
        manager->installEventFilter(this);
        connect(manager, &QNetworkAccessManager::finished, this, [](QNetworkReply* reply) {
            if (!reply->url().path().isEmpty())
                sayAt(QStringLiteral("reply ") + reply->url().path());
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The reply is still being built: look at it once it is.
            const qint64 at = monotonicNs();
            QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QMetaObject::invokeMethod(
                this,
                [child, at] {
                    auto* reply = qobject_cast<QNetworkReply*>(child.data());
                    if (reply && !reply->url().path().isEmpty())
                        say(QStringLiteral("request %1 %2").arg(reply->url().path()).arg(at));
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

QString phaseName(MacPushToTalk::Phase phase)
{
    switch (phase) {
    case MacPushToTalk::Phase::listening:
        return QStringLiteral("listening");
    case MacPushToTalk::Phase::polishing:
        return QStringLiteral("polishing");
    case MacPushToTalk::Phase::idle:
        break;
    }
    return QStringLiteral("idle");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QLoggingCategory::setFilterRules(QStringLiteral("app.Zelm.dictation.debug=true\n"
                                                    "app.Zelm.accessibility.debug=true"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    QCommandLineParser parser;
    const QCommandLineOption serviceUrl(QStringLiteral("service-url"), QString(), QStringLiteral("url"));
    const QCommandLineOption token(QStringLiteral("token"), QString(), QStringLiteral("token"));
    const QCommandLineOption ca(QStringLiteral("ca"), QString(), QStringLiteral("file"));
    const QCommandLineOption fakeText(QStringLiteral("fake-text"), QString(), QStringLiteral("text"));
    const QCommandLineOption previousClipboard(QStringLiteral("previous-clipboard"), QString(), QStringLiteral("text"));
    const QCommandLineOption previousPrimary(QStringLiteral("previous-primary"), QString(), QStringLiteral("text"));
    const QCommandLineOption quitAfterDelivery(QStringLiteral("quit-after-delivery"));
    const QCommandLineOption noDuringReads(QStringLiteral("no-during-reads"));
    parser.addOptions({serviceUrl, token, ca, fakeText, previousClipboard, previousPrimary, quitAfterDelivery, noDuringReads});
    parser.process(app);
    if (parser.isSet(previousClipboard))
        QApplication::clipboard()->setText(parser.value(previousClipboard));
    if (parser.isSet(previousPrimary))
        QApplication::clipboard()->setText(parser.value(previousPrimary), QClipboard::Selection);

    QList<QSslCertificate> extraCas;
    if (parser.isSet(ca)) {
        extraCas = QSslCertificate::fromPath(parser.value(ca));
        if (extraCas.isEmpty()) {
            say(QStringLiteral("error cannot read the CA file ") + parser.value(ca));
            return 2;
        }
    }

    AppSettings& settings = AppSettings::shared();
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("en-US"))});

    NoteDictationServices dictationServices = NoteDictationServices::production();
    if (parser.isSet(serviceUrl)) {
        dictationServices.cleanup = std::make_shared<DictationCleanupService>(ServiceEndpoint{
            QUrl(parser.value(serviceUrl)), parser.value(token), ServiceEndpoint::trusting(extraCas)});
        new RequestTimes(ServiceTransport::networkManagerFor(dictationServices.cleanup->endpoint().sslConfiguration));
    }
    dictationServices.audioInputFactory = [microphone = dictationServices.audioInputFactory]()
        -> std::unique_ptr<AudioInput> {
        std::unique_ptr<AudioInput> input = microphone ? microphone() : nullptr;
        if (!input)
            return nullptr;
        return std::make_unique<TimestampingAudioInput>(std::move(input));
    };
    auto* model = new NoteDictationViewModel(std::move(dictationServices));
    DictationEngine* engine = nullptr;
    if (parser.isSet(fakeText)) {
        auto* fake = new test::FakeDictationEngine;
        fake->finalText = parser.value(fakeText);
        engine = fake;
        model->setParent(fake);
    } else {
        engine = new NoteDictationEngine(model);
        model->setParent(engine);
    }

    MacPushToTalkServices services = MacPushToTalkServices::production();
    TimestampingSyntheticKeys keys(*services.keys, !parser.isSet(noDuringReads));
    services.keys = &keys;
    MacPushToTalk pushToTalk(std::move(services), engine);

    QObject::connect(&pushToTalk, &MacPushToTalk::phaseChanged, &app,
                     [&pushToTalk] { sayAt(QStringLiteral("phase ") + phaseName(pushToTalk.phase())); });
    QObject::connect(&pushToTalk, &MacPushToTalk::delivered, &app, [] { sayAt(QStringLiteral("delivered")); });
    // After the give-back, which waits for the target to fetch the text.
    auto* givenBack = new QTimer(&app);
    givenBack->setInterval(50);
    QObject::connect(givenBack, &QTimer::timeout, &app, [&, givenBack] {
        if (pushToTalk.phase() != MacPushToTalk::Phase::idle || Clipboard::shared().outstandingLoans() > 0)
            return;
        givenBack->stop();
        saySelections(QStringLiteral("final"));
        if (!parser.isSet(quitAfterDelivery))
            return;
        say(QStringLiteral("handed-over %1").arg(Clipboard::shared().handOverAtQuit() ? 1 : 0));
        QCoreApplication::quit();
    });
    QObject::connect(&pushToTalk, &MacPushToTalk::delivered, givenBack, qOverload<>(&QTimer::start));
    QObject::connect(model, &NoteDictationViewModel::phaseChanged, &app, [model] {
        if (model->phase() == NoteDictationViewModel::Phase::polishing)
            sayAt(QStringLiteral("recorded"));
    });
    QObject::connect(&pushToTalk, &MacPushToTalk::phaseChanged, &app, [&pushToTalk] {
        if (pushToTalk.phase() == MacPushToTalk::Phase::idle)
            say(QStringLiteral("rss %1").arg(residentKiB()));
    });
    QObject::connect(model, &NoteDictationViewModel::errorMessageChanged, &app, [model] {
        if (model->errorMessage() && !model->errorMessage()->isEmpty())
            say(QStringLiteral("error ") + *model->errorMessage());
    });
    KeyHub::shared().addGlobalMonitor(KeyEventMask::kFlagsChanged, &app, [](const KeyEvent& event) {
        if (event.keyCode == KeyCodes::kRightCommand)
            sayAt((event.modifierFlags & ModifierFlags::kCommand) ? QStringLiteral("press") : QStringLiteral("release"));
    });

    pushToTalk.start();
    if (!pushToTalk.monitorsInstalled()) {
        say(QStringLiteral("error push-to-talk is off: ") + AccessibilityTrust::shared().explanation());
        return 1;
    }
    say(QStringLiteral("ready"));
    say(QStringLiteral("rss %1").arg(residentKiB()));
    return app.exec();
}

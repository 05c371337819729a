// The module "qt-audio-input": the microphone through Qt Multimedia, which brings in PulseAudio and
// a dozen codec libraries that a start of the program does not need.
#include "modules/qt_audio_input/qt_audio_input.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPromise>
#include <QThread>

#include <QTimer>

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zelm {

namespace {

// Receives what QAudioSource pulls from the device (pull mode: it writes into us). Lives on the
// capture thread.
class CaptureSink : public QIODevice {
public:
    // What a device kept open after a stop hands the next start at once: the audio from just
    // before it, where the first syllable of a quick speaker already is.
    static constexpr long kPreRollFrames = 2 * AudioInput::kTapFrames;

    CaptureSink(const AudioFormat& format, std::shared_ptr<AudioTapSlot> tap)
        : m_channels(format.channelCount)
        , m_reblocker(format, AudioInput::kFirstTapFrames)
        , m_tap(std::move(tap))
    {
    }

    // From now on nobody listens: only the last kPreRollFrames are kept, for the next listener.
    void detach()
    {
        m_history.clear();
        m_keepsHistory = true;
    }
    // A new listener, handed the audio kept since the detach first.
    void attach(std::shared_ptr<AudioTapSlot> tap)
    {
        m_tap = std::move(tap);
        m_keepsHistory = false;
        m_reblocker.reset();
        deliver(m_history.data(), long(m_history.size()) / m_channels);
        m_history.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        // Chunks may end in the middle of a sample: keep the tail for the next one.
        m_pending.insert(m_pending.end(), data, data + length);
        const std::size_t frameBytes = sizeof(float) * std::size_t(m_channels);
        const std::size_t frames = m_pending.size() / frameBytes;
        if (frames > 0) {
            m_scratch.resize(frames * std::size_t(m_channels));
            std::memcpy(m_scratch.data(), m_pending.data(), frames * frameBytes);
            m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(frames * frameBytes));
            if (m_keepsHistory)
                keep(m_scratch.data(), m_scratch.size());
            else
                deliver(m_scratch.data(), long(frames));
        }
        return length;
    }

private:
    void deliver(const float* interleaved, long frames)
    {
        m_reblocker.push(interleaved, frames, [this](const AudioBuffer& b) { m_tap->deliver(b); });
    }
    void keep(const float* interleaved, std::size_t samples)
    {
        m_history.insert(m_history.end(), interleaved, interleaved + samples);
        const std::size_t limit = std::size_t(kPreRollFrames) * std::size_t(m_channels);
        if (m_history.size() > limit)
            m_history.erase(m_history.begin(), m_history.end() - qsizetype(limit));
    }

    int m_channels;
    AudioReblocker m_reblocker;
    std::shared_ptr<AudioTapSlot> m_tap;
    std::vector<char> m_pending;
    std::vector<float> m_scratch;
    bool m_keepsHistory = false;
    std::vector<float> m_history;
};

constexpr std::chrono::seconds kSpareThreadDelay{1};

// PulseAudio hands a recording stream its audio a fragment at a time: short fragments bring the
// first buffer soon after the press (Qt's own default is 50 ms).
constexpr int kFragmentMs = 5;

// A capture thread, started (its event loop running) but holding no capture yet.
std::unique_ptr<QThread> startCaptureThread()
{
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("zelm-audio-input"));
    thread->start(QThread::TimeCriticalPriority);
    return thread;
}

// The capture threads of the process that no input owns: at most one whose device is kept open
// after a stop, those still closing, and one started ahead for the next device to open in, so a
// press does not wait for a thread and its event loop to come up. Each ends on its own; whatever
// is left is closed and waited for when the application goes, before the audio system is torn
// down.
class IdleCaptures {
public:
    struct Kept {
        std::unique_ptr<QThread> thread;
        QtAudioCapture* capture = nullptr;
        QByteArray deviceId;
        AudioFormat format;
    };

    static IdleCaptures& shared()
    {
        static auto* idle = new IdleCaptures;
        return *idle;
    }

    // False without an application to wait for them at exit: the caller waits itself.
    bool adoptClosing(std::unique_ptr<QThread>& thread)
    {
        if (!QCoreApplication::instance())
            return false;
        std::lock_guard lock(m_mutex);
        waitAtExit();
        std::erase_if(m_closing, [](const std::unique_ptr<QThread>& t) { return t->isFinished() && t->wait(); });
        m_closing.push_back(std::move(thread));
        return true;
    }
    // Keeps a running capture for the next start; the one kept before, if any, is handed back
    // to be closed. False (and nothing taken) without an application.
    bool keep(Kept& kept, std::optional<Kept>& displaced)
    {
        if (!QCoreApplication::instance())
            return false;
        std::lock_guard lock(m_mutex);
        waitAtExit();
        displaced = std::exchange(m_kept, std::move(kept));
        return true;
    }
    // The kept capture, when it is of that device and format.
    std::optional<Kept> take(const QByteArray& deviceId, const AudioFormat& format)
    {
        std::lock_guard lock(m_mutex);
        if (!m_kept || m_kept->deviceId != deviceId || m_kept->format.sampleRate != format.sampleRate
            || m_kept->format.channelCount != format.channelCount)
            return std::nullopt;
        return std::exchange(m_kept, std::nullopt);
    }
    bool hasKept()
    {
        std::lock_guard lock(m_mutex);
        return m_kept.has_value();
    }
    // Starts the thread for the next device to open in, unless there is one (or no application).
    void makeSpare()
    {
        if (!QCoreApplication::instance())
            return;
        std::lock_guard lock(m_mutex);
        if (m_spare)
            return;
        waitAtExit();
        m_spare = startCaptureThread();
    }
    // The thread started ahead, or a new one.
    std::unique_ptr<QThread> takeSpare()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_spare && m_spare->isRunning())
                return std::move(m_spare);
        }
        return startCaptureThread();
    }
    // Called by a kept capture whose time is up, on its own thread: true when it is still the
    // kept one, now closing; false when a start took it meanwhile.
    bool release(const QtAudioCapture* capture)
    {
        std::lock_guard lock(m_mutex);
        if (!m_kept || m_kept->capture != capture)
            return false;
        m_closing.push_back(std::move(m_kept->thread));
        m_kept.reset();
        return true;
    }

private:
    void waitAtExit()
    {
        if (!m_waitsAtExit) {
            m_waitsAtExit = true;
            qAddPostRoutine(&IdleCaptures::closeAll);
        }
    }
    static void closeAll();

    std::mutex m_mutex;
    std::optional<Kept> m_kept;
    std::unique_ptr<QThread> m_spare;
    std::vector<std::unique_ptr<QThread>> m_closing;
    bool m_waitsAtExit = false;
};

// Closes the capture on its thread, then ends the thread.
void closeOnItsThread(QtAudioCapture* capture, QThread* thread);

} // namespace

// Owns the QAudioSource; every member runs on the capture thread.
class QtAudioCapture : public QObject {
public:
    QtAudioCapture(const QAudioDevice& device, const AudioFormat& format, std::shared_ptr<AudioTapSlot> tap,
                   std::shared_ptr<std::atomic<bool>> running)
        : m_device(device)
        , m_format(format)
        , m_tap(std::move(tap))
        , m_running(std::move(running))
    {
    }

    QString open()
    {
        QAudioFormat format;
        format.setSampleRate(int(m_format.sampleRate));
        format.setChannelCount(m_format.channelCount);
        format.setSampleFormat(QAudioFormat::Float);
        m_sink = std::make_unique<CaptureSink>(m_format, m_tap);
        m_sink->open(QIODevice::WriteOnly);
        m_source = std::make_unique<QAudioSource>(m_device, format);
        m_source->setBufferSize(int(format.bytesForDuration(kFragmentMs * 1000)));
        m_source->start(m_sink.get());
        if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            const QString text = describe(m_source->error());
            close();
            return text;
        }
        m_running->store(true);
        return {};
    }

    void close()
    {
        m_running->store(false);
        if (m_source)
            m_source->stop();
        m_source.reset();
        m_sink.reset();
    }

    // Nobody listens any more, but the device stays open for a while in case a start follows.
    void keepOpen(std::chrono::milliseconds duration)
    {
        m_running->store(false);
        if (!isCapturing()) {
            closeUnlessTaken();
            return;
        }
        m_sink->detach();
        if (!m_closeTimer) {
            m_closeTimer = std::make_unique<QTimer>();
            m_closeTimer->setSingleShot(true);
            // Queued: the close deletes the timer, which must not happen while it signals.
            QObject::connect(m_closeTimer.get(), &QTimer::timeout, this, [this] { closeUnlessTaken(); },
                             Qt::QueuedConnection);
        }
        m_closeTimer->start(duration);
    }

    // A new input takes the device kept open: its tap gets what was heard meanwhile at once.
    QString resume(std::shared_ptr<AudioTapSlot> tap, std::shared_ptr<std::atomic<bool>> running)
    {
        if (m_closeTimer)
            m_closeTimer->stop();
        m_tap = std::move(tap);
        m_running = std::move(running);
        if (!isCapturing()) {
            // It failed while nobody listened: open it again.
            close();
            return open();
        }
        m_running->store(true);
        m_sink->attach(m_tap);
        return {};
    }

private:
    bool isCapturing() const
    {
        return m_source && m_sink && m_source->error() == QAudio::NoError && m_source->state() != QAudio::StoppedState;
    }
    void closeUnlessTaken()
    {
        if (IdleCaptures::shared().release(this))
            closeOnItsThread(this, thread());
    }

    static QString describe(QAudio::Error error)
    {
        switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("The audio input device could not be opened.");
        case QAudio::IOError:
            return QStringLiteral("The audio input device stopped delivering audio.");
        case QAudio::UnderrunError:
        case QAudio::FatalError:
        case QAudio::NoError:
            break;
        }
        return QStringLiteral("The audio input device failed.");
    }

    QAudioDevice m_device;
    AudioFormat m_format;
    std::shared_ptr<AudioTapSlot> m_tap;
    std::shared_ptr<std::atomic<bool>> m_running;
    std::unique_ptr<CaptureSink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<QTimer> m_closeTimer;
};

namespace {

void closeOnItsThread(QtAudioCapture* capture, QThread* thread)
{
    capture->close();
    delete capture;
    thread->quit();
}

void IdleCaptures::closeAll()
{
    IdleCaptures& self = shared();
    std::vector<std::unique_ptr<QThread>> threads;
    {
        std::lock_guard lock(self.m_mutex);
        if (self.m_kept) {
            QtAudioCapture* capture = self.m_kept->capture;
            QThread* thread = self.m_kept->thread.get();
            QMetaObject::invokeMethod(capture, [capture, thread] { closeOnItsThread(capture, thread); }, Qt::QueuedConnection);
            self.m_closing.push_back(std::move(self.m_kept->thread));
            self.m_kept.reset();
        }
        threads.swap(self.m_closing);
        if (self.m_spare) {
            self.m_spare->quit();
            threads.push_back(std::move(self.m_spare));
        }
        self.m_waitsAtExit = false;
    }
    for (const auto& thread : threads)
        thread->wait();
}

} // namespace

QtAudioInput::QtAudioInput()
    : QtAudioInput(QMediaDevices::defaultAudioInput())
{
}

QtAudioInput::QtAudioInput(const QAudioDevice& device)
    : m_device(device)
{
    if (!m_device.isNull()) {
        const QAudioFormat preferred = m_device.preferredFormat();
        m_format = AudioFormat{double(preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000),
                               preferred.channelCount() > 0 ? preferred.channelCount() : 1, true};
        IdleCaptures::shared().makeSpare();
    }
}

bool QtAudioInput::isDeviceKeptOpen()
{
    return IdleCaptures::shared().hasKept();
}

QtAudioInput::~QtAudioInput()
{
    stop();
}

std::optional<QString> QtAudioInput::start()
{
    QFuture<std::optional<QString>> opened = startWithoutWaiting();
    opened.waitForFinished();
    std::optional<QString> failure = opened.result();
    if (failure)
        stop();
    return failure;
}

QFuture<std::optional<QString>> QtAudioInput::startWithoutWaiting()
{
    if (m_thread)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    if (m_device.isNull() || !m_format.isValid())
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("No audio input device is available.")));
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> opened = promise->future();
    promise->start();
    const auto answer = [promise](const QString& failure) {
        promise->addResult(failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        promise->finish();
    };
    // Queued before any close, so the promise always gets its answer.
    if (std::optional<IdleCaptures::Kept> kept = IdleCaptures::shared().take(m_device.id(), m_format)) {
        m_thread = std::move(kept->thread);
        m_capture = kept->capture;
        QtAudioCapture* capture = m_capture;
        QMetaObject::invokeMethod(
            capture, [capture, answer, tap = m_tap, running = m_running] { answer(capture->resume(tap, running)); },
            Qt::QueuedConnection);
        return opened;
    }
    m_thread = IdleCaptures::shared().takeSpare();
    m_capture = new QtAudioCapture(m_device, m_format, m_tap, m_running);
    m_capture->moveToThread(m_thread.get());
    QtAudioCapture* capture = m_capture;
    QMetaObject::invokeMethod(capture, [capture, answer] { answer(capture->open()); }, Qt::QueuedConnection);
    return opened;
}

void QtAudioInput::stop()
{
    if (m_thread) {
        // The next dictation's device opens in a thread that is already running, started once the
        // work that follows a stop (finishing, pasting) is over.
        if (QCoreApplication* application = QCoreApplication::instance())
            QTimer::singleShot(kSpareThreadDelay, application, [] { IdleCaptures::shared().makeSpare(); });
        // No buffer reaches the tap from here on: the closing capture delivers into a slot that
        // nobody reads, and the tap moves to a fresh one for a later start.
        Tap tap = m_tap->take();
        m_tap = std::make_shared<AudioTapSlot>();
        m_tap->set(std::move(tap));
        m_running = std::make_shared<std::atomic<bool>>(false);

        QtAudioCapture* capture = std::exchange(m_capture, nullptr);
        IdleCaptures::Kept kept{std::move(m_thread), capture, m_device.id(), m_format};
        std::optional<IdleCaptures::Kept> displaced;
        if (m_keptOpenAfterStop.count() > 0 && IdleCaptures::shared().keep(kept, displaced)) {
            QMetaObject::invokeMethod(
                capture, [capture, duration = m_keptOpenAfterStop] { capture->keepOpen(duration); }, Qt::QueuedConnection);
        } else {
            displaced = std::move(kept);
        }
        if (displaced) {
            QtAudioCapture* closing = displaced->capture;
            QThread* thread = displaced->thread.get();
            QMetaObject::invokeMethod(closing, [closing, thread] { closeOnItsThread(closing, thread); },
                                      Qt::QueuedConnection);
            if (!IdleCaptures::shared().adoptClosing(displaced->thread))
                displaced->thread->wait();
        }
    }
    m_tap->barrier();
}

} // namespace zelm

// The module's entry: an input on the default microphone.
extern "C" __attribute__((visibility("default"))) zelm::AudioInput* zelm_create_qt_audio_input()
{
    return new zelm::QtAudioInput();
}

#include "platform/audio/qt_audio_input.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPromise>
#include <QThread>

#include <cstring>
#include <mutex>
#include <vector>

namespace zelm {

AudioInputFactory defaultAudioInputFactory()
{
    return [] { return std::unique_ptr<AudioInput>(new QtAudioInput()); };
}

namespace {

// Receives what QAudioSource pulls from the device (pull mode: it writes into us).
class CaptureSink : public QIODevice {
public:
    CaptureSink(const AudioFormat& format, std::shared_ptr<AudioTapSlot> tap)
        : m_channels(format.channelCount)
        , m_reblocker(format)
        , m_tap(std::move(tap))
    {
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
            m_reblocker.push(m_scratch.data(), long(frames), [this](const AudioBuffer& b) { m_tap->deliver(b); });
        }
        return length;
    }

private:
    int m_channels;
    AudioReblocker m_reblocker;
    std::shared_ptr<AudioTapSlot> m_tap;
    std::vector<char> m_pending;
    std::vector<float> m_scratch;
};

// PulseAudio hands a recording stream its audio a fragment at a time: short fragments bring the
// first buffer soon after the press (Qt's own default is 50 ms).
constexpr int kFragmentMs = 5;

// Capture threads whose device is still closing after a stop. Each ends on its own; whatever is
// left is waited for when the application goes, before the audio system is torn down.
class ClosingCaptures {
public:
    static ClosingCaptures& shared()
    {
        static auto* closing = new ClosingCaptures;
        return *closing;
    }

    // False without an application to wait for them at exit: the caller waits itself.
    bool adopt(std::unique_ptr<QThread>& thread)
    {
        if (!QCoreApplication::instance())
            return false;
        std::lock_guard lock(m_mutex);
        std::erase_if(m_threads, [](const std::unique_ptr<QThread>& t) { return t->isFinished() && t->wait(); });
        m_threads.push_back(std::move(thread));
        if (!m_waitsAtExit) {
            m_waitsAtExit = true;
            qAddPostRoutine(&ClosingCaptures::waitForAll);
        }
        return true;
    }

private:
    static void waitForAll()
    {
        ClosingCaptures& self = shared();
        std::vector<std::unique_ptr<QThread>> threads;
        {
            std::lock_guard lock(self.m_mutex);
            threads.swap(self.m_threads);
            self.m_waitsAtExit = false;
        }
        for (const auto& thread : threads)
            thread->wait();
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<QThread>> m_threads;
    bool m_waitsAtExit = false;
};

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

private:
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
};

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
    }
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
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("zelm-audio-input"));
    m_thread->start(QThread::TimeCriticalPriority);
    m_capture = new QtAudioCapture(m_device, m_format, m_tap, m_running);
    m_capture->moveToThread(m_thread.get());
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> opened = promise->future();
    promise->start();
    // Queued before any close, so the promise always gets its answer.
    QtAudioCapture* capture = m_capture;
    QMetaObject::invokeMethod(
        capture,
        [capture, promise] {
            const QString failure = capture->open();
            promise->addResult(failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
            promise->finish();
        },
        Qt::QueuedConnection);
    return opened;
}

void QtAudioInput::stop()
{
    if (m_thread) {
        // No buffer reaches the tap from here on: the closing capture delivers into a slot that
        // nobody reads, and the tap moves to a fresh one for a later start.
        Tap tap = m_tap->take();
        m_tap = std::make_shared<AudioTapSlot>();
        m_tap->set(std::move(tap));
        m_running = std::make_shared<std::atomic<bool>>(false);

        QtAudioCapture* capture = m_capture;
        QThread* thread = m_thread.get();
        QMetaObject::invokeMethod(
            capture,
            [capture, thread] {
                capture->close();
                delete capture;
                thread->quit();
            },
            Qt::QueuedConnection);
        m_capture = nullptr;
        if (!ClosingCaptures::shared().adopt(m_thread)) {
            m_thread->wait();
            m_thread.reset();
        }
    }
    m_tap->barrier();
}

} // namespace zelm

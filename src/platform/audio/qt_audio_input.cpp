#include "platform/audio/qt_audio_input.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <cstring>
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
    CaptureSink(const AudioFormat& format, AudioTapSlot* tap)
        : m_channels(format.channelCount)
        , m_reblocker(format)
        , m_tap(tap)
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
    AudioTapSlot* m_tap;
    std::vector<char> m_pending;
    std::vector<float> m_scratch;
};

} // namespace

// Owns the QAudioSource; every member runs on the capture thread.
class QtAudioCapture : public QObject {
public:
    QtAudioCapture(const QAudioDevice& device, const AudioFormat& format, AudioTapSlot* tap)
        : m_device(device)
        , m_format(format)
        , m_tap(tap)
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
        m_source->start(m_sink.get());
        if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            const QString text = describe(m_source->error());
            close();
            return text;
        }
        return {};
    }

    void close()
    {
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
    AudioTapSlot* m_tap;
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
    if (m_running.load())
        return std::nullopt;
    if (m_device.isNull() || !m_format.isValid())
        return QStringLiteral("No audio input device is available.");
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("zelm-audio-input"));
    m_thread->start(QThread::TimeCriticalPriority);
    m_capture = new QtAudioCapture(m_device, m_format, &m_tap);
    m_capture->moveToThread(m_thread.get());
    QString failure;
    QMetaObject::invokeMethod(m_capture, [this, &failure] { failure = m_capture->open(); },
                              Qt::BlockingQueuedConnection);
    if (!failure.isEmpty()) {
        stop();
        return failure;
    }
    m_running = true;
    return std::nullopt;
}

void QtAudioInput::stop()
{
    if (m_thread) {
        QtAudioCapture* capture = m_capture;
        QMetaObject::invokeMethod(capture, [capture] {
            capture->close();
            delete capture;
        }, Qt::BlockingQueuedConnection);
        m_capture = nullptr;
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
    }
    m_running = false;
    m_tap.barrier();
}

} // namespace zelm

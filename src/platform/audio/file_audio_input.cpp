/*
 * Decodes WAV files into interleaved floats and plays samples to the tap from a thread of its own.
 * start() resets the flags and launches run(), which hands over the samples and then the silence;
 * stop() raises a flag, wakes the thread and joins it. m_mutex and m_wake serve two waits: the
 * real-time pause between buffers, which a stop cuts short, and waitUntilFinished(). Reaching the
 * end does not clear m_running, so another start() takes effect only after a stop().
 */
#include "platform/audio/file_audio_input.h"

#include <QFile>
#include <QtEndian>

#include <chrono>
#include <cstring>

namespace zelm {

FileAudioInput::FileAudioInput(std::vector<float> samples, const AudioFormat& format, Pace pace)
    : m_samples(std::move(samples))
    , m_format{format.sampleRate, format.channelCount, true}
    , m_pace(pace)
{
}

FileAudioInput::~FileAudioInput()
{
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // would end the program.
    stop();
}

std::unique_ptr<FileAudioInput> FileAudioInput::fromWav(const QString& path, Pace pace)
{
    std::vector<float> samples;
    AudioFormat format;
    if (!readWav(path, &samples, &format))
        return nullptr;
    return std::make_unique<FileAudioInput>(std::move(samples), format, pace);
}

// Walks the RIFF chunks up to the data chunk, which can only be decoded once a fmt chunk has been
// read. Every failure returns before the outputs are written, so the caller's values stay as they
// were.
bool FileAudioInput::readWav(const QString& path, std::vector<float>* samples, AudioFormat* format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype pos = 12;
    int formatTag = 0;
    int channels = 0;
    int bits = 0;
    quint32 rate = 0;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const qsizetype size = qFromLittleEndian<quint32>(data + pos + 4);
        const qsizetype body = pos + 8;
        // A chunk may claim more than the file holds: with its body at byte 44 of a 1044-byte file
        // and a stated size of 4000, only 1000 bytes are used.
        const qsizetype available = std::min<qsizetype>(size, bytes.size() - body);
        if (id == "fmt " && available >= 16) {
            formatTag = qFromLittleEndian<quint16>(data + body);
            channels = qFromLittleEndian<quint16>(data + body + 2);
            rate = qFromLittleEndian<quint32>(data + body + 4);
            bits = qFromLittleEndian<quint16>(data + body + 14);
            // 0xFFFE marks the extensible layout, which keeps the real tag in the first two bytes
            // of the sub-format at offset 24, hence the 26 bytes needed.
            if (formatTag == 0xFFFE && available >= 26)
                formatTag = qFromLittleEndian<quint16>(data + body + 24);
        } else if (id == "data") {
            if (channels <= 0 || rate == 0)
                return false;
            const bool pcm16 = formatTag == 1 && bits == 16;
            const bool float32 = formatTag == 3 && bits == 32;
            if (!pcm16 && !float32)
                return false;
            const qsizetype count = available / (bits / 8);
            // Drops an incomplete last frame: 7 stereo samples become 6.
            samples->resize(std::size_t(count - count % channels));
            for (std::size_t i = 0; i < samples->size(); ++i) {
                const uchar* p = data + body + qsizetype(i) * (bits / 8);
                if (pcm16) {
                    (*samples)[i] = float(qFromLittleEndian<qint16>(p)) / 32768.0f;
                } else {
                    const quint32 raw = qFromLittleEndian<quint32>(p);
                    float value;
                    std::memcpy(&value, &raw, sizeof value);
                    (*samples)[i] = value;
                }
            }
            *format = AudioFormat{double(rate), channels, true};
            return true;
        }
        // Chunks are padded to an even length: a size of 5 moves pos by 8 + 5 + 1 = 14.
        pos = body + size + (size & 1);
    }
    return false;
}

void FileAudioInput::setTrailingSilence(double seconds)
{
    // run() reads this without a lock, so it has to be set before start().
    m_silenceFrames = long(seconds * m_format.sampleRate);
}

double FileAudioInput::durationSeconds() const
{
    if (!m_format.isValid())
        return 0;
    return double(long(m_samples.size()) / m_format.channelCount + m_silenceFrames) / m_format.sampleRate;
}

std::optional<QString> FileAudioInput::start()
{
    if (!m_format.isValid())
        return QStringLiteral("The audio file has no usable format.");
    if (m_running.load())
        return std::nullopt;
    if (m_thread.joinable())
        m_thread.join();
    {
        // Cleared before the thread exists: a request left from the last stop() would make run()
        // return at once.
        std::lock_guard lock(m_mutex);
        m_stopRequested = false;
    }
    m_finished = false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return std::nullopt;
}

void FileAudioInput::stop()
{
    {
        // Set under the lock, so a waiter cannot miss it between testing its condition and going
        // to sleep. The join below means the tap itself must not call stop().
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    m_tap.barrier();
}

bool FileAudioInput::waitUntilFinished(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // A stop ends the wait early, but the result is true only if everything was delivered.
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_finished.load() || m_stopRequested; }) && m_finished.load();
}

void FileAudioInput::run()
{
    const int channels = m_format.channelCount;
    const long sampleFrames = long(m_samples.size()) / channels;
    const long totalFrames = sampleFrames + m_silenceFrames;
    AudioBuffer buffer(m_format, kTapFrames);
    const auto began = std::chrono::steady_clock::now();
    long fed = 0;
    while (fed < totalFrames) {
        if (m_pace == Pace::RealTime) {
            // Counted from the beginning and not from the previous buffer, so delays do not add
            // up: at 48000 Hz the second buffer is due at 1024 / 48000 s, about 21.3 ms.
            const auto due = began + std::chrono::duration<double>(double(fed) / m_format.sampleRate);
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_until(lock, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due),
                                  [this] { return m_stopRequested; }))
                return;
        } else {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                return;
        }
        const long frames = std::min<long>(kTapFrames, totalFrames - fed);
        for (long i = 0; i < frames; ++i) {
            const long frame = fed + i;
            // One buffer can hold both: with 1500 sample frames and 1000 of silence, the second
            // buffer has 476 frames of samples and 548 of zeros.
            for (int c = 0; c < channels; ++c)
                buffer.data()[i * channels + c] = frame < sampleFrames ? m_samples[std::size_t(frame * channels + c)] : 0.0f;
        }
        buffer.setFrameLength(int(frames));
        m_tap.deliver(buffer);
        fed += frames;
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
}

} // namespace zelm

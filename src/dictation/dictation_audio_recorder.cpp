#include "dictation/dictation_audio_recorder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

namespace {

constexpr float kVoicedRms = 0.015f;
constexpr int kBitRate = 48000;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

struct EncoderFailure {
    QString description;
};

} // namespace

// One open .m4a file: the AAC encoder, the muxer and the FIFO that cuts input into codec frames.
struct DictationAudioRecorder::Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t pts = 0;
    int channels = 0;
    std::vector<float> planar;
    std::vector<void*> planes;

    ~Encoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (fifo)
            av_audio_fifo_free(fifo);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Returns an empty text on success, else the failure's description.
    QString open(const QString& path, const AudioFormat& input)
    {
        const QByteArray file = QFile::encodeName(path);
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return QStringLiteral("no AAC encoder is available");
        int rc = avformat_alloc_output_context2(&format, nullptr, "ipod", file.constData());
        if (rc < 0 || !format)
            return avError(rc);
        codec = avcodec_alloc_context3(aac);
        if (!codec)
            return avError(AVERROR(ENOMEM));
        channels = input.channelCount;
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = int(std::lround(input.sampleRate));
        codec->bit_rate = kBitRate;
        codec->profile = FF_PROFILE_AAC_LOW;
        codec->time_base = AVRational{1, codec->sample_rate};
        av_channel_layout_default(&codec->ch_layout, channels);
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(codec, aac, nullptr)) < 0)
            return avError(rc);
        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return avError(AVERROR(ENOMEM));
        stream->time_base = codec->time_base;
        if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
            return avError(rc);
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, codec->frame_size * 4);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!fifo || !frame || !packet)
            return avError(AVERROR(ENOMEM));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = codec->sample_rate;
        frame->nb_samples = codec->frame_size;
        if ((rc = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout)) < 0
            || (rc = av_frame_get_buffer(frame, 0)) < 0)
            return avError(rc);
        if ((rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return avError(rc);
        if ((rc = avformat_write_header(format, nullptr)) < 0)
            return avError(rc);
        planes.resize(std::size_t(channels));
        return {};
    }

    // Returns 0 or a negative FFmpeg error.
    int write(const AudioBuffer& buffer)
    {
        const int frames = buffer.frameLength();
        if (frames <= 0)
            return 0;
        const int available = std::min(buffer.format().channelCount, channels);
        planar.resize(std::max(planar.size(), std::size_t(frames) * std::size_t(channels)));
        for (int c = 0; c < channels; ++c) {
            float* out = planar.data() + std::size_t(c) * std::size_t(frames);
            planes[std::size_t(c)] = out;
            if (c >= available) {
                std::fill_n(out, frames, 0.0f);
                continue;
            }
            const float* in = buffer.channel(c);
            const int stride = buffer.stride();
            for (int i = 0; i < frames; ++i)
                out[i] = in[std::size_t(i) * std::size_t(stride)];
        }
        if (av_audio_fifo_write(fifo, planes.data(), frames) < frames)
            return AVERROR(ENOMEM);
        while (av_audio_fifo_size(fifo) >= codec->frame_size) {
            if (const int rc = encode(codec->frame_size); rc < 0)
                return rc;
        }
        return 0;
    }

    // Encodes the short last frame, drains the encoder and completes the file.
    int complete()
    {
        int rc = 0;
        if (const int left = av_audio_fifo_size(fifo); left > 0 && (rc = encode(left)) < 0)
            return rc;
        if ((rc = avcodec_send_frame(codec, nullptr)) < 0)
            return rc;
        if ((rc = drain()) < 0)
            return rc;
        if ((rc = av_write_trailer(format)) < 0)
            return rc;
        rc = avio_closep(&format->pb);
        return rc < 0 ? rc : 0;
    }

private:
    int encode(int samples)
    {
        int rc = av_frame_make_writable(frame);
        if (rc < 0)
            return rc;
        frame->nb_samples = samples;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples) < samples)
            return AVERROR(EIO);
        frame->pts = pts;
        pts += samples;
        if ((rc = avcodec_send_frame(codec, frame)) < 0)
            return rc;
        return drain();
    }

    int drain()
    {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            rc = av_interleaved_write_frame(format, packet);
            if (rc >= 0 && format->pb && format->pb->error < 0)
                rc = format->pb->error;
            if (rc < 0)
                return rc;
        }
    }
};

DictationAudioRecorder::DictationAudioRecorder(QString directory, LogSink log)
    : m_directory(directory.isEmpty() ? defaultDirectory() : std::move(directory))
    , m_log(std::move(log))
{
    // The encoder's statistics would land on stderr at every file; our own lines say what failed.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
}

DictationAudioRecorder::~DictationAudioRecorder()
{
    discard();
    // The set-up reaches into this recorder until it ends.
    waitForEncoder();
}

QString DictationAudioRecorder::defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/zelm");
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::tempPath();
    return cache + QStringLiteral("/zelm");
}

double DictationAudioRecorder::voicedSecondsOf(const AudioBuffer& buffer)
{
    const int frames = buffer.frameLength();
    if (frames <= 0 || buffer.format().channelCount <= 0 || buffer.format().sampleRate <= 0)
        return 0;
    const float* samples = buffer.channel(0);
    const std::size_t stride = std::size_t(buffer.stride());
    float sum = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float s = samples[std::size_t(i) * stride];
        sum += s * s;
    }
    const float rms = std::sqrt(sum / float(frames));
    return rms > kVoicedRms ? double(frames) / buffer.format().sampleRate : 0.0;
}

void DictationAudioRecorder::start(const AudioFormat& format)
{
    std::lock_guard setUpLock(m_setUpLock);
    // Only after a start right after another, which gave the set-up no time to end.
    if (m_setUp.joinable())
        m_setUp.join();
    std::unique_lock lock(m_lock);
    if (m_file || m_path) // a caller that forgot to finish: the old recording has no owner now
        closeLocked(false);
    m_voicedSeconds = 0;
    const QString path = m_directory + QStringLiteral("/zelm-dictation-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");

    QString failure;
    const QByteArray dir = QFile::encodeName(m_directory);
    if (!format.isValid()) {
        failure = QStringLiteral("the input format has no sample rate or no channels");
    } else if (!QDir().mkpath(m_directory) || ::chmod(dir.constData(), 0700) != 0) {
        failure = QStringLiteral("cannot create the folder %1: %2").arg(m_directory, QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        // Created here, exclusively and private, before the muxer opens it.
        const QByteArray file = QFile::encodeName(path);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            ::close(fd);
            m_path = path;
            m_settingUp = true;
        }
    }
    if (!failure.isEmpty()) {
        log(QStringLiteral("Zelm audio recorder: cannot create file: ") + failure);
        return;
    }
    lock.unlock();
    try {
        m_setUp = std::thread([this, path, format] { setUpEncoder(path, format); });
    } catch (const std::system_error&) {
        setUpEncoder(path, format); // no thread to be had: here, then
    }
}

void DictationAudioRecorder::setUpEncoder(const QString& path, const AudioFormat& format)
{
    auto encoder = std::make_unique<Encoder>();
    const QString failure = encoder->open(path, format);
    std::lock_guard lock(m_lock);
    if (!m_settingUp || m_path != path) {
        // Discarded meanwhile; the muxer may have created the file again after the discard
        // deleted it.
        encoder.reset();
        QFile::remove(path);
        return;
    }
    m_settingUp = false;
    std::vector<AudioBuffer> early = std::exchange(m_early, {});
    if (!failure.isEmpty()) {
        encoder.reset();
        QFile::remove(path);
        m_path.reset();
        log(QStringLiteral("Zelm audio recorder: cannot create file: ") + failure);
        return;
    }
    m_file = std::move(encoder);
    for (const AudioBuffer& buffer : early) {
        if (!writeLocked(buffer))
            break;
    }
}

void DictationAudioRecorder::waitForEncoder()
{
    std::lock_guard setUpLock(m_setUpLock);
    if (m_setUp.joinable())
        m_setUp.join();
}

void DictationAudioRecorder::append(const AudioBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_settingUp)
        m_early.push_back(buffer);
    else if (m_file)
        writeLocked(buffer);
}

bool DictationAudioRecorder::writeLocked(const AudioBuffer& buffer)
{
    if (const int rc = m_file->write(buffer); rc < 0) {
        log(QStringLiteral("Zelm audio recorder: write failed: ") + avError(rc));
        m_file.reset();
        return false;
    }
    m_voicedSeconds += voicedSecondsOf(buffer);
    return true;
}

std::optional<DictationAudioRecorder::Recording> DictationAudioRecorder::finish()
{
    waitForEncoder();
    std::lock_guard lock(m_lock);
    std::optional<Recording> result;
    if (m_file && m_path) {
        if (const int rc = m_file->complete(); rc < 0) {
            log(QStringLiteral("Zelm audio recorder: write failed: ") + avError(rc));
        } else {
            result = Recording{QUrl::fromLocalFile(*m_path), m_voicedSeconds};
        }
    }
    closeLocked(result.has_value());
    return result;
}

void DictationAudioRecorder::discard()
{
    std::optional<QString> path;
    {
        std::lock_guard lock(m_lock);
        path = m_path;
        m_file.reset();
        m_path.reset();
        m_voicedSeconds = 0;
        m_settingUp = false;
        m_early.clear();
    }
    if (path)
        QFile::remove(*path);
}

// Forgets the current file. A file that was not completed holds nothing usable, only the
// user's voice: it is deleted.
void DictationAudioRecorder::closeLocked(bool complete)
{
    m_file.reset();
    if (m_path && !complete)
        QFile::remove(*m_path);
    m_path.reset();
    m_voicedSeconds = 0;
    m_settingUp = false;
    m_early.clear();
}

bool DictationAudioRecorder::isRecording() const
{
    std::lock_guard lock(m_lock);
    return m_file || m_settingUp;
}

double DictationAudioRecorder::voicedSeconds() const
{
    std::lock_guard lock(m_lock);
    return m_voicedSeconds;
}

void DictationAudioRecorder::log(const QString& line) const
{
    if (m_log) {
        m_log(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace zelm

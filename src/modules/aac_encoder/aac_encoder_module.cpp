// The module "aac-encoder": the recorder's AAC writer with FFmpeg, whose libraries a start of the
// program does not need.
#include "dictation/aac_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace zelm {

namespace {

constexpr int kBitRate = 48000;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One open .m4a file: the AAC encoder, the muxer and the FIFO that cuts input into codec frames.
class FfmpegAacFileWriter final : public AacFileWriter {
public:
    // Null until open() reaches them, so the destructor can clean up after a failure at any step.
    // The stream belongs to the format context and is not freed by itself.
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

    // The output file is closed before the context that points to it is freed. After complete()
    // that pointer is already null, so the file is not closed twice.
    ~FfmpegAacFileWriter() override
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
    std::string open(const char* file, int sampleRate, int channelCount)
    {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return "no AAC encoder is available";
        // The muxer is chosen by name, so the file's extension has no say in the container.
        int rc = avformat_alloc_output_context2(&format, nullptr, "ipod", file);
        if (rc < 0 || !format)
            return avError(rc);
        codec = avcodec_alloc_context3(aac);
        if (!codec)
            return avError(AVERROR(ENOMEM));
        channels = channelCount;
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = sampleRate;
        codec->bit_rate = kBitRate;
        codec->profile = FF_PROFILE_AAC_LOW;
        // One tick is one sample, which lets pts simply count samples: at 16000 Hz, pts 1024
        // stands for 64 ms.
        codec->time_base = AVRational{1, codec->sample_rate};
        av_channel_layout_default(&codec->ch_layout, channels);
        // Such containers keep the codec's setup data in the file header. The flag must be set
        // before avcodec_open2(), which produces that data.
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
        // The frame size is known only after the codec has been opened. Four frames are just the
        // initial room, as the FIFO grows when a write needs more.
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, codec->frame_size * 4);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!fifo || !frame || !packet)
            return avError(AVERROR(ENOMEM));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = codec->sample_rate;
        // The buffer is allocated for a full codec frame; encode() may later lower the sample
        // count but must not exceed it.
        frame->nb_samples = codec->frame_size;
        if ((rc = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout)) < 0
            || (rc = av_frame_get_buffer(frame, 0)) < 0)
            return avError(rc);
        // The file is created only after the encoder and buffers are ready, so their failure
        // leaves no file behind.
        if ((rc = avio_open(&format->pb, file, AVIO_FLAG_WRITE)) < 0)
            return avError(rc);
        if ((rc = avformat_write_header(format, nullptr)) < 0)
            return avError(rc);
        planes.resize(std::size_t(channels));
        return {};
    }

    // Accepts buffers of any length and encodes only full codec frames. With a frame size of 1024,
    // a buffer of 1600 samples encodes one frame and leaves 576 in the FIFO; a second one makes
    // 2176, which gives two frames and leaves 128.
    int write(const AudioBuffer& buffer) override
    {
        const int frames = buffer.frameLength();
        if (frames <= 0)
            return 0;
        const int available = std::min(buffer.format().channelCount, channels);
        // The scratch space grows and does not shrink. Planes lie one after another at a distance
        // of this buffer's length, so their pointers are set anew in each call.
        planar.resize(std::max(planar.size(), std::size_t(frames) * std::size_t(channels)));
        for (int c = 0; c < channels; ++c) {
            float* out = planar.data() + std::size_t(c) * std::size_t(frames);
            planes[std::size_t(c)] = out;
            // Channels the input lacks are filled with silence; channels beyond the file's count
            // are dropped, not mixed in.
            if (c >= available) {
                std::fill_n(out, frames, 0.0f);
                continue;
            }
            const float* in = buffer.channel(c);
            const int stride = buffer.stride();
            // The stride is the step between two samples of one channel: with a stride of 2, frame
            // 3 is read from in[6].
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

    // The short last frame goes in too.
    int complete() override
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
        // Closing flushes buffered bytes, so a write error may surface only here and is passed on.
        rc = avio_closep(&format->pb);
        return rc < 0 ? rc : 0;
    }

    std::string errorText(int code) const override { return avError(code); }

private:
    int encode(int samples)
    {
        // The encoder may still hold a reference to the previous frame's data; this gives the
        // frame a buffer of its own in that case.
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
        // The encoder may return no packet or several for one frame. EAGAIN means it wants more
        // input and EOF that it is flushed; both are the normal end here.
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            packet->stream_index = stream->index;
            // Writing the header may have changed the stream's time base, so packet times are
            // converted from samples to whatever it is now.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            rc = av_interleaved_write_frame(format, packet);
            // Output is buffered, so a failed disk write can show in the I/O context while the
            // call itself reports success.
            if (rc >= 0 && format->pb && format->pb->error < 0)
                rc = format->pb->error;
            if (rc < 0)
                return rc;
        }
    }
};

} // namespace

} // namespace zelm

// The module's entry point, with C linkage so that its name stays unmangled. The caller owns the
// returned writer; on failure the result is null and the reason goes to `error`, which may be
// null.
extern "C" __attribute__((visibility("default"))) zelm::AacFileWriter*
zelm_open_aac_file(const char* path, int sampleRate, int channels, std::string* error)
{
    // The encoder's statistics would land on stderr at every file; the recorder's own lines say
    // what failed.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // The level is process-wide and only ever lowered here; a quieter setting stays as it is.
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    auto writer = std::make_unique<zelm::FfmpegAacFileWriter>();
    std::string failure = writer->open(path, sampleRate, channels);
    if (!failure.empty()) {
        if (error)
            *error = std::move(failure);
        // The half-opened writer is destroyed here, and its destructor releases whatever open()
        // had acquired.
        return nullptr;
    }
    return writer.release();
}

// C linkage keeps parameter types out of the symbol name, so a signature that drifts from the
// header's type has to be caught at compile time.
static_assert(std::is_same_v<decltype(&zelm_open_aac_file), zelm::AacFileWriter::OpenFunction>);

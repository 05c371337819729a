#pragma once

#include <cstddef>
#include <vector>

namespace zelm {

// The shape of the audio an input delivers. Samples are always 32-bit float.
struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    // Interleaved: frame after frame, each holding one sample per channel. Planar: all of
    // channel 0, then all of channel 1, ...
    bool interleaved = true;

    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A block of float samples in a given format; owns its storage.
class AudioBuffer {
public:
    AudioBuffer() = default;
    AudioBuffer(const AudioFormat& format, int frameCapacity)
        : m_format(format)
        , m_frameCapacity(frameCapacity)
        , m_samples(std::size_t(frameCapacity) * std::size_t(format.channelCount), 0.0f)
    {
    }

    const AudioFormat& format() const { return m_format; }
    int frameCapacity() const { return m_frameCapacity; }
    int frameLength() const { return m_frameLength; }
    // Clamped to the capacity.
    void setFrameLength(int frames) { m_frameLength = frames < 0 ? 0 : (frames > m_frameCapacity ? m_frameCapacity : frames); }

    float* data() { return m_samples.data(); }
    const float* data() const { return m_samples.data(); }

    // Distance in samples between two frames of one channel.
    int stride() const { return m_format.interleaved ? m_format.channelCount : 1; }
    // First sample of a channel; step by stride() to walk its frames.
    const float* channel(int index) const
    {
        return m_samples.data() + (m_format.interleaved ? index : std::size_t(index) * std::size_t(m_frameCapacity));
    }
    float* channel(int index)
    {
        return m_samples.data() + (m_format.interleaved ? index : std::size_t(index) * std::size_t(m_frameCapacity));
    }
    float sample(int channelIndex, int frame) const { return channel(channelIndex)[std::size_t(frame) * std::size_t(stride())]; }
    void setSample(int channelIndex, int frame, float value) { channel(channelIndex)[std::size_t(frame) * std::size_t(stride())] = value; }

private:
    AudioFormat m_format;
    int m_frameCapacity = 0;
    int m_frameLength = 0;
    std::vector<float> m_samples;
};

} // namespace zelm

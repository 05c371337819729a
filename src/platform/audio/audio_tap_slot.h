#pragma once

#include "platform/audio/audio_input.h"

#include <algorithm>
#include <mutex>

namespace zelm {

// Holds an input's tap. Every call runs under one lock, so clearing the tap waits for a
// callback in progress and no callback starts afterwards.
class AudioTapSlot {
public:
    void set(AudioInput::Tap tap)
    {
        std::lock_guard lock(m_mutex);
        m_tap = std::move(tap);
    }
    void clear()
    {
        AudioInput::Tap old;
        {
            std::lock_guard lock(m_mutex);
            old.swap(m_tap);
        }
        // Whatever the tap captured dies outside the lock.
    }
    void deliver(const AudioBuffer& buffer)
    {
        std::lock_guard lock(m_mutex);
        if (m_tap)
            m_tap(buffer);
    }
    // Empties the slot and hands its tap over, once no callback is running.
    AudioInput::Tap take()
    {
        std::lock_guard lock(m_mutex);
        AudioInput::Tap tap;
        tap.swap(m_tap);
        return tap;
    }
    // Waits for a callback in progress without changing the tap.
    void barrier() { std::lock_guard lock(m_mutex); }

private:
    std::mutex m_mutex;
    AudioInput::Tap m_tap;
};

// Cuts a stream of interleaved float frames into buffers of exactly AudioInput::kTapFrames, but
// for the first one, which holds `firstFrames`.
class AudioReblocker {
public:
    explicit AudioReblocker(const AudioFormat& format, int firstFrames = AudioInput::kTapFrames)
        : m_buffer(AudioFormat{format.sampleRate, format.channelCount, true}, AudioInput::kTapFrames)
        , m_target(std::clamp(firstFrames, 1, AudioInput::kTapFrames))
    {
    }
    template <typename Emit>
    void push(const float* interleaved, long frames, Emit&& emit)
    {
        const int channels = m_buffer.format().channelCount;
        while (frames > 0) {
            const long room = m_target - m_filled;
            const long take = frames < room ? frames : room;
            std::copy_n(interleaved, take * channels, m_buffer.data() + std::size_t(m_filled) * std::size_t(channels));
            m_filled += int(take);
            interleaved += take * channels;
            frames -= take;
            if (m_filled == m_target) {
                m_buffer.setFrameLength(m_filled);
                emit(const_cast<const AudioBuffer&>(m_buffer));
                m_filled = 0;
                m_target = AudioInput::kTapFrames;
            }
        }
    }
    // Forgets the frames of an unfinished buffer; the next one is a whole one.
    void reset()
    {
        m_filled = 0;
        m_target = AudioInput::kTapFrames;
    }
    // Emits what is left as a short buffer.
    template <typename Emit>
    void flush(Emit&& emit)
    {
        if (m_filled == 0)
            return;
        m_buffer.setFrameLength(m_filled);
        emit(const_cast<const AudioBuffer&>(m_buffer));
        m_filled = 0;
    }

private:
    AudioBuffer m_buffer;
    int m_filled = 0;
    int m_target;
};

} // namespace zelm

/*
 * Checks what a tap receives from an audio input: buffers of the expected lengths, in order, and
 * none once stop() has returned. The in-memory tests know every sample and compare exactly; the
 * device tests can check only lengths, format, threads and timing, and skip themselves when there
 * is no default input device. Taps run on another thread, so their records are atomic, behind a
 * mutex, or read only after the input has finished. A device can stay open after its input is
 * gone, so one device test can affect the next.
 */
#include "platform/audio/file_audio_input.h"
#include "common/missing.h"
#include "modules/qt_audio_input/qt_audio_input.h"

#include <gtest/gtest.h>

#include <QMediaDevices>

#include <QFuture>

#include <atomic>
#include <memory>
#include <chrono>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>

using namespace zelm;

namespace {

// Interleaved samples from 0 up to just below 1, repeating after 10007 samples: sample 10006 is
// 10006/10007 and sample 10007 is 0 again. A stereo buffer of 1024 frames holds 2048 samples,
// which does not divide that period, so a lost, doubled or swapped buffer shows up in a
// comparison.
std::vector<float> ramp(long frames, int channels)
{
    std::vector<float> samples(std::size_t(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 10007) / 10007.0f;
    return samples;
}

} // namespace

TEST(FileAudioInput, FeedsEveryFrameInOrderIn1024FrameBuffers)
{
    const AudioFormat format{44100, 2, true};
    // 5220 frames: five whole buffers and a tail of 100, which must arrive as a short buffer and
    // be neither dropped nor padded.
    const long frames = 5 * 1024 + 100;
    const std::vector<float> samples = ramp(frames, 2);
    FileAudioInput input(samples, format);
    std::vector<float> received;
    std::vector<int> lengths;
    input.installTap([&](const AudioBuffer& buffer) {
        EXPECT_EQ(buffer.format(), format);
        lengths.push_back(buffer.frameLength());
        // frameLength() counts frames, and a stereo frame is two floats, so a full buffer adds
        // 2048 values.
        received.insert(received.end(), buffer.data(), buffer.data() + buffer.frameLength() * 2);
    });
    ASSERT_FALSE(input.start().has_value());
    // Waiting comes before the stop, which could otherwise cut off the buffers still to come. The
    // two vectors have no lock, so they are read only after both calls.
    ASSERT_TRUE(input.waitUntilFinished(5000));
    input.stop();
    EXPECT_EQ(lengths, (std::vector<int>{1024, 1024, 1024, 1024, 1024, 100}));
    EXPECT_EQ(received, samples);
}

TEST(FileAudioInput, StopAndRemoveTapWaitForARunningCallback)
{
    // Both calls make the same promise: a callback already running has ended when they return, and
    // no new one begins.
    for (const bool removeTapFirst : {false, true}) {
        SCOPED_TRACE(removeTapFirst ? "removeTap" : "stop");
        // One second of audio at real-time pace, so more buffers are still due when the input is
        // stopped; without them the check for late calls would prove nothing.
        FileAudioInput input(ramp(48000, 1), AudioFormat{48000, 1, true}, FileAudioInput::Pace::RealTime);
        std::atomic<bool> inCallback{false};
        std::atomic<int> callsAfterReturn{0};
        std::atomic<bool> returned{false};
        input.installTap([&](const AudioBuffer&) {
            // Counts only callbacks that begin after the stopping call has returned.
            if (returned.load())
                ++callsAfterReturn;
            inCallback = true;
            // Holds the callback open long enough for the main thread to call stop() or
            // removeTap() in the middle of it.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            inCallback = false;
        });
        ASSERT_FALSE(input.start().has_value());
        // Stopping before a callback has begun would leave nothing to wait for, and the test would
        // pass without testing it.
        while (!inCallback.load())
            std::this_thread::yield();
        if (removeTapFirst)
            input.removeTap();
        else
            input.stop();
        returned = true;
        // Had the call returned early, the callback would still be in its 60 ms sleep and the flag
        // would be true.
        EXPECT_FALSE(inCallback.load());
        // A buffer of 1024 frames lasts about 21 ms at 48000 Hz, so at least four more would fall
        // due in this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(callsAfterReturn.load(), 0);
        // After removeTap() the input is still running and is ended here; in the other round this
        // is a second stop, which must do no harm.
        input.stop();
    }
}

TEST(FileAudioInput, RealTimePaceTakesAboutTheAudiosDuration)
{
    // 12000 frames at 48000 Hz last 0.25 s: eleven full buffers and one of 736 frames.
    FileAudioInput input(ramp(12000, 1), AudioFormat{48000, 1, true}, FileAudioInput::Pace::RealTime);
    input.installTap([](const AudioBuffer&) {});
    const auto began = std::chrono::steady_clock::now();
    ASSERT_FALSE(input.start().has_value());
    ASSERT_TRUE(input.waitUntilFinished(5000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The last buffer starts at 11 * 1024 frames, about 0.235 s in.
    EXPECT_GT(seconds, 0.2);
    // The lower bound catches an input that ignores the pace; the upper one leaves room for a busy
    // machine.
    EXPECT_LT(seconds, 1.5);
}

TEST(AudioReblocker, CutsUnevenChunksIntoFullBuffersWithoutLosingFrames)
{
    const AudioFormat format{48000, 2, true};
    const std::vector<float> samples = ramp(5000, 2);
    // The tail is left out of the lengths and worked out later: 5000 - 4 * 1024 = 904 frames in
    // the first case, 5000 - 512 - 4 * 1024 = 392 in the second.
    struct Case {
        int firstFrames;
        std::vector<int> lengths; // before the flush
    };
    // A short first buffer (a device just opened) shifts the cuts; nothing is lost either way,
    // and after a reset the next buffer is a whole one.
    for (const Case& c : {Case{1024, {1024, 1024, 1024, 1024}}, Case{512, {512, 1024, 1024, 1024, 1024}}}) {
        SCOPED_TRACE(c.firstFrames);
        AudioReblocker reblocker(format, c.firstFrames);
        std::vector<float> received;
        std::vector<int> lengths;
        auto collect = [&](const AudioBuffer& buffer) {
            lengths.push_back(buffer.frameLength());
            received.insert(received.end(), buffer.data(), buffer.data() + buffer.frameLength() * 2);
        };
        long offset = 0;
        // The chunks add up to 5000 frames. With a first buffer of 1024, 1 + 1023 fill it exactly,
        // 700 wait, 3000 more make 3700 and give three buffers with 628 left, and 276 bring the
        // rest to 904.
        for (const long chunk : {1L, 1023L, 700L, 3000L, 276L}) {
            // The offset is in frames, hence the factor of two for stereo. The lengths are
            // compared right after the loop, so push must hand over its full buffers before it
            // returns.
            reblocker.push(samples.data() + offset * 2, chunk, collect);
            offset += chunk;
        }
        EXPECT_EQ(lengths, c.lengths);
        reblocker.flush(collect);
        EXPECT_EQ(lengths.back(), 5000 - std::accumulate(c.lengths.begin(), c.lengths.end(), 0));
        EXPECT_EQ(received, samples);

        // No buffer may come out here. If reset kept the 700 waiting frames, 1723 would be enough
        // for one; if it brought back a short first buffer of 512, 1023 would be enough too.
        lengths.clear();
        reblocker.push(samples.data(), 700, collect);
        reblocker.reset();
        reblocker.push(samples.data(), 1023, collect);
        EXPECT_TRUE(lengths.empty());
    }
}

TEST(QtAudioInput, NoDeviceIsAStartErrorWithAClearText)
{
    // A default-constructed QAudioDevice is null, so this runs the same on a machine that has a
    // microphone.
    QtAudioInput input{QAudioDevice()};
    EXPECT_FALSE(input.format().isValid());
    const auto error = input.start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, QStringLiteral("No audio input device is available."));
    EXPECT_FALSE(input.isRunning());
    // Stopping after a failed start must be harmless.
    input.stop();
}

TEST(QtAudioInput, CapturesBuffersOfItsFormatFromTheDefaultDeviceFirstAShortOne)
{
    if (QMediaDevices::defaultAudioInput().isNull())
        ZELM_SKIP_MISSING() << "no audio input device (no PulseAudio server)";
    // A device an earlier test left open would hand over its pre-roll, not a fresh one's audio.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         QtAudioInput::isDeviceKeptOpen() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QtAudioInput input;
    const AudioFormat format = input.format();
    ASSERT_TRUE(format.isValid());
    std::mutex mutex;
    std::vector<int> lengths;
    std::atomic<bool> wrongFormat{false};
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> onMainThread{false};
    // The tap only notes what it sees; the main thread judges it once the capture is over.
    input.installTap([&](const AudioBuffer& buffer) {
        if (!(buffer.format() == format))
            wrongFormat = true;
        if (std::this_thread::get_id() == mainThread)
            onMainThread = true;
        std::lock_guard lock(mutex);
        lengths.push_back(buffer.frameLength());
    });
    const auto error = input.start();
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            // The lock is released before the sleep below, so the tap is not held up while this
            // thread waits.
            std::lock_guard lock(mutex);
            if (lengths.size() >= 5)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no audio arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    input.stop();
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex);
        // Taken once stop() has returned; the same count is expected again after a pause, when a
        // late buffer would have had time to arrive.
        count = lengths.size();
        // The first audio of the device just opened comes without waiting for a whole buffer.
        EXPECT_EQ(lengths.front(), AudioInput::kFirstTapFrames);
        for (std::size_t i = 1; i < lengths.size(); ++i)
            EXPECT_EQ(lengths[i], AudioInput::kTapFrames);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(mutex);
    EXPECT_EQ(lengths.size(), count) << "no buffer after stop";
    EXPECT_FALSE(wrongFormat.load());
    EXPECT_FALSE(onMainThread.load());
}

// The device opens and closes on the capture thread. Whatever the order, a tap is never called
// once stop has returned, the start always gets its answer, and an input that dies while its
// device is still closing takes nothing with it that the closing needs.
TEST(QtAudioInput, OpensAndClosesWithoutTheCallerAndNoBufferFollowsTheStop)
{
    if (QMediaDevices::defaultAudioInput().isNull())
        ZELM_SKIP_MISSING() << "no audio input device (no PulseAudio server)";
    // Stopped before the device had a chance to open, then gone at once.
    {
        auto input = std::make_unique<QtAudioInput>();
        // The tap shares ownership of the counter, so the counter lives as long as the tap does,
        // even if that is longer than the input.
        auto calls = std::make_shared<std::atomic<int>>(0);
        input->installTap([calls](const AudioBuffer&) { ++*calls; });
        QFuture<std::optional<QString>> opened = input->startWithoutWaiting();
        input->removeTap();
        input->stop();
        // Compared with this count and not with zero, since the device may have delivered
        // something before the stop.
        const int atStop = calls->load();
        // The input dies before its start has been answered, yet the future must still finish.
        input.reset();
        opened.waitForFinished();
        // A cancelled future would also end the wait, but with no result. Whether the answer is an
        // error is left open here.
        ASSERT_EQ(opened.resultCount(), 1);
        EXPECT_EQ(calls->load(), atStop);
    }
    // Running, then stopped while buffers flow: the next input opens while this one closes.
    for (int round = 0; round < 3; ++round) {
        auto input = std::make_unique<QtAudioInput>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto afterStop = std::make_shared<std::atomic<bool>>(false);
        auto late = std::make_shared<std::atomic<int>>(0);
        input->installTap([calls, afterStop, late](const AudioBuffer&) {
            if (afterStop->load())
                ++*late;
            ++*calls;
        });
        QFuture<std::optional<QString>> opened = input->startWithoutWaiting();
        opened.waitForFinished();
        ASSERT_FALSE(opened.result().has_value()) << opened.result()->toStdString();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Three buffers show that audio is flowing, so the stop below falls into a running stream.
        while (calls->load() < 3) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no audio arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(input->isRunning());
        input->stop();
        // Set only after stop() has returned, so a callback that stop() was still waiting for is
        // not counted as late.
        afterStop->store(true);
        EXPECT_FALSE(input->isRunning());
        input.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(late->load(), 0) << "a buffer reached the tap after stop returned";
    }
}

// A device stays open a while after a stop: the next start gets the audio from just before it at
// once, and a device nobody takes closes when its time is up.
TEST(QtAudioInput, AStartSoonAfterAStopGetsTheAudioFromJustBeforeIt)
{
    if (QMediaDevices::defaultAudioInput().isNull())
        ZELM_SKIP_MISSING() << "no audio input device (no PulseAudio server)";
    using namespace std::chrono_literals;
    // The condition is evaluated once more at the end, so a change during the last sleep still
    // counts; false means ten seconds went by without it.
    auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return condition();
    };
    {
        QtAudioInput first;
        // Far longer than the pause before the second input starts, so the device cannot time out
        // in between.
        first.setKeptOpenAfterStop(30s);
        auto calls = std::make_shared<std::atomic<int>>(0);
        first.installTap([calls](const AudioBuffer&) { ++*calls; });
        ASSERT_FALSE(first.start().has_value());
        ASSERT_TRUE(waitFor([&] { return calls->load() >= 2; })) << "no audio arrived";
        // The input is destroyed right after this, and the device must outlive it to be found open
        // below.
        first.stop();
    }
    EXPECT_TRUE(QtAudioInput::isDeviceKeptOpen());
    // Long enough for the device to have heard two buffers' worth since the stop.
    std::this_thread::sleep_for(300ms);

    QtAudioInput second;
    // This input's own time applies after its stop, which lets the test see the device close
    // within the ten seconds of waitFor.
    second.setKeptOpenAfterStop(200ms);
    auto lengths = std::make_shared<std::vector<int>>();
    auto mutex = std::make_shared<std::mutex>();
    second.installTap([lengths, mutex](const AudioBuffer& buffer) {
        std::lock_guard lock(*mutex);
        lengths->push_back(buffer.frameLength());
    });
    QFuture<std::optional<QString>> opened = second.startWithoutWaiting();
    opened.waitForFinished();
    ASSERT_FALSE(opened.result().has_value()) << opened.result()->toStdString();
    // The query speaks of a device waiting without an input: it turns false when one takes the
    // device, although the device itself stays open.
    EXPECT_FALSE(QtAudioInput::isDeviceKeptOpen()) << "the second input took it";
    EXPECT_TRUE(second.isRunning());
    {
        std::lock_guard lock(*mutex);
        EXPECT_GE(lengths->size(), 1u) << "the audio from before the start is there once the start returns";
    }
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(*mutex);
        return lengths->size() >= 5;
    })) << "live audio follows";
    second.stop();
    {
        std::lock_guard lock(*mutex);
        // No short first buffer this time, because the device was not newly opened; the audio from
        // before the start comes in whole buffers too.
        for (const int length : *lengths)
            EXPECT_EQ(length, AudioInput::kTapFrames);
    }
    EXPECT_TRUE(QtAudioInput::isDeviceKeptOpen());
    EXPECT_TRUE(waitFor([] { return !QtAudioInput::isDeviceKeptOpen(); })) << "closed when its time is up";

    // Kept open for no time: closed at the stop.
    QtAudioInput third;
    third.setKeptOpenAfterStop(0ms);
    // No tap is installed, and the start must succeed all the same.
    ASSERT_FALSE(third.start().has_value());
    third.stop();
    EXPECT_FALSE(QtAudioInput::isDeviceKeptOpen());
}

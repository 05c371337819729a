#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct ps_decoder_s;

namespace zelm {

// The English on-device model, loaded once per process and shared as a pool of decoders: a
// recogniser borrows one for its life and gives it back, so the next recogniser finds it loaded.
// A second decoder is loaded only while two recognisers decode at once.
class PocketsphinxModel {
public:
    using Load = std::function<ps_decoder_s*()>;
    using Free = std::function<void(ps_decoder_s*)>;

    static PocketsphinxModel& shared();
    // A pool over another loader, for tests. Like the shared model it must outlive every thread
    // that holds or returns one of its decoders.
    PocketsphinxModel(Load load, Free free, std::chrono::milliseconds returnWait);
    static QString modelDirectory();
    // The first pronunciation the model's full dictionary gives each of these words, read from
    // its file in one pass: the decoders hold the common words only.
    static QHash<QByteArray, QByteArray> dictionaryPronunciations(const QSet<QByteArray>& words);
    // Adds a word to a decoder of this model's; `update` rebuilds the search, so pass it with the
    // last of several words. A word the language model lacks gets the probability the installed
    // model would give it, though the decoder holds a model of the common words only. False when
    // the decoder refuses the word.
    static bool addWord(ps_decoder_s* decoder, const QByteArray& word, const QByteArray& phones, bool update);

    // The model's files are installed.
    bool isInstalled() const;
    // Starts loading a decoder on a background thread, once; returns at once.
    void preload();
    // Blocks until a decoder is free or loaded: call it off the main thread. Null when the model
    // cannot be loaded. The decoder goes back to the pool when the last copy is released.
    std::shared_ptr<ps_decoder_s> acquire();
    // How many decoders this process has loaded.
    int loadCount() const { return m_loads.load(); }
    // Decoders loaded and waiting in the pool for the next recogniser.
    int idleCount()
    {
        std::lock_guard lock(m_mutex);
        return int(m_idle.size());
    }
    // Decoders loaded now, in the pool or lent out.
    int residentCount()
    {
        std::lock_guard lock(m_mutex);
        return m_total;
    }
    // Frees the decoders waiting in the pool; the next acquire (or preload) loads one again.
    void releaseIdle();

private:
    PocketsphinxModel();
    // Loads one decoder with the lock released meanwhile; counts it in the total.
    ps_decoder_s* loadLocked(std::unique_lock<std::mutex>& lock);
    std::shared_ptr<ps_decoder_s> lease(ps_decoder_s* decoder);

    const Load m_load;
    const Free m_free;
    // How long a recogniser waits for a decoder another one is giving back before loading its own.
    const std::chrono::milliseconds m_returnWait;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ps_decoder_s*> m_idle;
    int m_total = 0;
    bool m_loading = false;
    bool m_preloadStarted = false;
    // Counts releases: a preload that starts or ends after one loads for nobody.
    int m_releases = 0;
    std::atomic<int> m_loads{0};
};

} // namespace zelm

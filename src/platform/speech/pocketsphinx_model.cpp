/*
 * Shares a small pool of pocketsphinx decoders between decoding threads, since loading one is slow
 * enough to be done without the lock. acquire() hands out an idle decoder, waits for one or loads
 * one, and the lease's deleter puts it back. m_mutex guards the idle list, the counts and
 * m_loading; m_changed is notified after each load and each return, which is what acquire() sleeps
 * on. Loads never overlap, because both callers of loadLocked() check m_loading first.
 */
#include "platform/speech/pocketsphinx_model.h"

#include <QFileInfo>

#include <pocketsphinx.h>

#include <chrono>
#include <thread>

namespace zelm {

namespace {
constexpr std::size_t kMaxIdle = 2;

ps_decoder_s* loadInstalledModel()
{
    const QByteArray dir = QFile::encodeName(PocketsphinxModel::modelDirectory());
    const QByteArray hmm = dir + "/en-us";
    const QByteArray lm = dir + "/en-us.lm.bin";
    const QByteArray dict = dir + "/cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    // The decoder retains the configuration for itself, so this drops only the reference taken
    // here, whether or not ps_init succeeded.
    cmd_ln_free_r(config);
    return decoder;
}
} // namespace

PocketsphinxModel::PocketsphinxModel(Load load, Free free, std::chrono::milliseconds returnWait)
    : m_load(std::move(load)), m_free(std::move(free)), m_returnWait(returnWait)
{
}

PocketsphinxModel::PocketsphinxModel()
    : PocketsphinxModel([this] { return isInstalled() ? loadInstalledModel() : nullptr; }, [](ps_decoder_s* decoder) { ps_free(decoder); },
                        std::chrono::milliseconds(500))
{
}

PocketsphinxModel& PocketsphinxModel::shared()
{
    // Never destroyed: decoding threads may still hold decoders while the process exits.
    static auto* model = new PocketsphinxModel();
    return *model;
}

QString PocketsphinxModel::modelDirectory()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketsphinxModel::isInstalled() const
{
    const QString dir = modelDirectory();
    return QFileInfo(dir + QStringLiteral("/en-us/mdef")).isFile() && QFileInfo(dir + QStringLiteral("/en-us.lm.bin")).isFile()
        && QFileInfo(dir + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

void PocketsphinxModel::preload()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_preloadStarted || m_total > 0)
            return;
        m_preloadStarted = true;
    }
    // The decoder goes straight into the pool: were it leased and handed back, a recogniser woken
    // by the end of the load could find the pool still empty and load a second one.
    std::thread([this] {
        // An acquire() may have begun or finished a load since the first check, so the state is
        // tested again.
        std::unique_lock lock(m_mutex);
        if (m_total > 0 || m_loading)
            return;
        if (ps_decoder_s* decoder = loadLocked(lock))
            m_idle.push_back(decoder);
    }).detach();
}

// Enter with the lock held; it is held again on return, but state read before the call may be
// stale. A failed load leaves m_total as it was, so a later acquire() can try again.
ps_decoder_s* PocketsphinxModel::loadLocked(std::unique_lock<std::mutex>& lock)
{
    m_loading = true;
    lock.unlock();
    ps_decoder_s* decoder = m_load();
    lock.lock();
    m_loading = false;
    if (decoder) {
        ++m_total;
        ++m_loads;
    }
    m_changed.notify_all();
    return decoder;
}

std::shared_ptr<ps_decoder_s> PocketsphinxModel::lease(ps_decoder_s* decoder)
{
    return std::shared_ptr<ps_decoder_s>(decoder, [this](ps_decoder_s* returned) {
        std::lock_guard lock(m_mutex);
        // With three decoders out, the first two returned become idle; the third is freed and
        // m_total drops from 3 to 2.
        if (m_idle.size() < kMaxIdle) {
            m_idle.push_back(returned);
        } else {
            m_free(returned);
            --m_total;
        }
        m_changed.notify_all();
    });
}

std::shared_ptr<ps_decoder_s> PocketsphinxModel::acquire()
{
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + m_returnWait;
    for (;;) {
        if (!m_idle.empty()) {
            ps_decoder_s* decoder = m_idle.back();
            m_idle.pop_back();
            return lease(decoder);
        }
        if (m_loading) {
            m_changed.wait(lock);
            // A load can outlast the wait; whoever took the new decoder may be about to return it.
            deadline = std::chrono::steady_clock::now() + m_returnWait;
            continue;
        }
        // With no decoder in existence there is nothing to wait for. Otherwise the fixed deadline
        // (500 ms by default) bounds the wait, however often m_changed wakes it.
        if (m_total == 0 || std::chrono::steady_clock::now() >= deadline) {
            ps_decoder_s* decoder = loadLocked(lock);
            return decoder ? lease(decoder) : nullptr;
        }
        m_changed.wait_until(lock, deadline);
    }
}

} // namespace zelm

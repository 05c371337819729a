#include "modules/pocketsphinx/pocketsphinx_model.h"

#include "modules/pocketsphinx/trie_language_model_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace zelm {

namespace {
constexpr std::size_t kMaxIdle = 2;
// The live transcript and the "heard nothing" check need the common words only; each word of the
// lexicon tree costs resident memory for the decoder's life.
constexpr std::size_t kResidentVocabulary = 20000;
constexpr char kSearch[] = "_default";
// How many words of the installed language model the loaded ones leave out.
std::atomic<std::int64_t> leftOutWords{0};

struct CmdLnFree {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct NgramModelFree {
    void operator()(ngram_model_t* model) const { ngram_model_free(model); }
};
struct LogmathFree {
    void operator()(logmath_t* logmath) const { logmath_free(logmath); }
};

// The word a dictionary line gives a pronunciation for, and where the pronunciation starts;
// alternative pronunciations are "word(2)".
std::pair<QByteArray, qsizetype> dictionaryEntry(const QByteArray& line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n')
        ++end;
    const qsizetype variant = line.left(end).indexOf('(');
    return {line.left(variant >= 0 ? variant : end), end};
}

// Which words of a language model the decoder gets a pronunciation for, by word id: the most
// probable ones by unigram score, and the sentence markers (-1 where the model lacks one).
std::vector<bool> residentVocabulary(const std::vector<float>& unigramScores, std::initializer_list<std::int64_t> markers,
                                     std::int64_t unknown)
{
    const auto size = std::int64_t(unigramScores.size());
    std::vector<std::pair<float, std::int64_t>> ranked; // score, word id
    ranked.reserve(unigramScores.size());
    for (std::int64_t wid = 0; wid < size; ++wid)
        ranked.emplace_back(unigramScores[std::size_t(wid)], wid);
    const std::size_t kept = std::min(ranked.size(), kResidentVocabulary);
    std::nth_element(ranked.begin(), ranked.begin() + std::ptrdiff_t(kept), ranked.end(), std::greater<>());
    std::vector<bool> resident(unigramScores.size(), false);
    for (std::size_t i = 0; i < kept; ++i)
        resident[std::size_t(ranked[i].second)] = true;
    for (const std::int64_t wid : markers) {
        if (wid >= 0 && wid < size)
            resident[std::size_t(wid)] = true;
    }
    // Words the model lacks are looked up as this one.
    if (unknown >= 0 && unknown < size)
        resident[std::size_t(unknown)] = false;
    return resident;
}

std::vector<bool> residentVocabulary(ngram_model_t* model)
{
    std::vector<float> scores(std::size_t(ngram_model_get_counts(model)[0]));
    for (std::size_t wid = 0; wid < scores.size(); ++wid) {
        int32 used = 0;
        scores[wid] = float(ngram_ng_score(model, int32(wid), nullptr, 0, &used));
    }
    return residentVocabulary(scores, {ngram_wid(model, "<s>"), ngram_wid(model, "</s>")}, ngram_unknown_wid(model));
}

// The installed model cut down to the resident vocabulary, in an anonymous file: its n-grams of
// resident words alone, which score as in the whole model, and none of its other words. The
// unknown word stays, so words the model lacks are looked up as before.
struct CutLanguageModel {
    int fd = -1;
    QSet<QByteArray> residentWords;
};

std::optional<CutLanguageModel> cutLanguageModel(const QString& path)
{
    const TrieLanguageModelFile whole(path);
    if (!whole.isValid())
        return std::nullopt;
    std::vector<float> scores(whole.words().size());
    for (std::size_t wid = 0; wid < scores.size(); ++wid)
        scores[wid] = whole.unigramScore(std::uint32_t(wid));
    const std::int64_t unknown = whole.wordId("<UNK>");
    std::vector<bool> kept = residentVocabulary(scores, {whole.wordId("<s>"), whole.wordId("</s>")}, unknown);
    CutLanguageModel cut;
    for (std::size_t wid = 0; wid < kept.size(); ++wid) {
        if (kept[wid])
            cut.residentWords.insert(whole.words()[wid].toByteArray());
    }
    if (unknown >= 0)
        kept[std::size_t(unknown)] = true;
    cut.fd = memfd_create("zelm-language-model", MFD_CLOEXEC);
    if (cut.fd < 0)
        return std::nullopt;
    if (!whole.writeKeeping(kept, cut.fd)) {
        close(cut.fd);
        return std::nullopt;
    }
    leftOutWords = std::int64_t(kept.size()) - std::count(kept.begin(), kept.end(), true);
    return cut;
}

// The lines of the pronunciation dictionary whose word is in the resident vocabulary: the search
// never reaches words the language model lacks, and rare words only cost memory. The lines go to
// an anonymous file the decoder reads by its /proc path; -1 when none can be made.
int residentWordsDictionary(const QString& path, const std::function<bool(const QByteArray&)>& isResident)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return -1;
    const int fd = memfd_create("zelm-dictionary", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    QFile target;
    if (!target.open(fd, QIODevice::WriteOnly)) {
        close(fd);
        return -1;
    }
    while (!source.atEnd()) {
        const QByteArray line = source.readLine();
        const QByteArray word = dictionaryEntry(line).first;
        if (!word.isEmpty() && isResident(word))
            target.write(line);
    }
    if (!target.flush() || source.error() != QFile::NoError) {
        target.close();
        close(fd);
        return -1;
    }
    target.close();
    return fd;
}

ps_decoder_s* loadInstalledModel()
{
    const QByteArray dir = QFile::encodeName(PocketsphinxModel::modelDirectory());
    const QByteArray hmm = dir + "/en-us";
    const QString lmPath = PocketsphinxModel::modelDirectory() + QStringLiteral("/en-us.lm.bin");
    const QString dictPath = PocketsphinxModel::modelDirectory() + QStringLiteral("/cmudict-en-us.dict");
    // Quiet from the first line read; a -logfn would reopen the log file under a decoding thread.
    err_set_logfp(nullptr);
    const std::unique_ptr<cmd_ln_t, CmdLnFree> defaults(cmd_ln_init(nullptr, ps_args(), TRUE, nullptr));
    if (!defaults)
        return nullptr;

    const std::optional<CutLanguageModel> cut = cutLanguageModel(lmPath);
    QByteArray lmFile;
    int dictionary = -1;
    if (cut) {
        lmFile = "/proc/self/fd/" + QByteArray::number(cut->fd);
        dictionary = residentWordsDictionary(dictPath, [&cut](const QByteArray& word) { return cut->residentWords.contains(word); });
    } else {
        // The whole model ranks its words here, and is read again below for the decoder.
        const std::unique_ptr<logmath_t, LogmathFree> logmath(logmath_init(cmd_ln_float32_r(defaults.get(), "-logbase"), 0, FALSE));
        lmFile = QFile::encodeName(lmPath);
        const std::unique_ptr<ngram_model_t, NgramModelFree> whole(ngram_model_read(defaults.get(), lmFile.constData(), NGRAM_AUTO, logmath.get()));
        if (!whole)
            return nullptr;
        leftOutWords = 0;
        const std::vector<bool> resident = residentVocabulary(whole.get());
        dictionary = residentWordsDictionary(dictPath, [&](const QByteArray& word) {
            const int32 wid = ngram_wid(whole.get(), word.constData());
            return wid >= 0 && std::size_t(wid) < resident.size() && resident[std::size_t(wid)];
        });
    }
    const QByteArray dict = dictionary >= 0 ? "/proc/self/fd/" + QByteArray::number(dictionary) : QFile::encodeName(dictPath);
    const std::unique_ptr<cmd_ln_t, CmdLnFree> config(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), nullptr));
    ps_decoder_t* decoder = config ? ps_init(config.get()) : nullptr;
    if (dictionary >= 0)
        close(dictionary);
    // A language model uses the log tables it is read with for its whole life, words added
    // included: the decoder's own last as long as the model can.
    std::unique_ptr<ngram_model_t, NgramModelFree> lm(
        decoder ? ngram_model_read(defaults.get(), lmFile.constData(), cut ? NGRAM_BIN : NGRAM_AUTO, ps_get_logmath(decoder)) : nullptr);
    if (cut) {
        close(cut->fd);
        if (decoder && !lm) {
            // The whole model serves the same words.
            leftOutWords = 0;
            lm.reset(ngram_model_read(defaults.get(), QFile::encodeName(lmPath).constData(), NGRAM_AUTO, ps_get_logmath(decoder)));
        }
    }
    if (decoder && (!lm || ps_set_lm(decoder, kSearch, lm.get()) < 0 || ps_set_search(decoder, kSearch) < 0)) {
        ps_free(decoder);
        return nullptr;
    }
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

QHash<QByteArray, QByteArray> PocketsphinxModel::dictionaryPronunciations(const QSet<QByteArray>& words)
{
    QHash<QByteArray, QByteArray> found;
    QFile source(modelDirectory() + QStringLiteral("/cmudict-en-us.dict"));
    if (words.isEmpty() || !source.open(QIODevice::ReadOnly))
        return found;
    while (!source.atEnd() && found.size() < words.size()) {
        const QByteArray line = source.readLine();
        const auto [word, end] = dictionaryEntry(line);
        if (!words.contains(word) || found.contains(word))
            continue;
        const QByteArray phones = line.mid(end).simplified();
        if (!phones.isEmpty())
            found.insert(word, phones);
    }
    return found;
}

bool PocketsphinxModel::addWord(ps_decoder_s* decoder, const QByteArray& word, const QByteArray& phones, bool update)
{
    // The library gives a word new to a language model the probability of one in as many words as
    // the model then counts: weighted down by the words left out, that is the whole model's count.
    const std::int64_t leftOut = leftOutWords.load();
    ngram_model_t* set = leftOut > 0 ? ps_get_lm(decoder, kSearch) : nullptr;
    if (set && ngram_model_set_count(set) == 1) {
        ngram_model_set_iter_t* only = ngram_model_set_iter(set);
        const char* name = nullptr;
        ngram_model_t* lm = only ? ngram_model_set_iter_model(only, &name) : nullptr;
        if (only)
            ngram_model_set_iter_free(only);
        if (lm && ngram_wid(lm, word.constData()) == ngram_unknown_wid(lm)) {
            const double counted = double(ngram_model_get_counts(lm)[0]) + 1;
            ngram_model_add_word(lm, word.constData(), float32(counted / (counted + double(leftOut))));
        }
    }
    return ps_add_word(decoder, word.constData(), phones.constData(), update ? TRUE : FALSE) >= 0;
}

bool PocketsphinxModel::isInstalled() const
{
    const QString dir = modelDirectory();
    return QFileInfo(dir + QStringLiteral("/en-us/mdef")).isFile() && QFileInfo(dir + QStringLiteral("/en-us.lm.bin")).isFile()
        && QFileInfo(dir + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

void PocketsphinxModel::preload()
{
    int releases = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_preloadStarted || m_total > 0)
            return;
        m_preloadStarted = true;
        releases = m_releases;
    }
    // The decoder goes straight into the pool: were it leased and handed back, a recogniser woken
    // by the end of the load could find the pool still empty and load a second one.
    std::thread([this, releases] {
        std::unique_lock lock(m_mutex);
        // On a busy machine this thread can start after the decoder it was for has been used
        // and released: loading then would keep a model in memory that nobody asked for.
        if (m_total > 0 || m_loading || m_releases != releases)
            return;
        ps_decoder_s* decoder = loadLocked(lock);
        if (!decoder)
            return;
        if (m_releases == releases) {
            m_idle.push_back(decoder);
            return;
        }
        --m_total;
        m_changed.notify_all();
        lock.unlock();
        m_free(decoder);
    }).detach();
}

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
        if (m_idle.size() < kMaxIdle) {
            m_idle.push_back(returned);
        } else {
            m_free(returned);
            --m_total;
        }
        m_changed.notify_all();
    });
}

void PocketsphinxModel::releaseIdle()
{
    std::vector<ps_decoder_s*> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_idle);
        m_total -= int(released.size());
        m_preloadStarted = false;
        ++m_releases;
        m_changed.notify_all();
    }
    for (ps_decoder_s* decoder : released)
        m_free(decoder);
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
        if (m_total == 0 || std::chrono::steady_clock::now() >= deadline) {
            ps_decoder_s* decoder = loadLocked(lock);
            return decoder ? lease(decoder) : nullptr;
        }
        m_changed.wait_until(lock, deadline);
    }
}

} // namespace zelm

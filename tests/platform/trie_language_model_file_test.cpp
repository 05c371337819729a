/*
 * Checks language models cut down to their most probable words against the installed whole model,
 * with sphinxbase as the independent judge of scores. The helpers pick word ids, have the whole
 * model write a cut file, and open either file through sphinxbase. One test compares scores over
 * random word sequences, one damages a small cut file and expects rejection or a usable model, and
 * one adds new words to a live decoder. They all skip when the English model is not installed.
 */
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "common/missing.h"
#include "modules/pocketsphinx/trie_language_model_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace zelm;

namespace {

QString installedLanguageModel()
{
    // The path is only put together here; whether the file exists is for the tests to check
    // through isInstalled().
    return PocketsphinxModel::modelDirectory() + QStringLiteral("/en-us.lm.bin");
}

// The ids of a model's most probable words, most probable first.
std::vector<std::uint32_t> mostProbableWords(const TrieLanguageModelFile& model, std::size_t howMany)
{
    // Ids run from 0 to words().size() - 1, so the vector starts as the identity and is then
    // reordered by score.
    std::vector<std::uint32_t> ids(model.words().size());
    for (std::uint32_t id = 0; id < ids.size(); ++id)
        ids[id] = id;
    // Asking for more words than the model has gives all of them; partial_sort would otherwise be
    // handed a middle beyond the end.
    howMany = std::min(howMany, ids.size());
    // Only the first howMany places are put in order. The rest stay in no particular order and are
    // cut off by the resize.
    std::partial_sort(ids.begin(), ids.begin() + std::ptrdiff_t(howMany), ids.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return model.unigramScore(a) > model.unigramScore(b); });
    ids.resize(howMany);
    return ids;
}

// Writes a copy of the model holding just its howMany most probable words. False means that the
// file could not be opened or that writeKeeping failed.
bool writeKeepingTheMostProbable(const TrieLanguageModelFile& model, std::size_t howMany, const QString& path)
{
    // writeKeeping takes one flag per word id of the source model, so the vector has the size of
    // the whole vocabulary, not of the selection.
    std::vector<bool> kept(model.words().size(), false);
    for (const std::uint32_t id : mostProbableWords(model, howMany))
        kept[id] = true;
    QFile out(path);
    return out.open(QIODevice::ReadWrite | QIODevice::Truncate) && model.writeKeeping(kept, out.handle());
}

// A short write counts as failure. The file is closed on return, so a caller can open the path
// again straight away.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The language model as the recogniser reads it.
class LibraryModel {
public:
    explicit LibraryModel(const QString& path)
    {
        // Turns off sphinxbase's log output, which would otherwise fill the test's own.
        err_set_logfp(nullptr);
        // The order matters: the log base is read from the configuration, and reading the model
        // needs both the configuration and the log table.
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, nullptr);
        m_logmath = logmath_init(cmd_ln_float32_r(m_config, "-logbase"), 0, FALSE);
        // Stays null when the file cannot be read; the tests check get() before they score
        // anything.
        m_model = ngram_model_read(m_config, QFile::encodeName(path).constData(), NGRAM_BIN, m_logmath);
    }
    ~LibraryModel()
    {
        if (m_model)
            ngram_model_free(m_model);
        logmath_free(m_logmath);
        cmd_ln_free_r(m_config);
    }
    // The pointer still belongs to this object and must not be freed by the caller.
    ngram_model_t* get() const { return m_model; }

    // The score of `word` after `history` (most recent first) and the order of the n-gram used.
    std::pair<int32, int32> score(const QList<QByteArray>& words) const
    {
        // The words come in spoken order and the last one is scored, while sphinxbase wants the
        // history newest first. For {a, b, c} the loop pushes b, then a, and c is scored after
        // them. A single word leaves the history empty and gets its unigram score.
        std::vector<int32> history;
        for (qsizetype i = words.size() - 1; i > 0; --i)
            history.push_back(ngram_wid(m_model, words[i - 1].constData()));
        int32 used = 0;
        const int32 score = ngram_ng_score(m_model, ngram_wid(m_model, words.back().constData()), history.data(),
                                           int32(history.size()), &used);
        return {score, used};
    }

private:
    cmd_ln_t* m_config = nullptr;
    logmath_t* m_logmath = nullptr;
    ngram_model_t* m_model = nullptr;
};

} // namespace

// The claim under test is that cutting drops words but changes no number: for words that were
// kept, both the score and the n-gram order used must equal those of the whole model, exactly and
// without tolerance.
TEST(TrieLanguageModelFile, ACutModelScoresEveryNgramOfItsWordsAsTheWholeModel)
{
    if (!PocketsphinxModel::shared().isInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cutPath = dir.filePath(QStringLiteral("cut.lm.bin"));
    const TrieLanguageModelFile whole(installedLanguageModel());
    ASSERT_TRUE(whole.isValid());
    ASSERT_TRUE(writeKeepingTheMostProbable(whole, 5000, cutPath));
    const TrieLanguageModelFile cut(cutPath);
    ASSERT_TRUE(cut.isValid());
    // count(0) is the number of unigrams and count(1) that of bigrams. Fewer bigrams show that
    // those with a dropped word went too.
    EXPECT_EQ(cut.count(0), 5000U);
    EXPECT_LT(cut.count(1), whole.count(1));

    const LibraryModel wholeModel(installedLanguageModel());
    const LibraryModel cutModel(cutPath);
    ASSERT_TRUE(wholeModel.get() && cutModel.get());
    // sphinxbase must read the same word count from the cut file as our own reader does.
    EXPECT_EQ(ngram_model_get_counts(cutModel.get())[0], 5000U);

    // Sequences of frequent words hit stored trigrams and bigrams; those of rarer kept words back off.
    const std::vector<std::uint32_t> kept = mostProbableWords(whole, 5000);
    // The fixed seed makes each run draw the same sequences, so a failure can be repeated.
    std::mt19937 random(24);
    int foundTrigrams = 0;
    for (int sample = 0; sample < 40000; ++sample) {
        // Even samples draw from the 60 most frequent words, odd ones from all 5000. The length
        // goes 1, 2, 3 in turn, so sample 2 has three frequent words and sample 5 three words from
        // the full range.
        const std::size_t range = sample % 2 == 0 ? 60 : kept.size();
        QList<QByteArray> words;
        for (int i = 0; i < 1 + sample % 3; ++i)
            words.push_back(whole.words()[kept[random() % range]].toByteArray());
        const auto [wholeScore, wholeUsed] = wholeModel.score(words);
        const auto [cutScore, cutUsed] = cutModel.score(words);
        ASSERT_EQ(cutScore, wholeScore) << words.join(' ').constData();
        // Equal scores alone could hide a lost trigram whose backed-off score happens to match, so
        // the order used is compared as well.
        ASSERT_EQ(cutUsed, wholeUsed) << words.join(' ').constData();
        foundTrigrams += wholeUsed == 3;
    }
    // Guards the test itself: if nearly all samples backed off, equal scores would say little
    // about the stored trigrams.
    EXPECT_GT(foundTrigrams, 200) << "the samples reach stored trigrams";

    // With the full vocabulary asked for, the whole list is sorted and its last id is the least
    // probable word, far outside the 5000 kept.
    const std::uint32_t rare = mostProbableWords(whole, whole.words().size()).back();
    EXPECT_GE(whole.wordId(whole.words()[rare]), 0);
    EXPECT_EQ(cut.wordId(whole.words()[rare]), -1) << "a word not kept is gone";
}

// Works on a model of 300 words, small enough to copy and damage many times. Named damages must be
// rejected; random bit flips may pass, but then the model must still survive being written and
// read again.
TEST(TrieLanguageModelFile, RejectsADamagedFileWithoutReadingOutsideIt)
{
    if (!PocketsphinxModel::shared().isInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString smallPath = dir.filePath(QStringLiteral("small.lm.bin"));
    {
        const TrieLanguageModelFile whole(installedLanguageModel());
        ASSERT_TRUE(writeKeepingTheMostProbable(whole, 300, smallPath));
    }
    QFile small(smallPath);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const QByteArray good = small.readAll();
    // The undamaged file has to be accepted first, or the rejections below would prove nothing
    // about the damage.
    ASSERT_TRUE(TrieLanguageModelFile(smallPath).isValid());

    // Offset of the first unigram record: 36 + 786432 = 786468. The order is the byte at 19 and
    // the first count fills bytes 20 to 23, which is where the damages below strike.
    const qsizetype unigrams = 19 + 1 + 3 * 4 + 4 + 3 * (qsizetype(1) << 16) * 4;
    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    // Offsets into the unigrams count in records of 12 bytes. The backwards range changes the top
    // byte of the last 4-byte field of record 10, at 786468 + 120 + 8 + 3 = 786599, so that range
    // starts far beyond the start of the next.
    const std::vector<Damage> damages{
        {"empty", [](QByteArray& bytes) { bytes.clear(); }},
        {"another header", [](QByteArray& bytes) { bytes[0] = 'X'; }},
        {"order 9", [](QByteArray& bytes) { bytes[19] = 9; }},
        {"order 1", [](QByteArray& bytes) { bytes[19] = 1; }},
        {"a huge count", [](QByteArray& bytes) { bytes[23] = char(0x7f); }},
        {"no words", [](QByteArray& bytes) { bytes.chop(bytes.size() / 3); }},
        {"cut short", [](QByteArray& bytes) { bytes.chop(1); }},
        {"cut in the trie", [&](QByteArray& bytes) { bytes.truncate(unigrams + 301 * 12 + 100); }},
        {"a bigram range running backwards", [&](QByteArray& bytes) { bytes[unigrams + 10 * 12 + 8 + 3] = char(0x40); }},
        {"a word list without its ends", [](QByteArray& bytes) { bytes.replace(bytes.size() - 400, 400, QByteArray(400, 'a')); }},
    };
    for (const Damage& damage : damages) {
        // Each damage gets a fresh copy, so they do not add up.
        QByteArray bytes = good;
        damage.apply(bytes);
        const QString path = dir.filePath(QStringLiteral("damaged.lm.bin"));
        ASSERT_TRUE(writeFile(path, bytes));
        const TrieLanguageModelFile model(path);
        EXPECT_FALSE(model.isValid()) << damage.what;
        QFile out(dir.filePath(QStringLiteral("out.lm.bin")));
        ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // An invalid model must also refuse to write, even when given the right number of flags
        // for the undamaged file.
        EXPECT_FALSE(model.writeKeeping(std::vector<bool>(300, true), out.handle())) << damage.what;
    }

    // Bits flipped inside the trie leave a model that is rejected or still holds together.
    std::mt19937 random(7);
    for (int trial = 0; trial < 60; ++trial) {
        QByteArray bytes = good;
        // Flips start at the unigram records and stay out of the last 1500 bytes, so the header
        // and the end of the file remain whole.
        const qsizetype at = unigrams + qsizetype(random() % quint32(bytes.size() - unigrams - 1500));
        bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
        const QString path = dir.filePath(QStringLiteral("flipped.lm.bin"));
        ASSERT_TRUE(writeFile(path, bytes));
        const TrieLanguageModelFile model(path);
        if (!model.isValid())
            continue;
        QFile out(dir.filePath(QStringLiteral("out.lm.bin")));
        ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // Keeping every word makes writeKeeping walk the whole trie, so a bad range that passed
        // the validity check would show up here.
        EXPECT_TRUE(model.writeKeeping(std::vector<bool>(model.words().size(), true), out.handle()));
        EXPECT_TRUE(TrieLanguageModelFile(out.fileName()).isValid());
    }
}

// Compares a word added to the decoder's cut model with the same word added to the whole model.
// The unigram scores must agree, although the two vocabularies differ in size.
TEST(PocketsphinxModel, AWordNewToTheLanguageModelIsAsLikelyAsInTheInstalledModel)
{
    if (!PocketsphinxModel::shared().isInstalled())
        ZELM_SKIP_MISSING() << "the English model is not installed";
    const std::shared_ptr<ps_decoder_s> decoder = PocketsphinxModel::shared().acquire();
    ASSERT_TRUE(decoder);
    // The model belongs to the decoder and is not freed here.
    ngram_model_t* lm = ps_get_lm(decoder.get(), "_default");
    ASSERT_TRUE(lm);
    const LibraryModel whole(installedLanguageModel());
    ASSERT_TRUE(whole.get());
    ASSERT_LT(ngram_model_get_counts(lm)[0], ngram_model_get_counts(whole.get())[0]) << "the decoder's model is the cut one";

    // Several words, as a dictation's contextual words are added: the search rebuilt after the last.
    const QList<std::pair<QByteArray, QByteArray>> words{{"zelmquist", "Z EH L M K W IH S T"}, {"zelmish", "Z EH L M IH SH"}};
    // The last argument is true just for the final word: with two words it is false for zelmquist
    // and true for zelmish.
    for (qsizetype i = 0; i < words.size(); ++i)
        ASSERT_TRUE(PocketsphinxModel::addWord(decoder.get(), words[i].first, words[i].second, i + 1 == words.size()));
    for (const auto& [word, phones] : words) {
        // This changes the whole model in memory only; the installed file stays as it is.
        ASSERT_NE(ngram_model_add_word(whole.get(), word.constData(), 1.0), NGRAM_INVALID_WID);
        int32 used = 0;
        const int32 decoderScore = ngram_ng_score(lm, ngram_wid(lm, word.constData()), nullptr, 0, &used);
        const int32 wholeScore = ngram_ng_score(whole.get(), ngram_wid(whole.get(), word.constData()), nullptr, 0, &used);
        // Within the rounding of two logarithms added; the cut model's own count is thousands of units away.
        EXPECT_NEAR(decoderScore, wholeScore, 100) << word.constData();
        // The decoder must also know the pronunciation, not just the word. The returned string is
        // the caller's to free, with ckd_free.
        char* known = ps_lookup_word(decoder.get(), word.constData());
        EXPECT_STREQ(known, phones.constData());
        ckd_free(known);
    }
}

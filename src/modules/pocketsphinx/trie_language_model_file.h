#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

namespace zelm {

// A language model in the recogniser's binary trie format, read in place from its file mapping.
// The reader trusts nothing in the file: a model whose sizes, pointers or word list do not hold
// together is invalid, and nothing is read outside the mapping.
//
// The format: a header text, the order, the n-gram count of each order, the quantiser's tables,
// the unigrams (log probability, back-off weight and where the word's bigrams start, plus an end
// sentinel), then per order above one a bit-packed array of entries (a word id, the quantised
// weights and, below the highest order, where the entry's children start), then the words.
// An entry's children extend the n-gram of its parent with one more word of history.
class TrieLanguageModelFile {
public:
    explicit TrieLanguageModelFile(const QString& path);
    ~TrieLanguageModelFile();
    TrieLanguageModelFile(const TrieLanguageModelFile&) = delete;
    TrieLanguageModelFile& operator=(const TrieLanguageModelFile&) = delete;

    bool isValid() const { return m_valid; }
    int order() const { return m_order; }
    // The number of n-grams of order n + 1.
    std::uint32_t count(int n) const { return m_counts[std::size_t(n)]; }
    // Words by id.
    const std::vector<QByteArrayView>& words() const { return m_words; }
    // A word's unigram log probability as stored; -1 when it has no id.
    float unigramScore(std::uint32_t wordId) const;
    // The id of a word, by a search through all of them; -1 when the model lacks it.
    std::int64_t wordId(QByteArrayView word) const;

    // Writes to `fd` (emptied first) the model of the words whose id is set in `kept`: their
    // unigrams and every n-gram made of kept words alone, their stored weights unchanged, so any
    // sequence of kept words scores exactly as in this model. Word ids follow the kept words'
    // order. False when the file cannot be written or nothing would be kept.
    bool writeKeeping(const std::vector<bool>& kept, int fd) const;

    struct Level;

private:
    bool parse();
    const std::uint8_t* at(std::uint64_t offset) const { return m_data + offset; }

    QFile m_file;
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    bool m_valid = false;
    int m_order = 0;
    std::vector<std::uint32_t> m_counts;
    std::uint64_t m_quantOffset = 0;
    std::uint64_t m_quantSize = 0;
    std::uint64_t m_unigramOffset = 0;
    std::vector<std::uint64_t> m_levelOffsets; // per order above one
    std::vector<QByteArrayView> m_words;
};

} // namespace zelm

/*
 * Maps a binary trie language model into memory, checks that its structure holds together, and can
 * write a smaller model with only chosen words. The constructor maps the file and parse() fixes
 * the offset of each section before the contents are walked; the look-ups and the writer then read
 * the mapping in place through those offsets. Level holds the bit layout of one order and serves
 * both reading and writing. writeKeeping() runs the same recursive walk twice, first to count and
 * then to write, because field widths and section sizes depend on the counts.
 */
#include "modules/pocketsphinx/trie_language_model_file.h"

#include <sphinxbase/bitarr.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace zelm {

namespace {

constexpr char kTrieHeader[] = "Trie Language Model";
// Leaves out the terminating zero, which the file does not hold: 19 bytes, with the order byte
// right after them.
constexpr std::uint64_t kTrieHeaderSize = sizeof(kTrieHeader) - 1;
constexpr int kMaxTrieOrder = 5;
// The bit packing holds word ids and entry indices of at most 25 bits.
constexpr std::uint32_t kMaxTrieEntries = (1U << 25) - 1;
// Each order above one has a probability table and, below the highest, a back-off table, of
// 2^16 floats each; entries hold 16-bit indices into them.
constexpr std::uint64_t kQuantTableSize = (std::uint64_t(1) << 16) * sizeof(float);
// Two 16-bit table indices, probability and back-off; the highest order has no back-off, so its
// entries carry one index.
constexpr std::uint8_t kMiddleWeightBits = 32;
constexpr std::uint8_t kLongestWeightBits = 16;
// Cannot clash with a real id, since parse() caps the word count at 25 bits.
constexpr std::uint32_t kNoWord = std::numeric_limits<std::uint32_t>::max();

// The children of word w are the bigram entries from its own next up to, but not including, the
// next of word w + 1.
struct TrieUnigram {
    float probability;
    float backoff;
    std::uint32_t next;
};
static_assert(sizeof(TrieUnigram) == 12);

// Copies instead of casting, because a value in the mapping may lie at an unaligned address. The
// caller checks beforehand that the bytes lie inside the mapping.
template <typename T>
T readTrieValue(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Two tables for each middle order and one for the highest: order 3 gives 2 + 1 = 3 tables, 786432
// bytes.
std::uint64_t trieQuantSize(int order)
{
    return std::uint64_t(order - 2) * 2 * kQuantTableSize + kQuantTableSize;
}

} // namespace

// One order's bit-packed array: the entries and one more, whose next pointer ends the last
// entry's children, then eight bytes so the reads of 64 bits stay inside.
struct TrieLanguageModelFile::Level {
    std::uint32_t entries = 0;
    std::uint8_t wordBits = 0;
    std::uint8_t weightBits = 0;
    std::uint8_t nextBits = 0; // none in the highest order

    // n counts from zero, so 1 means bigrams. The pointer field is sized for the child count
    // itself, not the last index, because the end pointer equals that count. With 1000 words, 5000
    // bigrams and 20000 trigrams, a bigram entry takes 10 + 32 + 15 = 57 bits and a trigram entry
    // 10 + 16 = 26.
    Level(int order, int n, const std::vector<std::uint32_t>& counts)
        : entries(counts[std::size_t(n)])
        , wordBits(bitarr_required_bits(counts[0]))
        , weightBits(n + 1 == order ? kLongestWeightBits : kMiddleWeightBits)
        , nextBits(n + 1 == order ? 0 : bitarr_required_bits(counts[std::size_t(n) + 1]))
    {
    }

    std::uint32_t totalBits() const { return std::uint32_t(wordBits) + weightBits + nextBits; }
    // For 100 entries of 26 bits: 101 * 26 = 2626 bits, rounded up to 329 bytes, plus 8 gives 337.
    std::uint64_t bytes() const { return ((std::uint64_t(entries) + 1) * totalBits() + 7) / 8 + sizeof(std::uint64_t); }

    // The library's packing, inline: a field of up to 57 bits at a bit offset, in the native
    // byte order, read as a 64-bit word from the byte the offset falls in.
    static std::uint64_t read(const std::uint8_t* base, std::uint64_t bit, std::uint8_t bits)
    {
        // With 57-bit entries, entry 1 starts at bit 57: the word is loaded from byte 7 and
        // shifted right by 1. A shift of at most 7 is why a field may have up to 57 bits. A width
        // of zero yields 0.
        std::uint64_t word;
        std::memcpy(&word, base + (bit >> 3), sizeof word);
        return (word >> (bit & 7)) & ((std::uint64_t(1) << bits) - 1);
    }
    // Into zeroed memory.
    static void write(std::uint8_t* base, std::uint64_t bit, std::uint8_t bits, std::uint64_t value)
    {
        std::uint64_t word;
        std::memcpy(&word, base + (bit >> 3), sizeof word);
        // The bits are ORed in so that neighbouring fields in the same word survive; writing a
        // field twice would mix both values.
        word |= (value & ((std::uint64_t(1) << bits) - 1)) << (bit & 7);
        std::memcpy(base + (bit >> 3), &word, sizeof word);
    }

    std::uint32_t word(const std::uint8_t* base, std::uint32_t entry) const
    {
        return std::uint32_t(read(base, std::uint64_t(entry) * totalBits(), wordBits));
    }
    std::uint64_t weights(const std::uint8_t* base, std::uint32_t entry) const
    {
        return read(base, std::uint64_t(entry) * totalBits() + wordBits, weightBits);
    }
    std::uint32_t next(const std::uint8_t* base, std::uint32_t entry) const
    {
        return std::uint32_t(read(base, std::uint64_t(entry) * totalBits() + wordBits + weightBits, nextBits));
    }

    void write(std::uint8_t* base, std::uint32_t entry, std::uint32_t word, std::uint64_t weights, std::uint32_t next) const
    {
        const std::uint64_t at = std::uint64_t(entry) * totalBits();
        write(base, at, wordBits, word);
        write(base, at + wordBits, weightBits, weights);
        if (nextBits > 0)
            write(base, at + wordBits + weightBits, nextBits, next);
    }
    void writeEnd(std::uint8_t* base, std::uint32_t next) const
    {
        if (nextBits > 0)
            write(base, std::uint64_t(entries) * totalBits() + wordBits + weightBits, nextBits, next);
    }
};

// Any failure leaves m_valid false. The mapping belongs to m_file, so the views in m_words last
// only as long as this object.
TrieLanguageModelFile::TrieLanguageModelFile(const QString& path)
    : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0)
        return;
    m_size = std::uint64_t(m_file.size());
    m_data = m_file.map(0, qint64(m_size));
    if (!m_data)
        return;
    // Only a hint to the kernel, so its result does not matter.
    madvise(const_cast<std::uint8_t*>(m_data), m_size, MADV_SEQUENTIAL);
    m_valid = parse();
}

TrieLanguageModelFile::~TrieLanguageModelFile() = default;

// A failure can leave the order, counts and words partly filled, so m_valid decides whether they
// may be used.
bool TrieLanguageModelFile::parse()
{
    if (m_size < kTrieHeaderSize + 1 || std::memcmp(m_data, kTrieHeader, kTrieHeaderSize) != 0)
        return false;
    m_order = *at(kTrieHeaderSize);
    if (m_order < 2 || m_order > kMaxTrieOrder)
        return false;
    std::uint64_t offset = kTrieHeaderSize + 1;
    if (offset + std::uint64_t(m_order) * 4 > m_size)
        return false;
    for (int n = 0; n < m_order; ++n, offset += 4) {
        m_counts.push_back(readTrieValue<std::uint32_t>(at(offset)));
        // The cap also keeps an entry number plus one from overflowing 32 bits.
        if (m_counts.back() > kMaxTrieEntries)
            return false;
    }
    if (m_counts[0] == 0)
        return false;
    offset += sizeof(std::int32_t); // unused
    m_quantOffset = offset;
    m_quantSize = trieQuantSize(m_order);
    m_unigramOffset = m_quantOffset + m_quantSize;
    offset = m_unigramOffset + (std::uint64_t(m_counts[0]) + 1) * sizeof(TrieUnigram);
    for (int n = 1; n < m_order; ++n) {
        m_levelOffsets.push_back(offset);
        offset += Level(m_order, n, m_counts).bytes();
    }
    // Offsets only grow, so this one check covers the tables, unigrams and levels before it; none
    // of them has been read yet.
    if (offset + sizeof(std::int32_t) > m_size)
        return false;
    const std::int32_t wordBytes = readTrieValue<std::int32_t>(at(offset));
    offset += sizeof(std::int32_t);
    if (wordBytes <= 0 || offset + std::uint64_t(wordBytes) > m_size)
        return false;

    const char* text = reinterpret_cast<const char*>(at(offset));
    m_words.reserve(m_counts[0]);
    // start stays below wordBytes on each pass. With 7 bytes holding "hi" and "you", start goes 0,
    // 3, 7: a count of two is accepted, a count of three fails.
    for (std::int32_t start = 0; m_words.size() < m_counts[0];) {
        const void* end = std::memchr(text + start, '\0', std::size_t(wordBytes - start));
        if (!end)
            return false;
        const std::int32_t length = std::int32_t(static_cast<const char*>(end) - (text + start));
        m_words.emplace_back(text + start, length);
        start += length + 1;
        if (start >= wordBytes && m_words.size() < m_counts[0])
            return false;
    }

    // Every child range starts where the one before ended, and all lie inside the next order.
    // The counts of the header may exceed the entries in use: an order's entries in use end
    // where the last range of the order below ends.
    auto rangesHold = [](auto nextOf, std::uint32_t entries, std::uint32_t childCount) -> std::optional<std::uint32_t> {
        // The walk includes the end marker. For three entries, pointers 0, 2, 2, 5 give the ranges
        // 0 to 2, an empty one and 2 to 5, and the result 5 is the number of children in use.
        std::uint32_t previous = 0;
        for (std::uint32_t entry = 0; entry <= entries; ++entry) {
            const std::uint32_t next = nextOf(entry);
            if (next < previous || next > childCount)
                return std::nullopt;
            previous = next;
        }
        return previous;
    };
    const auto* unigrams = at(m_unigramOffset);
    std::optional<std::uint32_t> inUse = rangesHold(
        [unigrams](std::uint32_t w) { return readTrieValue<TrieUnigram>(unigrams + w * sizeof(TrieUnigram)).next; }, m_counts[0],
        m_counts[1]);
    // inUse never exceeds the order's count, so reading one entry past it reaches at most the
    // extra entry that Level::bytes() allows for.
    for (int n = 1; n < m_order && inUse; ++n) {
        const Level level(m_order, n, m_counts);
        const std::uint8_t* base = at(m_levelOffsets[std::size_t(n) - 1]);
        // copyChildren indexes newIds with these ids without checking them again.
        for (std::uint32_t entry = 0; entry < *inUse; ++entry) {
            if (level.word(base, entry) >= m_counts[0])
                return false;
        }
        if (n + 1 < m_order)
            inUse = rangesHold([&](std::uint32_t entry) { return level.next(base, entry); }, *inUse, m_counts[std::size_t(n) + 1]);
    }
    return inUse.has_value();
}

float TrieLanguageModelFile::unigramScore(std::uint32_t wordId) const
{
    if (!m_valid || wordId >= m_counts[0])
        return -1;
    const float probability = readTrieValue<TrieUnigram>(at(m_unigramOffset + wordId * sizeof(TrieUnigram))).probability;
    // A damaged value ranks last, never breaks an ordering.
    return std::isfinite(probability) ? probability : -std::numeric_limits<float>::max();
}

// Compares bytes exactly, so case matters; a word listed twice gives its lowest id.
std::int64_t TrieLanguageModelFile::wordId(QByteArrayView word) const
{
    for (std::size_t id = 0; id < m_words.size(); ++id) {
        if (m_words[id] == word)
            return std::int64_t(id);
    }
    return -1;
}

// The descriptor must be open for reading and writing, as a shared writable mapping needs both,
// and it stays open for the caller. If resizing or mapping fails, the old contents may already be
// gone.
bool TrieLanguageModelFile::writeKeeping(const std::vector<bool>& kept, int fd) const
{
    if (!m_valid || kept.size() != m_counts[0])
        return false;
    // Keeping words 0, 2 and 3 of four gives the new ids 0, none, 1, 2. The relative order stays,
    // so children sorted by word id remain sorted.
    std::vector<std::uint32_t> newIds(m_counts[0], kNoWord);
    std::uint32_t keptWords = 0;
    std::uint64_t wordBytes = 0;
    for (std::uint32_t word = 0; word < m_counts[0]; ++word) {
        if (kept[word]) {
            newIds[word] = keptWords++;
            wordBytes += std::uint64_t(m_words[word].size()) + 1;
        }
    }
    if (keptWords == 0)
        return false;

    // Twice through the kept n-grams in file order: once to count them, which sizes the bit
    // fields, once to write them. A child range starts where its parent's order is written up to.
    struct Output {
        std::vector<Level> levels;
        std::vector<std::uint8_t*> bases;
        std::vector<std::uint32_t> written;
    };
    std::vector<Level> inLevels;
    for (int n = 1; n < m_order; ++n)
        inLevels.emplace_back(m_order, n, m_counts);
    const auto copyChildren = [&](auto& self, Output& out, int n, std::uint32_t begin, std::uint32_t end) -> void {
        const Level& in = inLevels[std::size_t(n) - 1];
        const std::uint8_t* base = at(m_levelOffsets[std::size_t(n) - 1]);
        for (std::uint32_t entry = begin; entry < end; ++entry) {
            const std::uint32_t word = in.word(base, entry);
            // Skips the whole subtree too, since each longer n-gram below this entry contains the
            // dropped word.
            if (newIds[word] == kNoWord)
                continue;
            const std::uint32_t index = out.written[std::size_t(n)]++;
            const bool deeper = n + 1 < m_order;
            // No bases means the counting pass: the indices advance exactly as in the writing
            // pass, but nothing is stored.
            if (!out.bases.empty()) {
                // Must come before the recursion, while the deeper order's written count is still
                // the index its first child will get.
                out.levels[std::size_t(n) - 1].write(out.bases[std::size_t(n) - 1], index, newIds[word], in.weights(base, entry),
                                                     deeper ? out.written[std::size_t(n) + 1] : 0);
            }
            if (deeper)
                self(self, out, n + 1, in.next(base, entry), in.next(base, entry + 1));
        }
    };
    const auto* unigrams = at(m_unigramOffset);
    const auto unigram = [unigrams](std::uint32_t word) {
        return readTrieValue<TrieUnigram>(unigrams + word * sizeof(TrieUnigram));
    };
    const auto copyTrie = [&](Output& out, TrieUnigram* unigramsOut) {
        out.written.assign(std::size_t(m_order), 0);
        for (std::uint32_t word = 0; word < m_counts[0]; ++word) {
            if (newIds[word] == kNoWord)
                continue;
            if (unigramsOut) {
                unigramsOut[newIds[word]] = unigram(word);
                unigramsOut[newIds[word]].next = out.written[1];
            }
            // For the last word, word + 1 is the end sentinel, which closes its range.
            copyChildren(copyChildren, out, 1, unigram(word).next, unigram(word + 1).next);
        }
        out.written[0] = keptWords;
    };

    Output counted;
    copyTrie(counted, nullptr);
    const std::vector<std::uint32_t>& counts = counted.written;
    Output out;
    std::uint64_t size = kTrieHeaderSize + 1 + std::uint64_t(m_order) * 4 + sizeof(std::int32_t) + m_quantSize
        + (std::uint64_t(keptWords) + 1) * sizeof(TrieUnigram);
    const std::uint64_t levelsOffset = size;
    for (int n = 1; n < m_order; ++n) {
        out.levels.emplace_back(m_order, n, counts);
        size += out.levels.back().bytes();
    }
    const std::uint64_t wordsOffset = size;
    size += sizeof(std::int32_t) + wordBytes;
    // The format stores this length as a signed 32-bit number. Checked before the file is touched.
    if (wordBytes > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return false;

    // Emptying the file and growing it again makes it read as zeros, which Level::write relies on.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(size)) != 0)
        return false;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto* data = static_cast<std::uint8_t*>(mapped);
    std::uint64_t offset = 0;
    const auto put = [&](const void* bytes, std::uint64_t length) {
        std::memcpy(data + offset, bytes, length);
        offset += length;
    };
    put(kTrieHeader, kTrieHeaderSize);
    const auto order = std::uint8_t(m_order);
    put(&order, 1);
    put(counts.data(), counts.size() * sizeof(std::uint32_t));
    // The unused field and the tables are adjacent in the input, so one copy takes both. The
    // tables must stay identical because the copied weights are indices into them.
    put(at(kTrieHeaderSize + 1 + std::uint64_t(m_order) * 4), sizeof(std::int32_t) + m_quantSize);

    // Aligned for floats: the 19-byte header and order byte make 20, and what follows up to here
    // comes in multiples of four.
    auto* unigramsOut = reinterpret_cast<TrieUnigram*>(data + offset);
    offset = levelsOffset;
    for (const Level& level : out.levels) {
        out.bases.push_back(data + offset);
        offset += level.bytes();
    }
    copyTrie(out, unigramsOut);
    // Keeps the input sentinel's weights; only its pointer changes, to the new bigram total.
    TrieUnigram end = unigram(m_counts[0]);
    end.next = counts[1];
    std::memcpy(&unigramsOut[keptWords], &end, sizeof end);
    // levels[0] holds the bigrams, whose children are counted in counts[2]. The highest order has
    // no pointers and is left out.
    for (std::size_t n = 0; n + 1 < out.levels.size(); ++n)
        out.levels[n].writeEnd(out.bases[n], counts[n + 2]);

    offset = wordsOffset;
    const auto wordBytes32 = std::int32_t(wordBytes);
    put(&wordBytes32, sizeof wordBytes32);
    // Ascending old ids give ascending new ids, so each word lands at the position its new id
    // names.
    for (std::uint32_t word = 0; word < m_counts[0]; ++word) {
        if (newIds[word] != kNoWord)
            put(m_words[word].data(), std::uint64_t(m_words[word].size()) + 1);
    }
    return munmap(mapped, size) == 0;
}

} // namespace zelm

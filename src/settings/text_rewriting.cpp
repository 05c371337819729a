#include "settings/text_rewriting.h"

#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zelm {

namespace {

const UChar* utf16(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// A lone surrogate stands for itself, so every UTF-16 position maps to exactly one code point.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length = nullptr)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    if (length)
        *length = 1;
    return c;
}

bool isLetterOrNumber(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::optional<char32_t> singleCodePoint(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype length = 0;
    const char32_t c = codePointAt(text, 0, &length);
    return length == text.size() ? std::optional<char32_t>(c) : std::nullopt;
}

enum class Mapping { Upper, Lower };

// Full case mapping without locale-specific rules.
QString mapped(QStringView text, Mapping mapping)
{
    QString out(text.size() * 3 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    auto* dest = reinterpret_cast<UChar*>(out.data());
    const int32_t capacity = int32_t(out.size());
    const int32_t length = mapping == Mapping::Upper
        ? u_strToUpper(dest, capacity, utf16(text), int32_t(text.size()), "", &status)
        : u_strToLower(dest, capacity, utf16(text), int32_t(text.size()), "", &status);
    if (U_FAILURE(status))
        return text.toString();
    out.truncate(length);
    return out;
}

bool isCaseClass(QStringView character, UProperty property, Mapping same, Mapping other)
{
    if (character.isEmpty())
        return false;
    const std::optional<char32_t> single = singleCodePoint(character);
    if (single && u_hasBinaryProperty(UChar32(*single), property))
        return true;
    if (mapped(character, same) != character)
        return false;
    return (single && u_hasBinaryProperty(UChar32(*single), UCHAR_CASED)) || mapped(character, other) != character;
}

QStringView firstGrapheme(QStringView text)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    const qsizetype end = finder.toNextBoundary();
    return text.first(end > 0 ? end : text.size());
}

bool isNumericCharacter(QStringView character)
{
    return !character.isEmpty()
        && u_getIntPropertyValue(UChar32(codePointAt(character, 0)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool holdsUpperCaseOrNumeric(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > start; start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(word).sliced(start, end - start);
        if (isUpperCaseCharacter(character) || isNumericCharacter(character))
            return true;
    }
    return false;
}

// A text with its simple case folding, one folded code point per code point, so a phrase is
// found by comparing folded code points and mapped back through the UTF-16 offsets.
struct FoldedText {
    QString text;
    std::vector<char32_t> folded;
    std::vector<qsizetype> offsets; // offset of each code point, then text.size()

    explicit FoldedText(QString source = {})
        : text(std::move(source))
    {
        folded.reserve(text.size());
        offsets.reserve(text.size() + 1);
        appendFolded(text, 0, folded, offsets);
        offsets.push_back(text.size());
    }

    qsizetype count() const { return qsizetype(folded.size()); }

    static void appendFolded(QStringView source, qsizetype base, std::vector<char32_t>& folded,
                             std::vector<qsizetype>& offsets)
    {
        for (qsizetype i = 0; i < source.size();) {
            qsizetype length = 0;
            const char32_t c = codePointAt(source, i, &length);
            folded.push_back(char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)));
            offsets.push_back(base + i);
            i += length;
        }
    }
};

struct Match {
    qsizetype first; // code-point indices
    qsizetype last;
};

// Non-overlapping occurrences, left to right, that no letter or number touches on either side.
std::vector<Match> findMatches(const FoldedText& text, const std::vector<char32_t>& pattern)
{
    std::vector<Match> matches;
    const qsizetype m = qsizetype(pattern.size());
    const qsizetype n = text.count();
    if (m == 0 || m > n)
        return matches;
    const char32_t* data = text.folded.data();
    const auto originalAt = [&](qsizetype k) { return codePointAt(text.text, text.offsets[size_t(k)]); };
    for (qsizetype i = 0; i + m <= n;) {
        const char32_t* hit = std::find(data + i, data + (n - m + 1), pattern.front());
        i = hit - data;
        if (i + m > n)
            break;
        if (std::equal(pattern.begin() + 1, pattern.end(), hit + 1) && (i == 0 || !isLetterOrNumber(originalAt(i - 1)))
            && (i + m == n || !isLetterOrNumber(originalAt(i + m)))) {
            matches.push_back({i, i + m});
            i += m;
        } else {
            ++i;
        }
    }
    return matches;
}

// Grapheme boundaries of the current text, found locally by ICU so a long text is never scanned
// as a whole just to check the edges of a few matches.
class GraphemeBoundaries {
public:
    GraphemeBoundaries() = default;
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;
    ~GraphemeBoundaries()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }

    // Must be called again whenever the text changes.
    void reset() { m_bound = nullptr; }

    bool isBoundary(const QString& text, qsizetype offset)
    {
        if (offset == 0 || offset == text.size())
            return true;
        return bind(text) && ubrk_isBoundary(m_iterator, int32_t(offset));
    }

    // End of the character that starts at offset.
    qsizetype characterEnd(const QString& text, qsizetype offset)
    {
        if (!bind(text))
            return offset + 1;
        const int32_t end = ubrk_following(m_iterator, int32_t(offset));
        return end == UBRK_DONE ? text.size() : end;
    }

private:
    bool bind(const QString& text)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (!m_iterator) {
            m_iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            if (U_FAILURE(status)) {
                m_iterator = nullptr;
                return false;
            }
        }
        if (m_bound != text.constData()) {
            ubrk_setText(m_iterator, utf16(text), int32_t(text.size()), &status);
            if (U_FAILURE(status))
                return false;
            m_bound = text.constData();
        }
        return true;
    }

    UBreakIterator* m_iterator = nullptr;
    const QChar* m_bound = nullptr;
};

// A match is only replaced when it covers whole characters: a phrase must not take a base letter
// away from the accent that follows it.
void keepWholeCharacters(std::vector<Match>& matches, const FoldedText& text, GraphemeBoundaries& boundaries)
{
    std::erase_if(matches, [&](const Match& match) {
        return !boundaries.isBoundary(text.text, text.offsets[size_t(match.first)])
            || !boundaries.isBoundary(text.text, text.offsets[size_t(match.last)]);
    });
}

std::vector<char32_t> foldedPattern(const QString& phrase)
{
    std::vector<char32_t> folded;
    std::vector<qsizetype> offsets;
    FoldedText::appendFolded(phrase, 0, folded, offsets);
    return folded;
}

// Rebuilds the text with each match replaced by the inserted text the callback picks; the folding
// of the untouched stretches is copied, not recomputed.
template <typename InsertFor>
FoldedText replaced(const FoldedText& source, const std::vector<Match>& matches, InsertFor insertFor)
{
    FoldedText out;
    out.text.reserve(source.text.size());
    out.folded.reserve(source.folded.size());
    out.offsets.reserve(source.offsets.size());
    qsizetype cursor = 0; // code-point index into source
    const auto copyUpTo = [&](qsizetype end) {
        const qsizetype shift = out.text.size() - source.offsets[size_t(cursor)];
        out.folded.insert(out.folded.end(), source.folded.begin() + cursor, source.folded.begin() + end);
        for (qsizetype k = cursor; k < end; ++k)
            out.offsets.push_back(source.offsets[size_t(k)] + shift);
        out.text.append(QStringView(source.text).sliced(source.offsets[size_t(cursor)],
                                                        source.offsets[size_t(end)] - source.offsets[size_t(cursor)]));
    };
    for (const Match& match : matches) {
        copyUpTo(match.first);
        const QString& insert = insertFor(match);
        FoldedText::appendFolded(insert, out.text.size(), out.folded, out.offsets);
        out.text.append(insert);
        cursor = match.last;
    }
    copyUpTo(source.count());
    out.offsets.push_back(out.text.size());
    return out;
}

// Indices of the phrases, longest (in characters) first; equal lengths keep their list order.
std::vector<qsizetype> longestFirst(const QList<QString>& phrases)
{
    std::vector<qsizetype> lengths(size_t(phrases.size()));
    for (qsizetype i = 0; i < phrases.size(); ++i)
        lengths[size_t(i)] = graphemeCount(phrases[i]);
    std::vector<qsizetype> order(size_t(phrases.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lengths[size_t(a)] > lengths[size_t(b)]; });
    return order;
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isUpperCaseCharacter(QStringView character)
{
    return isCaseClass(character, UCHAR_UPPERCASE, Mapping::Upper, Mapping::Lower);
}

bool isLowerCaseCharacter(QStringView character)
{
    return isCaseClass(character, UCHAR_LOWERCASE, Mapping::Lower, Mapping::Upper);
}

QString applyDictionary(const QString& text, const QList<DictionaryEntry>& entries)
{
    if (text.isEmpty() || entries.isEmpty())
        return text;
    QList<QString> words;
    words.reserve(entries.size());
    for (const DictionaryEntry& entry : entries)
        words.append(entry.word);

    FoldedText current(text);
    GraphemeBoundaries boundaries;
    for (const qsizetype index : longestFirst(words)) {
        const DictionaryEntry& entry = entries[index];
        const QString word = trimmedUserText(entry.word);
        if (word.isEmpty())
            continue;
        const QString replacement = trimmedUserText(entry.replacement.value_or(QString()));
        const bool replacing = !replacement.isEmpty();
        if (!replacing && !holdsUpperCaseOrNumeric(word))
            continue; // an all-lower-case word without digits would never change anything
        const QString& target = replacing ? replacement : word;

        std::vector<Match> matches = findMatches(current, foldedPattern(word));
        keepWholeCharacters(matches, current, boundaries);
        if (matches.empty())
            continue;

        QString capitalized;
        const QStringView targetFirst = firstGrapheme(target);
        const bool mayCapitalize = replacing && isLowerCaseCharacter(targetFirst);
        if (mayCapitalize)
            capitalized = mapped(targetFirst, Mapping::Upper) + QStringView(target).sliced(targetFirst.size());

        current = replaced(current, matches, [&](const Match& match) -> const QString& {
            if (!mayCapitalize)
                return target;
            const qsizetype start = current.offsets[size_t(match.first)];
            const qsizetype end = std::min(boundaries.characterEnd(current.text, start),
                                           current.offsets[size_t(match.last)]);
            const bool spokenCapital = isUpperCaseCharacter(QStringView(current.text).sliced(start, end - start));
            return spokenCapital ? capitalized : target;
        });
        boundaries.reset();
    }
    return current.text;
}

QString applySnippets(const QString& text, const QList<Snippet>& snippets)
{
    if (text.isEmpty() || snippets.isEmpty())
        return text;
    QList<QString> triggers;
    triggers.reserve(snippets.size());
    for (const Snippet& snippet : snippets)
        triggers.append(snippet.trigger);

    FoldedText current(text);
    GraphemeBoundaries boundaries;
    for (const qsizetype index : longestFirst(triggers)) {
        const Snippet& snippet = snippets[index];
        const QString trigger = trimmedUserText(snippet.trigger);
        if (trigger.isEmpty())
            continue;
        std::vector<Match> matches = findMatches(current, foldedPattern(trigger));
        keepWholeCharacters(matches, current, boundaries);
        if (matches.empty())
            continue;
        current = replaced(current, matches, [&](const Match&) -> const QString& { return snippet.replacement; });
        boundaries.reset();
    }
    return current.text;
}

} // namespace zelm

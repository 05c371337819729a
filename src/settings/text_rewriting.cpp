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

// A text beside its simple case folding, unit for unit: a code point whose folding would need a
// different number of UTF-16 units (none does in current Unicode) is left as it is. A phrase is
// then found by a plain search of the folded copy, at the same positions as in the text.
QString foldedCopy(QStringView source)
{
    QString out(source.size(), Qt::Uninitialized);
    char16_t* dest = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < source.size();) {
        const char16_t unit = source[i].unicode();
        if (unit < 0x80) {
            dest[i++] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            continue;
        }
        qsizetype length = 0;
        const char32_t c = codePointAt(source, i, &length);
        const auto folded = char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
        if (QChar::requiresSurrogates(folded) != (length == 2)) {
            std::copy_n(source.utf16() + i, length, dest + i);
        } else if (length == 2) {
            dest[i] = QChar::highSurrogate(folded);
            dest[i + 1] = QChar::lowSurrogate(folded);
        } else {
            dest[i] = char16_t(folded);
        }
        i += length;
    }
    return out;
}

struct FoldedText {
    QString text;
    QString folded;
};

struct Match {
    qsizetype start; // UTF-16 offsets
    qsizetype end;
};

bool splitsSurrogatePair(QStringView text, qsizetype offset)
{
    return offset > 0 && offset < text.size() && text[offset].isLowSurrogate() && text[offset - 1].isHighSurrogate();
}

char32_t codePointBefore(QStringView text, qsizetype offset)
{
    if (offset >= 2 && text[offset - 1].isLowSurrogate() && text[offset - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[offset - 2], text[offset - 1]);
    return text[offset - 1].unicode();
}

// Non-overlapping occurrences, left to right, that no letter or number touches on either side.
std::vector<Match> findMatches(const FoldedText& text, const QString& pattern)
{
    std::vector<Match> matches;
    const qsizetype m = pattern.size();
    const qsizetype n = text.text.size();
    if (m == 0)
        return matches;
    for (qsizetype i = text.folded.indexOf(pattern, 0); i >= 0 && i + m <= n; i = text.folded.indexOf(pattern, i)) {
        const qsizetype end = i + m;
        if (!splitsSurrogatePair(text.text, i) && !splitsSurrogatePair(text.text, end)
            && (i == 0 || !isLetterOrNumber(codePointBefore(text.text, i)))
            && (end == n || !isLetterOrNumber(codePointAt(text.text, end)))) {
            matches.push_back({i, end});
            i = end;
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
        // Without a break iterator the match is kept: code-point matching is still sound.
        return !bind(text) || ubrk_isBoundary(m_iterator, int32_t(offset));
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
        return !boundaries.isBoundary(text.text, match.start) || !boundaries.isBoundary(text.text, match.end);
    });
}

// A text to insert, with its folding, so the next phrases can find it.
struct Insert {
    QString text;
    QString folded;

    explicit Insert(QString value = {})
        : text(std::move(value))
        , folded(foldedCopy(text))
    {
    }
};

// How far replacements found inside earlier replacements may make a text grow: far beyond any
// real dictation, yet entries whose replacements feed each other (a to "b b", b to "c c", ...)
// cannot blow it up exponentially. What a phrase said by the user turns into never counts: a
// long snippet is inserted however long it is, once for every time it is said.
qsizetype growthLimit(const QString& original)
{
    return 16 * original.size() + 10'000;
}

// A stretch of the current text, in UTF-16 offsets, that a replacement put there.
struct Span {
    qsizetype start;
    qsizetype end;
};

void appendSpan(std::vector<Span>& spans, qsizetype start, qsizetype end)
{
    if (start >= end)
        return;
    if (!spans.empty() && spans.back().end == start)
        spans.back().end = end;
    else
        spans.push_back({start, end});
}

// The parts of `spans` inside source[from, to), moved by `shift`; `next` is the first span that
// may still reach that stretch and moves on past the spans that end before it.
void carrySpans(std::vector<Span>& out, const std::vector<Span>& spans, std::size_t& next, qsizetype from,
                qsizetype to, qsizetype shift)
{
    while (next < spans.size() && spans[next].end <= from)
        ++next;
    for (std::size_t i = next; i < spans.size() && spans[i].start < to; ++i)
        appendSpan(out, std::max(spans[i].start, from) + shift, std::min(spans[i].end, to) + shift);
}

// Rebuilds the text into out with each match replaced by the insert the callback picks. The two
// buffers are swapped between phrases, so their memory is reused rather than allocated anew.
// A match that touches an earlier replacement is a replacement feeding on another: only such
// matches count against `limit`. Nothing is built, and false returned, when they would pass it;
// otherwise `spokenGrowth` grows by the length of the other inserts and `outSpans` says where
// the replacements now are.
template <typename InsertFor>
bool replaceInto(FoldedText& out, std::vector<Span>& outSpans, const FoldedText& source,
                 const std::vector<Span>& spans, const std::vector<Match>& matches, InsertFor insertFor,
                 qsizetype limit, qsizetype& spokenGrowth)
{
    std::vector<const Insert*> inserts;
    inserts.reserve(matches.size());
    qsizetype length = source.text.size();
    qsizetype spoken = 0;
    std::size_t span = 0;
    for (const Match& match : matches) {
        const Insert& insert = insertFor(match);
        inserts.push_back(&insert);
        length += insert.text.size() - (match.end - match.start);
        while (span < spans.size() && spans[span].end <= match.start)
            ++span;
        const bool chained = span < spans.size() && spans[span].start < match.end;
        if (!chained)
            spoken += insert.text.size();
    }
    if (length > limit + spokenGrowth + spoken) {
        qWarning("Zelm rewriting: a replacement was skipped: replacements found in replacements would make the "
                 "text longer than %lld characters",
                 static_cast<long long>(limit + spokenGrowth));
        return false;
    }
    spokenGrowth += spoken;
    out.text.resize(0);
    out.folded.resize(0);
    out.text.reserve(length);
    out.folded.reserve(length);
    outSpans.clear();
    qsizetype cursor = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const Match& match = matches[i];
        carrySpans(outSpans, spans, next, cursor, match.start, out.text.size() - cursor);
        out.text.append(QStringView(source.text).sliced(cursor, match.start - cursor));
        out.folded.append(QStringView(source.folded).sliced(cursor, match.start - cursor));
        appendSpan(outSpans, out.text.size(), out.text.size() + inserts[i]->text.size());
        out.text.append(inserts[i]->text);
        out.folded.append(inserts[i]->folded);
        cursor = match.end;
    }
    carrySpans(outSpans, spans, next, cursor, source.text.size(), out.text.size() - cursor);
    out.text.append(QStringView(source.text).sliced(cursor));
    out.folded.append(QStringView(source.folded).sliced(cursor));
    return true;
}

// Indices of the items, longest phrase (in characters) first; equal lengths keep their list order.
template <typename Item>
std::vector<qsizetype> longestFirst(const QList<Item>& items, QString Item::*phrase)
{
    std::vector<qsizetype> lengths(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        lengths[size_t(i)] = graphemeCount(items[i].*phrase);
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lengths[size_t(a)] > lengths[size_t(b)]; });
    return order;
}

// The text as the phrases rewrite it one after another: each pass works on what the earlier ones
// left, and the two buffers take turns.
class PhrasePasses {
public:
    explicit PhrasePasses(const QString& text)
        : m_limit(growthLimit(text))
        , m_current{text, foldedCopy(text)}
    {
    }

    const QString& text() const { return m_current.text; }
    GraphemeBoundaries& boundaries() { return m_boundaries; }

    // The occurrences of `phrase` in the current text that cover whole characters.
    std::vector<Match> matches(const QString& phrase)
    {
        std::vector<Match> found = findMatches(m_current, foldedCopy(phrase));
        keepWholeCharacters(found, m_current, m_boundaries);
        return found;
    }

    // Replaces the matches with the inserts `insertFor` picks, unless replacements feeding on
    // earlier ones would make the text grow too long.
    template <typename InsertFor>
    void replace(const std::vector<Match>& matches, InsertFor insertFor)
    {
        if (!replaceInto(m_spare, m_spareSpans, m_current, m_spans, matches, insertFor, m_limit, m_spokenGrowth))
            return;
        std::swap(m_current, m_spare);
        std::swap(m_spans, m_spareSpans);
        m_boundaries.reset();
    }

private:
    qsizetype m_limit;
    // What the replacements of phrases found outside earlier replacements have added.
    qsizetype m_spokenGrowth = 0;
    FoldedText m_current;
    FoldedText m_spare;
    // Where earlier replacements stand in the current text, in order.
    std::vector<Span> m_spans;
    std::vector<Span> m_spareSpans;
    GraphemeBoundaries m_boundaries;
};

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
    PhrasePasses passes(text);
    for (const qsizetype index : longestFirst(entries, &DictionaryEntry::word)) {
        const DictionaryEntry& entry = entries[index];
        const QString word = trimmedUserText(entry.word);
        if (word.isEmpty())
            continue;
        const QString replacement = trimmedUserText(entry.replacement.value_or(QString()));
        const bool replacing = !replacement.isEmpty();
        if (!replacing && !holdsUpperCaseOrNumeric(word))
            continue; // an all-lower-case word without digits would never change anything

        const std::vector<Match> matches = passes.matches(word);
        if (matches.empty())
            continue;

        const Insert target(replacing ? replacement : word);
        const QStringView targetFirst = firstGrapheme(target.text);
        const bool mayCapitalize = replacing && isLowerCaseCharacter(targetFirst);
        const Insert capitalized(mayCapitalize
                                     ? mapped(targetFirst, Mapping::Upper) + QStringView(target.text).sliced(targetFirst.size())
                                     : QString());

        passes.replace(matches, [&](const Match& match) -> const Insert& {
            if (!mayCapitalize)
                return target;
            const QString& current = passes.text();
            const qsizetype end = std::min(passes.boundaries().characterEnd(current, match.start), match.end);
            const bool spokenCapital = isUpperCaseCharacter(QStringView(current).sliced(match.start, end - match.start));
            return spokenCapital ? capitalized : target;
        });
    }
    return passes.text();
}

QString applySnippets(const QString& text, const QList<Snippet>& snippets)
{
    if (text.isEmpty() || snippets.isEmpty())
        return text;
    PhrasePasses passes(text);
    for (const qsizetype index : longestFirst(snippets, &Snippet::trigger)) {
        const Snippet& snippet = snippets[index];
        const QString trigger = trimmedUserText(snippet.trigger);
        if (trigger.isEmpty())
            continue;
        const std::vector<Match> matches = passes.matches(trigger);
        if (matches.empty())
            continue;
        const Insert insert(snippet.replacement);
        passes.replace(matches, [&](const Match&) -> const Insert& { return insert; });
    }
    return passes.text();
}

} // namespace zelm

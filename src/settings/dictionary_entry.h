#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace zelm {

// White space and line breaks (Zs, Zl, Zp, tab, U+000A..U+000D, U+0085) removed from both ends,
// as every text the user types into the personal lists is stored.
QString trimmedUserText(const QString& text);

// One word of the personal dictionary: a written form to protect, or a spoken form to replace.
struct DictionaryEntry {
    QUuid id = QUuid::createUuid();
    QString word;
    std::optional<QString> replacement;

    // True when the replacement, trimmed, is not empty.
    bool hasReplacement() const;

    bool operator==(const DictionaryEntry&) const = default;
};

// A spoken trigger phrase and the text it expands into, taken literally.
struct Snippet {
    QUuid id = QUuid::createUuid();
    QString trigger;
    QString replacement;

    bool operator==(const Snippet&) const = default;
};

// The stored JSON of both lists: compact arrays of objects with upper-case UUID strings. An entry
// without a replacement has no "replacement" member. Decoding fails as a whole when any element
// is malformed, so a damaged list is never half read.
QByteArray encodeDictionaryEntries(const QList<DictionaryEntry>& entries);
std::optional<QList<DictionaryEntry>> decodeDictionaryEntries(const QByteArray& json);
QByteArray encodeSnippets(const QList<Snippet>& snippets);
std::optional<QList<Snippet>> decodeSnippets(const QByteArray& json);

} // namespace zelm

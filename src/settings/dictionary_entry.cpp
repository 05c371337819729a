/*
 * Converts the two personal lists to and from JSON, and trims the text users type. Both decoders
 * share one path: jsonArray() accepts only a well-formed array, uuidFromJson() checks each
 * identifier, and the first bad element ends the whole decoding with nullopt. An empty array is a
 * success and gives an empty list, so callers must test for nullopt, not emptiness.
 */
#include "settings/dictionary_entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace zelm {

namespace {
bool isUserSpace(char16_t c)
{
    // These are control characters in Unicode, not separators, so the category test below would
    // miss them.
    if (c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(char32_t(c))) {
    // This takes in the no-break space U+00A0. The zero-width space U+200B is a format character
    // and stays.
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString uuidText(const QUuid& id)
{
    // Yields the 36-character form that uuidFromJson() accepts; the upper case is for the stored
    // text, as parsing takes either case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Only the plain 36-character form is an identifier; QUuid alone would also take braces.
std::optional<QUuid> uuidFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // QUuid returns the null identifier for text it cannot parse, so only the text itself can tell
    // a genuine null identifier from a failure.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QJsonArray> jsonArray(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}
} // namespace

QString trimmedUserText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every character of the set lies in the BMP, so UTF-16 units can be tested one by one.
    while (begin < end && isUserSpace(text.at(begin).unicode()))
        ++begin;
    // Stopping at begin matters for text made of spaces alone: the first loop has used it up, and
    // the result is empty.
    while (end > begin && isUserSpace(text.at(end - 1).unicode()))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

bool DictionaryEntry::hasReplacement() const
{
    // Both a missing replacement and one of blanks only count as none.
    return replacement && !trimmedUserText(*replacement).isEmpty();
}

QByteArray encodeDictionaryEntries(const QList<DictionaryEntry>& entries)
{
    QJsonArray array;
    for (const DictionaryEntry& entry : entries) {
        QJsonObject object{{QStringLiteral("id"), uuidText(entry.id)}, {QStringLiteral("word"), entry.word}};
        // An empty replacement is still written, so it comes back as empty text and not as absent.
        if (entry.replacement)
            object.insert(QStringLiteral("replacement"), *entry.replacement);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<DictionaryEntry>> decodeDictionaryEntries(const QByteArray& json)
{
    const std::optional<QJsonArray> array = jsonArray(json);
    if (!array)
        return std::nullopt;
    QList<DictionaryEntry> entries;
    entries.reserve(array->size());
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        // A missing member reads as undefined, which is not a string, so an element without an
        // identifier fails like one with a malformed identifier.
        const std::optional<QUuid> id = uuidFromJson(object.value(QLatin1String("id")));
        const QJsonValue word = object.value(QLatin1String("word"));
        const QJsonValue replacement = object.value(QLatin1String("replacement"));
        if (!id || !word.isString())
            return std::nullopt;
        DictionaryEntry entry{*id, word.toString(), std::nullopt};
        // Text is kept, while a missing member and an explicit null both mean no replacement.
        // Another type, such as a number, fails the list.
        if (replacement.isString())
            entry.replacement = replacement.toString();
        else if (!replacement.isUndefined() && !replacement.isNull())
            return std::nullopt;
        // Order, duplicates and surrounding spaces are kept as stored; decoding does not tidy the
        // list.
        entries.append(std::move(entry));
    }
    return entries;
}

QByteArray encodeSnippets(const QList<Snippet>& snippets)
{
    QJsonArray array;
    for (const Snippet& snippet : snippets) {
        array.append(QJsonObject{{QStringLiteral("id"), uuidText(snippet.id)},
                                 {QStringLiteral("trigger"), snippet.trigger},
                                 {QStringLiteral("replacement"), snippet.replacement}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Snippet>> decodeSnippets(const QByteArray& json)
{
    const std::optional<QJsonArray> array = jsonArray(json);
    if (!array)
        return std::nullopt;
    QList<Snippet> snippets;
    snippets.reserve(array->size());
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const std::optional<QUuid> id = uuidFromJson(object.value(QLatin1String("id")));
        const QJsonValue trigger = object.value(QLatin1String("trigger"));
        const QJsonValue replacement = object.value(QLatin1String("replacement"));
        // Unlike in the dictionary, the replacement is required here, and null is refused too.
        // Empty strings pass.
        if (!id || !trigger.isString() || !replacement.isString())
            return std::nullopt;
        snippets.append(Snippet{*id, trigger.toString(), replacement.toString()});
    }
    return snippets;
}

} // namespace zelm

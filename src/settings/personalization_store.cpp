/*
 * Holds the dictionary entries and snippets in memory and mirrors them to user defaults as encoded
 * data. Loading asks the standard suite first and the group second, while a save writes to both
 * when there is a group. Upserts change a copy of the list and pass it to the matching set method,
 * which assigns, saves and then signals. Removals change the member list in place and do the
 * saving and signalling themselves.
 */
#include "settings/personalization_store.h"

#include "platform/defaults/user_defaults.h"
#include "settings/text_rewriting.h"

namespace zelm {

namespace {
const QString kDictionaryEntries = QString::fromLatin1(PersonalizationStore::kDictionaryEntriesKey);
const QString kSnippets = QString::fromLatin1(PersonalizationStore::kSnippetsKey);
const QString kDictionaryWords = QString::fromLatin1(PersonalizationStore::kDictionaryWordsKey);

// The data under a key: the standard suite's, else the group's.
std::optional<QByteArray> readData(UserDefaults& standard, UserDefaults* group, const QString& key)
{
    // Presence alone decides: data in the standard suite hides the group's, even if it later fails
    // to decode.
    if (std::optional<QByteArray> data = standard.data(key))
        return data;
    if (group)
        return group->data(key);
    return std::nullopt;
}

// Only case is ignored: "Zelm" equals "zelm", but an accent still makes a different word.
bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

PersonalizationStore::PersonalizationStore(DefaultsSuites& suites, QObject* parent)
    : QObject(parent)
    , m_suites(suites)
{
    load();
}

PersonalizationStore& PersonalizationStore::shared()
{
    // Nothing here deletes the store, so it stays usable while other statics are destroyed at
    // exit.
    static PersonalizationStore* store = new PersonalizationStore(DefaultsSuites::shared());
    return *store;
}

void PersonalizationStore::load()
{
    UserDefaults& standard = m_suites.standard();
    // Held for the whole load, so the raw pointers passed to readData stay valid.
    const std::shared_ptr<UserDefaults> group = m_suites.group();

    std::optional<QList<DictionaryEntry>> entries;
    if (const std::optional<QByteArray> data = readData(standard, group.get(), kDictionaryEntries))
        entries = decodeDictionaryEntries(*data);
    // Reached when the data is missing or cannot be decoded. A decoded empty list is still a
    // value, so a dictionary the user cleared does not fill up again from the old words.
    if (!entries) {
        // Older versions kept only the words; each becomes an entry exactly as stored.
        std::optional<QStringList> words = standard.stringArray(kDictionaryWords);
        if (!words && group)
            words = group->stringArray(kDictionaryWords);
        entries.emplace();
        // The ids are new on each load until a save stores them, because loading itself writes
        // nothing.
        for (const QString& word : words.value_or(QStringList()))
            entries->append(DictionaryEntry{QUuid::createUuid(), word, std::nullopt});
    }
    m_dictionaryEntries = std::move(*entries);

    if (const std::optional<QByteArray> data = readData(standard, group.get(), kSnippets))
        m_snippets = decodeSnippets(*data).value_or(QList<Snippet>());
}

void PersonalizationStore::writeBoth(const QString& key, const QVariant& value)
{
    m_suites.standard().set(key, value);
    if (const std::shared_ptr<UserDefaults> group = m_suites.group())
        group->set(key, value);
}

void PersonalizationStore::saveDictionary()
{
    writeBoth(kDictionaryEntries, encodeDictionaryEntries(m_dictionaryEntries));
    // Derived from the entries just written, so the two keys agree. An entry "zelm" with the
    // replacement "Zelm" appears here as "Zelm" alone.
    writeBoth(kDictionaryWords, dictionaryWords());
}

void PersonalizationStore::saveSnippets()
{
    writeBoth(kSnippets, encodeSnippets(m_snippets));
}

void PersonalizationStore::setDictionaryEntries(const QList<DictionaryEntry>& entries)
{
    // Compared before the assignment; afterwards the lists would be equal and no signal would go
    // out. The signal comes last, so that slots see the new list both in memory and in the
    // defaults.
    const bool changed = entries != m_dictionaryEntries;
    m_dictionaryEntries = entries;
    saveDictionary();
    if (changed)
        Q_EMIT dictionaryEntriesChanged();
}

void PersonalizationStore::setSnippets(const QList<Snippet>& snippets)
{
    const bool changed = snippets != m_snippets;
    m_snippets = snippets;
    saveSnippets();
    if (changed)
        Q_EMIT snippetsChanged();
}

bool PersonalizationStore::upsertDictionaryEntry(const DictionaryEntry& entry)
{
    DictionaryEntry cleaned = entry;
    cleaned.word = trimmedUserText(entry.word);
    if (cleaned.word.isEmpty())
        return false;
    // A missing and a blank replacement both end up unset, so an empty string is never stored as a
    // replacement by this path.
    cleaned.replacement = entry.replacement ? trimmedUserText(*entry.replacement) : QString();
    if (cleaned.replacement->isEmpty())
        cleaned.replacement.reset();

    // Editing a copy leaves the store untouched when the entry is refused, and leaves
    // setDictionaryEntries the old list to compare with.
    QList<DictionaryEntry> entries = m_dictionaryEntries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const DictionaryEntry& e) { return e.id == cleaned.id; });
    // The id wins, so an entry can have its word changed. Only an unknown id is matched by word,
    // and the entry then takes over the stored id, which keeps its identity stable.
    if (it == entries.end()) {
        it = std::find_if(entries.begin(), entries.end(),
                          [&](const DictionaryEntry& e) { return sameText(e.word, cleaned.word); });
        if (it != entries.end())
            cleaned.id = it->id;
    }
    if (it != entries.end()) {
        *it = cleaned;
    } else {
        // Only additions get here: with 99 entries one more fits, with 100 it is refused, while an
        // edit still goes through.
        if (entries.size() >= kMaxDictionaryEntries)
            return false;
        // New entries go to the front to keep the newest first; an edited one keeps its place.
        entries.prepend(cleaned);
    }
    setDictionaryEntries(entries);
    return true;
}

void PersonalizationStore::removeDictionaryEntry(const QUuid& id)
{
    m_dictionaryEntries.removeIf([&](const DictionaryEntry& e) { return e.id == id; });
    saveDictionary();
    Q_EMIT dictionaryEntriesChanged();
}

void PersonalizationStore::upsertSnippet(const Snippet& snippet)
{
    Snippet cleaned = snippet;
    cleaned.trigger = trimmedUserText(snippet.trigger);
    cleaned.replacement = trimmedUserText(snippet.replacement);
    if (cleaned.trigger.isEmpty() || cleaned.replacement.isEmpty())
        return;

    // Matched as in upsertDictionaryEntry, by id and then by text, but with no limit on the number
    // of snippets.
    QList<Snippet> snippets = m_snippets;
    auto it = std::find_if(snippets.begin(), snippets.end(), [&](const Snippet& s) { return s.id == cleaned.id; });
    if (it == snippets.end()) {
        it = std::find_if(snippets.begin(), snippets.end(),
                          [&](const Snippet& s) { return sameText(s.trigger, cleaned.trigger); });
        if (it != snippets.end())
            cleaned.id = it->id;
    }
    if (it != snippets.end())
        *it = cleaned;
    else
        snippets.prepend(cleaned);
    setSnippets(snippets);
}

void PersonalizationStore::removeSnippet(const QUuid& id)
{
    m_snippets.removeIf([&](const Snippet& s) { return s.id == id; });
    saveSnippets();
    Q_EMIT snippetsChanged();
}

void PersonalizationStore::reload()
{
    UserDefaults& standard = m_suites.standard();
    // The group is not asked here. Missing or undecodable data leaves the current list alone, and
    // a decoded list goes through the setter, which also brings the group and the word list up to
    // date.
    if (const std::optional<QByteArray> data = standard.data(kDictionaryEntries)) {
        if (std::optional<QList<DictionaryEntry>> entries = decodeDictionaryEntries(*data))
            setDictionaryEntries(*entries);
    }
    if (const std::optional<QByteArray> data = standard.data(kSnippets)) {
        if (std::optional<QList<Snippet>> snippets = decodeSnippets(*data))
            setSnippets(*snippets);
    }
}

QStringList PersonalizationStore::recognitionPhrases() const
{
    QStringList phrases;
    for (const DictionaryEntry& entry : m_dictionaryEntries) {
        phrases.append(entry.word);
        if (entry.hasReplacement())
            phrases.append(*entry.replacement);
    }
    return phrases;
}

QStringList PersonalizationStore::dictionaryWords() const
{
    QStringList words;
    words.reserve(m_dictionaryEntries.size());
    for (const DictionaryEntry& entry : m_dictionaryEntries)
        words.append(entry.hasReplacement() ? *entry.replacement : entry.word);
    return words;
}

QString PersonalizationStore::applyDictionary(const QString& text, const QList<DictionaryEntry>& entries)
{
    // The zelm:: prefix is needed: without it the name would find this member first and the call
    // would recurse forever.
    return zelm::applyDictionary(text, entries);
}

QString PersonalizationStore::applySnippets(const QString& text, const QList<Snippet>& snippets)
{
    return zelm::applySnippets(text, snippets);
}

} // namespace zelm

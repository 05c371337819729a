#pragma once

#include "settings/dictionary_entry.h"

#include <QObject>
#include <QStringList>

namespace zelm {

class DefaultsSuites;
class UserDefaults;

// The personal dictionary and the snippets, newest first, written through to the standard and the
// group user defaults on every change.
class PersonalizationStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDictionaryEntriesKey = "personalization.dictionaryEntries";
    static constexpr const char* kSnippetsKey = "personalization.snippets";
    static constexpr const char* kDictionaryWordsKey = "personalization.dictionaryWords";
    // New entries are refused once the dictionary holds this many; edits are not.
    static constexpr int kMaxDictionaryEntries = 100;

    // Loads both lists; writes nothing.
    explicit PersonalizationStore(DefaultsSuites& suites, QObject* parent = nullptr);

    static PersonalizationStore& shared();

    const QList<DictionaryEntry>& dictionaryEntries() const { return m_dictionaryEntries; }
    const QList<Snippet>& snippets() const { return m_snippets; }

    // Replace a whole list; saved even when unchanged, notified only on a real change.
    void setDictionaryEntries(const QList<DictionaryEntry>& entries);
    void setSnippets(const QList<Snippet>& snippets);

    // Adds or edits an entry (by id, else by a case-insensitively equal word). False when the word
    // is blank or when a new entry would exceed the limit.
    bool upsertDictionaryEntry(const DictionaryEntry& entry);
    void removeDictionaryEntry(const QUuid& id);
    // Adds or edits a snippet (by id, else by a case-insensitively equal trigger); a blank trigger
    // or replacement is ignored.
    void upsertSnippet(const Snippet& snippet);
    void removeSnippet(const QUuid& id);

    // Re-reads both lists from the standard suite, as after a settings sync import.
    void reload();

    // Phrases for the speech recogniser: each word, then its replacement when it has one.
    QStringList recognitionPhrases() const;
    // One form per entry for the remote service: the replacement when there is one, else the word.
    QStringList dictionaryWords() const;

    static QString applyDictionary(const QString& text, const QList<DictionaryEntry>& entries);
    static QString applySnippets(const QString& text, const QList<Snippet>& snippets);

Q_SIGNALS:
    void dictionaryEntriesChanged();
    void snippetsChanged();

private:
    void load();
    void saveDictionary();
    void saveSnippets();
    void writeBoth(const QString& key, const QVariant& value);

    DefaultsSuites& m_suites;
    QList<DictionaryEntry> m_dictionaryEntries;
    QList<Snippet> m_snippets;
};

} // namespace zelm

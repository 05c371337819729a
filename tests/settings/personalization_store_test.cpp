#include "common/field_list.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace zelm {
namespace {

// The first two keys hold encoded JSON as bytes. The words key holds a plain string array that is
// written along with the entries and read only when their JSON gives nothing.
const QString kEntries = QStringLiteral("personalization.dictionaryEntries");
const QString kSnippets = QStringLiteral("personalization.snippets");
const QString kWords = QStringLiteral("personalization.dictionaryWords");

// Drops the ids, which are random in these tests, so that lists can be compared by word and order.
QStringList wordsOf(const QList<DictionaryEntry>& entries)
{
    return test::fieldList(entries, &DictionaryEntry::word);
}

QStringList triggersOf(const QList<Snippet>& snippets)
{
    return test::fieldList(snippets, &Snippet::trigger);
}

// Encodes with the real encoder, so what a test preloads has the form the store itself writes. Ids
// are new on each call, and two calls with the same words give different bytes.
QByteArray entriesJson(const QStringList& words)
{
    QList<DictionaryEntry> entries;
    for (const QString& word : words)
        entries.append(DictionaryEntry{QUuid::createUuid(), word, std::nullopt});
    return encodeDictionaryEntries(entries);
}

QByteArray snippetsJson(const QStringList& triggers)
{
    QList<Snippet> snippets;
    for (const QString& trigger : triggers)
        snippets.append(Snippet{QUuid::createUuid(), trigger, QStringLiteral("text")});
    return encodeSnippets(snippets);
}

// Every call gets a new id, so an upsert of the result can match an existing entry only by its
// word, unless the test copies an id over.
DictionaryEntry entry(const QString& word, std::optional<QString> replacement = std::nullopt)
{
    return DictionaryEntry{QUuid::createUuid(), word, std::move(replacement)};
}

// Merely constructing the store must leave both domains untouched, even when there is nothing to
// load.
TEST(PersonalizationStoreLoad, FirstStartIsEmptyAndWritesNothing)
{
    MemoryDefaultsSuites suites;
    PersonalizationStore store(suites);
    EXPECT_TRUE(store.dictionaryEntries().isEmpty());
    EXPECT_TRUE(store.snippets().isEmpty());
    EXPECT_EQ(suites.standardMemory().writeCount(), 0);
    EXPECT_EQ(suites.groupMemory().writeCount(), 0);
}

// Checks which source wins when several hold data, and that choosing one writes nothing back.
TEST(PersonalizationStoreLoad, FallsBackInOrder)
{
    const QByteArray garbage("not json at all");
    struct Case {
        const char* name;
        QVariantMap standard;
        QVariantMap group;
        bool groupAvailable;
        QStringList words;
        QStringList triggers;
    };
    // The group's JSON is used only if the standard domain has no data at all under that key. Data
    // that is there but cannot be decoded leads on to the word arrays, standard first and then
    // group. A value of the wrong type counts as absent. Snippets have no word array, so
    // undecodable snippets simply leave the list empty.
    const QList<Case> cases{
        {"standard entries win over group", {{kEntries, entriesJson({"Std"})}}, {{kEntries, entriesJson({"Grp"})}}, true, {"Std"}, {}},
        {"group entries when standard has none", {}, {{kEntries, entriesJson({"Grp"})}}, true, {"Grp"}, {}},
        {"group suite unavailable reads nothing", {}, {{kEntries, entriesJson({"Grp"})}, {kSnippets, snippetsJson({"t"})}}, false, {}, {}},
        {"undecodable standard entries skip the group JSON for the word array",
         {{kEntries, garbage}, {kWords, QVariantList{"FromWords"}}},
         {{kEntries, entriesJson({"Grp"})}},
         true,
         {"FromWords"},
         {}},
        {"word array from the group when standard has none", {{kEntries, garbage}}, {{kWords, QVariantList{"G1", "G2"}}}, true, {"G1", "G2"}, {}},
        {"a word array holding a non-string is no word array", {{kWords, QVariantList{"a", qint64(1)}}}, {{kWords, QVariantList{"G"}}}, true, {"G"}, {}},
        {"words kept exactly: untrimmed, empty and duplicates", {{kWords, QVariantList{" Acme", "Acme", ""}}}, {}, true, {" Acme", "Acme", ""}, {}},
        {"entries stored as a string are not data", {{kEntries, QString::fromLatin1(entriesJson({"S"}))}}, {{kEntries, entriesJson({"Grp"})}}, true, {"Grp"}, {}},
        {"standard snippets win", {{kSnippets, snippetsJson({"a"})}}, {{kSnippets, snippetsJson({"b"})}}, true, {}, {"a"}},
        {"group snippets when standard has none", {}, {{kSnippets, snippetsJson({"b", "c"})}}, true, {}, {"b", "c"}},
        {"undecodable standard snippets leave them empty", {{kSnippets, garbage}}, {{kSnippets, snippetsJson({"b"})}}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsSuites suites;
        for (auto it = c.standard.begin(); it != c.standard.end(); ++it)
            suites.standardMemory().set(it.key(), it.value());
        for (auto it = c.group.begin(); it != c.group.end(); ++it)
            suites.groupMemory().set(it.key(), it.value());
        // Set after the group has been filled, so the unavailable case has real data that the
        // store must not read.
        suites.setGroupAvailable(c.groupAvailable);
        // The setup above went through the same logged domains. Without clearing, the zero writes
        // expected below could not be told from those of the preparation.
        suites.standardMemory().clearWriteLog();
        suites.groupMemory().clearWriteLog();

        PersonalizationStore store(suites);
        EXPECT_EQ(wordsOf(store.dictionaryEntries()), c.words);
        EXPECT_EQ(triggersOf(store.snippets()), c.triggers);
        EXPECT_EQ(suites.standardMemory().writeCount(), 0);
        EXPECT_EQ(suites.groupMemory().writeCount(), 0);
    }
}

// Words loaded from the plain array carry no ids, so the store has to make them up, one for each
// position.
TEST(PersonalizationStoreLoad, WordArrayEntriesGetFreshIdsAndNoReplacement)
{
    MemoryDefaultsSuites suites;
    suites.standardMemory().set(kWords, QVariantList{"Acme", "Acme", ""});
    // The group holds the same three words, so a result of 3 and not 6 shows that the two domains
    // are not merged. The repeated "Acme" stays as two entries with different ids.
    suites.groupMemory().set(kWords, QVariantList{"Acme", "Acme", ""});
    PersonalizationStore store(suites);
    const QList<DictionaryEntry>& entries = store.dictionaryEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_NE(entries[0].id, entries[1].id);
    EXPECT_NE(entries[1].id, entries[2].id);
    for (const DictionaryEntry& e : entries)
        EXPECT_FALSE(e.replacement.has_value());
}

// Decoding is all or nothing: one bad element makes the whole list unreadable, so half a
// dictionary is never taken for the full one.
TEST(PersonalizationJson, DecodesOnlyWellFormedLists)
{
    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    struct Case {
        const char* name;
        QByteArray json;
        bool readable;
    };
    // Unknown members and a null replacement are accepted, and so is the nil UUID, which means a
    // null id cannot serve as the sign of a failed parse. Braces around an id are refused although
    // QUuid itself would parse them. The truncated case lacks the closing bracket of the array.
    const QList<Case> cases{
        {"minimal", QStringLiteral(R"([{"id":"%1","word":"Acme"}])").arg(id).toUtf8(), true},
        {"null replacement and extra members", QStringLiteral(R"([{"id":"%1","word":"a","replacement":null,"x":1}])").arg(id).toUtf8(), true},
        {"lower-case id", QStringLiteral(R"([{"id":"%1","word":"a"}])").arg(id.toLower()).toUtf8(), true},
        {"nil id", R"([{"id":"00000000-0000-0000-0000-000000000000","word":"a"}])", true},
        {"empty array", "[]", true},
        {"id in braces", QStringLiteral(R"([{"id":"{%1}","word":"a"}])").arg(id).toUtf8(), false},
        {"id not a uuid", R"([{"id":"nope","word":"a"}])", false},
        {"missing word", QStringLiteral(R"([{"id":"%1"}])").arg(id).toUtf8(), false},
        {"word not a string", QStringLiteral(R"([{"id":"%1","word":3}])").arg(id).toUtf8(), false},
        {"replacement not a string", QStringLiteral(R"([{"id":"%1","word":"a","replacement":true}])").arg(id).toUtf8(), false},
        {"one bad element spoils the array", QStringLiteral(R"([{"id":"%1","word":"a"},{"word":"b"}])").arg(id).toUtf8(), false},
        {"object, not array", QStringLiteral(R"({"id":"%1","word":"a"})").arg(id).toUtf8(), false},
        {"truncated", QStringLiteral(R"([{"id":"%1","word":"a"})").arg(id).toUtf8(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDictionaryEntries(c.json).has_value(), c.readable);
    }
    // In a snippet the replacement is required, unlike in a dictionary entry, but it may be an
    // empty string.
    EXPECT_FALSE(decodeSnippets(QStringLiteral(R"([{"id":"%1","trigger":"a"}])").arg(id).toUtf8()).has_value());
    EXPECT_TRUE(decodeSnippets(QStringLiteral(R"([{"id":"%1","trigger":"a","replacement":""}])").arg(id).toUtf8()).has_value());
}

TEST(PersonalizationJson, WritesUpperCaseIdsAndOmitsAbsentReplacement)
{
    // Given in lower case to show that the encoder makes the letters upper case. Both entries
    // share the id, which the encoder does not mind.
    const QUuid id = QUuid::fromString(QLatin1String("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    const QByteArray json = encodeDictionaryEntries({DictionaryEntry{id, QStringLiteral("Acme"), std::nullopt},
                                                     DictionaryEntry{id, QStringLiteral("gonna"), QStringLiteral("going to")}});
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject().value("id").toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_FALSE(array[0].toObject().contains("replacement"));
    EXPECT_EQ(array[1].toObject().value("replacement").toString(), "going to");
    // The JSON is written compactly on one line, without indentation.
    EXPECT_FALSE(json.contains('\n'));

    // Read back without a replacement, written back without the member.
    const auto decoded = decodeDictionaryEntries(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","word":"a","replacement":null}])");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(encodeDictionaryEntries(*decoded).contains("replacement"));
}

// Words and replacements are trimmed before they are stored, and a word with nothing left is
// refused without a write.
TEST(PersonalizationStoreUpsert, TrimsAndRefusesBlankWords)
{
    struct Case {
        QString word;
        std::optional<QString> replacement;
        bool stored;
        QString storedWord;
        std::optional<QString> storedReplacement;
    };
    // Trimming goes beyond ASCII blanks to characters such as the no-break space, the line
    // separator and the ideographic space. U+200B is not white space and stays. A replacement of
    // blanks alone becomes no replacement, so the entry itself is still stored, whereas a blank
    // word refuses the whole entry.
    const QList<Case> cases{
        {"  Acme  ", "   ", true, "Acme", std::nullopt},
        {"\t\n\r\u000B\u000C\u0085\u00A0\u2028\u2029\u3000Acme\u2003", std::nullopt, true, "Acme", std::nullopt},
        {"gonna", "  going to\n", true, "gonna", "going to"},
        {"zero\u200Bwidth", std::nullopt, true, "zero\u200Bwidth", std::nullopt}, // not white space
        {"   ", "x", false, {}, {}},
        {"", std::nullopt, false, {}, {}},
        {"\u2028\u0085", std::nullopt, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        MemoryDefaultsSuites suites;
        PersonalizationStore store(suites);
        // An older entry is there first, so finding the new one at the front shows that additions
        // go before existing entries. It also shows that a refusal leaves the list as it was.
        store.upsertDictionaryEntry(entry("Older"));
        suites.standardMemory().clearWriteLog();
        EXPECT_EQ(store.upsertDictionaryEntry(entry(c.word, c.replacement)), c.stored);
        if (c.stored) {
            ASSERT_EQ(store.dictionaryEntries().size(), 2);
            EXPECT_EQ(store.dictionaryEntries().front().word, c.storedWord);
            EXPECT_EQ(store.dictionaryEntries().front().replacement, c.storedReplacement);
        } else {
            EXPECT_EQ(store.dictionaryEntries().size(), 1);
            EXPECT_EQ(suites.standardMemory().writeCount(), 0);
        }
    }
}

// An upsert looks first for an entry with the same id, then for one with the same word ignoring
// case, and adds a new entry at the front if neither exists.
TEST(PersonalizationStoreUpsert, MatchesExistingEntriesByIdThenCaseInsensitiveWord)
{
    struct Case {
        const char* name;
        QString word;
        int idOf; // index of the existing entry whose id the upsert carries, or -1 for a new id
        QStringList after;
        int replaced; // index of the entry that keeps its id and place, or -1
    };
    // The list before each case, newest first.
    const QStringList before{"Zed", "Acme", "żółw"};
    // Carrying the id of index 1 with the word "Zed" rewrites "Acme" and leaves two entries named
    // "Zed". Carrying the id of index 0 with "acme" changes "Zed", although "Acme" matches by
    // word. "Ácme" matches nothing and is added at the front.
    const QList<Case> cases{
        {"same word in another case", "acme", -1, {"Zed", "acme", "żółw"}, 1},
        {"non-Latin case folding", "ŻÓŁW", -1, {"Zed", "Acme", "ŻÓŁW"}, 2},
        {"accents are not folded", "Ácme", -1, {"Ácme", "Zed", "Acme", "żółw"}, -1},
        {"edit by id may duplicate another word", "Zed", 1, {"Zed", "Zed", "żółw"}, 1},
        {"id wins over an equal word", "acme", 0, {"acme", "Acme", "żółw"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsSuites suites;
        PersonalizationStore store(suites);
        QList<DictionaryEntry> initial;
        for (const QString& word : before)
            initial.append(entry(word));
        // Setting the list keeps the given order, so the indexes in the cases refer to initial and
        // to the store alike.
        store.setDictionaryEntries(initial);

        DictionaryEntry update = entry(c.word);
        if (c.idOf >= 0)
            update.id = initial[c.idOf].id;
        ASSERT_TRUE(store.upsertDictionaryEntry(update));
        EXPECT_EQ(wordsOf(store.dictionaryEntries()), c.after);
        // On a match by word the entry keeps its old id and takes only the new text, so the
        // update's own id is dropped. An added entry keeps the id it came with.
        if (c.replaced >= 0)
            EXPECT_EQ(store.dictionaryEntries()[c.replaced].id, initial[c.replaced].id);
        else
            EXPECT_EQ(store.dictionaryEntries().front().id, update.id);
    }
}

TEST(PersonalizationStoreUpsert, LimitOfOneHundredIsReachedByAddingOnly)
{
    // With 99 entries the new word is accepted and becomes the hundredth; with 100 it is refused.
    // Both runs therefore end at 100.
    for (const int existing : {99, 100}) {
        SCOPED_TRACE(existing);
        MemoryDefaultsSuites suites;
        PersonalizationStore store(suites);
        for (int i = 0; i < existing; ++i)
            ASSERT_TRUE(store.upsertDictionaryEntry(entry(QStringLiteral("w%1").arg(i))));
        EXPECT_EQ(store.upsertDictionaryEntry(entry("new")), existing < 100);
        EXPECT_EQ(store.dictionaryEntries().size(), 100);

        // Edits by id and by word are allowed at any count.
        DictionaryEntry byId = store.dictionaryEntries().back();
        // The entry at the back is the oldest, "w0", because additions go to the front. It keeps
        // its id here, so the upsert is an edit and passes even with the list full.
        byId.replacement = QStringLiteral("edited");
        EXPECT_TRUE(store.upsertDictionaryEntry(byId));
        // "W5" carries a new id and matches "w5" by word alone, so it too replaces an entry and
        // does not run into the limit.
        EXPECT_TRUE(store.upsertDictionaryEntry(entry("W5", QStringLiteral("five"))));
        EXPECT_EQ(store.dictionaryEntries().size(), 100);
    }
    // Loading is not limited.
    MemoryDefaultsSuites suites;
    QVariantList words;
    for (int i = 0; i < 150; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    suites.standardMemory().set(kWords, words);
    EXPECT_EQ(PersonalizationStore(suites).dictionaryEntries().size(), 150);
}

// Each change is saved at once to the standard domain and, when it is available, to the group, so
// that both hold the same data.
TEST(PersonalizationStoreSave, WritesBothDomainsOnEveryChange)
{
    for (const bool groupAvailable : {true, false}) {
        SCOPED_TRACE(groupAvailable);
        MemoryDefaultsSuites suites;
        // Set before the store is made, so that loading and saving see the same availability.
        suites.setGroupAvailable(groupAvailable);
        PersonalizationStore store(suites);
        QSignalSpy dictionarySpy(&store, &PersonalizationStore::dictionaryEntriesChanged);
        QSignalSpy snippetSpy(&store, &PersonalizationStore::snippetsChanged);

        store.upsertDictionaryEntry(entry("gonna", QStringLiteral("going to")));
        store.upsertDictionaryEntry(entry("Acme"));
        store.upsertSnippet(Snippet{QUuid::createUuid(), "sig", "Best,\nMe"});
        EXPECT_EQ(dictionarySpy.count(), 2);
        EXPECT_EQ(snippetSpy.count(), 1);

        const UserDefaults& standard = suites.standardMemory();
        const QByteArray json = *standard.data(kEntries);
        EXPECT_EQ(decodeDictionaryEntries(json), store.dictionaryEntries());
        // The word array holds the replacement where there is one and the word otherwise, newest
        // entry first: "Acme", then "going to" in place of "gonna".
        EXPECT_EQ(*standard.stringArray(kWords), QStringList({"Acme", "going to"}));
        EXPECT_EQ(decodeSnippets(*standard.data(kSnippets)), store.snippets());
        const UserDefaults& group = suites.groupMemory();
        if (groupAvailable) {
            // Compares the raw bytes, so the group must get the same encoding and not just an
            // equal list.
            EXPECT_EQ(group.data(kEntries), json);
            EXPECT_EQ(group.stringArray(kWords), standard.stringArray(kWords));
            EXPECT_EQ(group.data(kSnippets), standard.data(kSnippets));
        } else {
            // The group's memory can still be inspected directly while it is marked unavailable,
            // which shows that nothing was written to it.
            EXPECT_TRUE(group.dictionaryRepresentation().isEmpty());
        }

        // A new store reads back what was written.
        PersonalizationStore reread(suites);
        EXPECT_EQ(reread.dictionaryEntries(), store.dictionaryEntries());
        EXPECT_EQ(reread.snippets(), store.snippets());
    }
}

TEST(PersonalizationStoreSave, RemovingAndSettingAlwaysSaveButNotifyOnlyOnChange)
{
    MemoryDefaultsSuites suites;
    PersonalizationStore store(suites);
    store.upsertDictionaryEntry(entry("Acme"));
    store.upsertSnippet(Snippet{QUuid::createUuid(), "a", "b"});
    QSignalSpy dictionarySpy(&store, &PersonalizationStore::dictionaryEntriesChanged);
    QSignalSpy snippetSpy(&store, &PersonalizationStore::snippetsChanged);
    suites.standardMemory().clearWriteLog();

    // Neither id is in a list, yet each removal saves and sends one notice. The log shows the
    // order of writes: a dictionary change writes the JSON and then the words, a snippet change
    // only its own key.
    store.removeDictionaryEntry(QUuid::createUuid());
    store.removeSnippet(QUuid::createUuid());
    EXPECT_EQ(dictionarySpy.count(), 1);
    EXPECT_EQ(snippetSpy.count(), 1);
    EXPECT_EQ(suites.standardMemory().writtenKeys(), QStringList({kEntries, kWords, kSnippets}));

    suites.standardMemory().clearWriteLog();
    // Sets lists equal to those already held. They are written out again, but both counts stay at
    // 1, so no notice is sent.
    store.setDictionaryEntries(store.dictionaryEntries());
    store.setSnippets(store.snippets());
    EXPECT_EQ(dictionarySpy.count(), 1);
    EXPECT_EQ(snippetSpy.count(), 1);
    EXPECT_EQ(suites.standardMemory().writtenKeys(), QStringList({kEntries, kWords, kSnippets}));

    store.removeDictionaryEntry(store.dictionaryEntries().front().id);
    EXPECT_TRUE(store.dictionaryEntries().isEmpty());
    // Removing the last entry stores an empty array and keeps the key. An empty array decodes, so
    // a later load takes it as an empty dictionary and does not fall back to older words.
    EXPECT_EQ(*suites.groupMemory().data(kEntries), "[]");
}

TEST(PersonalizationStoreSnippets, TrimsRefusesBlanksAndMatchesTriggersCaseInsensitively)
{
    MemoryDefaultsSuites suites;
    PersonalizationStore store(suites);
    // Only the ends are trimmed; the line break inside the replacement belongs to the text and is
    // kept.
    store.upsertSnippet(Snippet{QUuid::createUuid(), "  sign off \n", "\n Best regards,\nThe desk  "});
    ASSERT_EQ(store.snippets().size(), 1);
    EXPECT_EQ(store.snippets()[0].trigger, "sign off");
    EXPECT_EQ(store.snippets()[0].replacement, "Best regards,\nThe desk");

    const QUuid firstId = store.snippets()[0].id;
    store.upsertSnippet(Snippet{QUuid::createUuid(), "other", "x"});
    // Matches "sign off" in spite of the case. That snippet moved to index 1 when "other" was
    // added in front, and it is changed there, keeping its id and place.
    store.upsertSnippet(Snippet{QUuid::createUuid(), "SIGN OFF", "Cheers"});
    ASSERT_EQ(store.snippets().size(), 2);
    EXPECT_EQ(store.snippets()[1].id, firstId);
    EXPECT_EQ(store.snippets()[1].trigger, "SIGN OFF");

    suites.standardMemory().clearWriteLog();
    store.upsertSnippet(Snippet{QUuid::createUuid(), " ", "x"});
    // A blank replacement refuses the whole snippet, whereas in a dictionary entry it is merely
    // dropped.
    store.upsertSnippet(Snippet{QUuid::createUuid(), "blank", " \t"});
    EXPECT_EQ(store.snippets().size(), 2);
    EXPECT_EQ(suites.standardMemory().writeCount(), 0);

    for (int i = 0; i < 120; ++i)
        store.upsertSnippet(Snippet{QUuid::createUuid(), QStringLiteral("t%1").arg(i), "x"});
    // The two earlier snippets and 120 new ones make 122, so the dictionary's limit of 100 does
    // not hold for snippets.
    EXPECT_EQ(store.snippets().size(), 122);
}

// Reloading takes up changes made to the standard domain by others, without the fallbacks used
// when the store is constructed.
TEST(PersonalizationStoreReload, ReadsTheStandardDomainOnly)
{
    MemoryDefaultsSuites suites;
    PersonalizationStore store(suites);
    store.upsertDictionaryEntry(entry("Mine"));
    store.upsertSnippet(Snippet{QUuid::createUuid(), "mine", "x"});
    // Attached after the first entry is added, so the count of 0 below speaks for the reload
    // alone.
    QSignalSpy spy(&store, &PersonalizationStore::dictionaryEntriesChanged);

    // Undecodable or absent data leaves the lists alone; the group is never read.
    suites.standardMemory().set(kEntries, QByteArray("{"));
    suites.standardMemory().remove(kSnippets);
    suites.groupMemory().set(kSnippets, snippetsJson({"group"}));
    store.reload();
    EXPECT_EQ(wordsOf(store.dictionaryEntries()), QStringList{"Mine"});
    EXPECT_EQ(triggersOf(store.snippets()), QStringList{"mine"});
    EXPECT_EQ(spy.count(), 0);

    // An imported list replaces the dictionary and rewrites the group copy and the word arrays.
    suites.standardMemory().set(kEntries, entriesJson({"Synced", "Other"}));
    store.reload();
    EXPECT_EQ(wordsOf(store.dictionaryEntries()), QStringList({"Synced", "Other"}));
    EXPECT_EQ(spy.count(), 1);
    // The list came in through the standard domain only, so equal bytes in the group show that the
    // reload saved it again. Neither entry has a replacement, so the word array holds the words
    // themselves.
    EXPECT_EQ(suites.groupMemory().data(kEntries), suites.standardMemory().data(kEntries));
    EXPECT_EQ(suites.groupMemory().stringArray(kWords), QStringList({"Synced", "Other"}));
}

TEST(PersonalizationStoreWords, RecognitionPhrasesAndDictionaryWords)
{
    MemoryDefaultsSuites suites;
    PersonalizationStore store(suites);
    // Setting the whole list stores entries as given, without the trimming an upsert does. This is
    // how a replacement with outer blanks, or one of blanks alone, gets into the list.
    store.setDictionaryEntries({entry("gonna", QStringLiteral("going to")), entry("Acme"),
                                entry("spaced", QStringLiteral(" kept as stored ")), entry("blank", QStringLiteral("  "))});
    // Recognition gets both forms, the word followed by its replacement, while the dictionary
    // words have the replacement in place of the word. "blank" appears once in each list, because
    // a replacement of blanks counts as none.
    EXPECT_EQ(store.recognitionPhrases(),
              QStringList({"gonna", "going to", "Acme", "spaced", " kept as stored ", "blank"}));
    EXPECT_EQ(store.dictionaryWords(), QStringList({"going to", "Acme", " kept as stored ", "blank"}));
    EXPECT_TRUE(store.dictionaryEntries()[0].hasReplacement());
    EXPECT_FALSE(store.dictionaryEntries()[3].hasReplacement());
}

} // namespace
} // namespace zelm

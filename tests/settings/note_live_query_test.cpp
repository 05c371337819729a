/*
 * Checks a query over the note store that keeps its result current. Each test writes notes through
 * the store and reads them back through one or more live queries, whose results follow a write at
 * once while the changed signal comes later through the event loop. Long results arrive as a first
 * page and then the rest. Searches typed by the user must give what the store's own query would
 * give, and a query must survive the store it reads from.
 */
#include "common/field_list.h"
#include "common/run_task.h"
#include "settings/note_live_query.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace zelm {
namespace {

// Opens a new store in a temporary directory for each test. The directory is declared before the
// store, so the store is closed before its file is deleted.
class NoteLiveQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = NoteStore::openLocal(m_dir.filePath(QStringLiteral("notes.sqlite")));
        ASSERT_TRUE(m_store);
    }
    // The update time sets the order in the tests, newest first, so each note gets its own number
    // of seconds. A trashed note gets a deletion time of 0, which still counts as trashed because
    // the value is present.
    Note add(const QString& content, qint64 updatedSecs, bool pinned = false, bool trashed = false)
    {
        Note n = test::testNote(content, updatedSecs, pinned, trashed ? std::optional<qint64>(0) : std::nullopt);
        EXPECT_TRUE(m_store->insert(n));
        return n;
    }
    static QStringList contents(const QList<Note>& notes) { return test::fieldList(notes, &Note::content); }

    QTemporaryDir m_dir;
    std::unique_ptr<NoteStore> m_store;
};

TEST_F(NoteLiveQueryTest, FollowsInsertsChangesAndDeletesAtOnce)
{
    NoteLiveQuery active(*m_store, {NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated});
    NoteLiveQuery trashed(*m_store, {NoteTrashFilter::Trashed, {}, NoteSortOrder::Updated});
    EXPECT_TRUE(active.isEmpty());

    Note older = add(QStringLiteral("older"), 10);
    Note newer = add(QStringLiteral("newer"), 20);
    // No events are processed between the writes and this read: the result is current without
    // waiting for the signal.
    EXPECT_EQ(contents(active.notes()), (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));

    // Setting a deletion time is what moves a note to the trash. One save must take it out of one
    // query and put it into the other.
    newer.deletedAt = newer.updatedAt;
    ASSERT_TRUE(m_store->save(newer));
    EXPECT_EQ(contents(active.notes()), QStringList{QStringLiteral("older")});
    EXPECT_EQ(contents(trashed.notes()), QStringList{QStringLiteral("newer")});

    ASSERT_TRUE(m_store->remove(newer));
    EXPECT_TRUE(trashed.isEmpty());
}

// A long library: the first page at once, then every note in the same order, read off the main
// thread; a search never sees only part of it, and a change while the rest is read drops that read.
TEST_F(NoteLiveQueryTest, AFirstPageShowsAtOnceAndTheRestFollowsInOrder)
{
    QStringList newestFirst;
    for (int i = 0; i < 12; ++i) {
        // The number is also the update time, so note 11 is the newest and note 0 the oldest.
        add(QStringLiteral("note %1").arg(i), i);
        newestFirst.prepend(QStringLiteral("note %1").arg(i));
    }
    const NoteQuery active{NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated};
    NoteLiveQuery query(*m_store, active);
    // Set before the first read, because that read decides between a page and the full list. With
    // 12 notes and a page of 5, seven are left for later.
    query.setFirstPage(5);
    QSignalSpy changed(&query, &NoteLiveQuery::changed);
    EXPECT_EQ(contents(query.notes()), newestFirst.mid(0, 5));
    EXPECT_TRUE(query.isLoadingRest());
    // The change is announced a turn after the rest arrives: waiting for the flag alone loses a
    // race on a loaded machine.
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; }));
    EXPECT_FALSE(query.isLoadingRest());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(contents(query.notes()), newestFirst);

    NoteLiveQuery searched(*m_store, active);
    searched.setFirstPage(5);
    searched.notes();
    ASSERT_TRUE(searched.isLoadingRest());
    // The matches are notes 11, 10 and 1. Note 1 is eleventh in order, far outside the page of 5,
    // so a search over the loaded part alone would lose it.
    searched.setSearchText(QStringLiteral("note 1"));
    EXPECT_EQ(contents(searched.notes()),
              (QStringList{QStringLiteral("note 11"), QStringLiteral("note 10"), QStringLiteral("note 1")}));
    EXPECT_FALSE(searched.isLoadingRest());

    NoteLiveQuery changing(*m_store, active);
    changing.setFirstPage(5);
    changing.notes();
    ASSERT_TRUE(changing.isLoadingRest());
    // Arrives while the rest is still being read. A read begun before this write does not know the
    // note, so its result must not replace the newer one; the final list has all 13.
    add(QStringLiteral("newest"), 100);
    EXPECT_EQ(contents(changing.notes()).value(0), QStringLiteral("newest"));
    ASSERT_TRUE(test::waitUntil([&] { return !changing.isLoadingRest(); }));
    EXPECT_EQ(contents(changing.notes()), QStringList{QStringLiteral("newest")} + newestFirst);

    // Short of a page there is nothing more to read.
    NoteLiveQuery pinned(*m_store, {NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated, false, true});
    pinned.setFirstPage(5);
    EXPECT_TRUE(pinned.notes().isEmpty());
    EXPECT_FALSE(pinned.isLoadingRest());
}

TEST_F(NoteLiveQueryTest, ABurstOfChangesIsAnnouncedOnce)
{
    NoteLiveQuery all(*m_store, {NoteTrashFilter::All});
    QSignalSpy changed(&all, &NoteLiveQuery::changed);
    for (int i = 0; i < 5; ++i)
        add(QString::number(i), i);
    EXPECT_EQ(changed.count(), 0); // posted, not sent from inside the store's write
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(all.count(), 5);
    // The first announcement must not use up the signal: a change after it is announced again.
    add(QStringLiteral("later"), 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(NoteLiveQueryTest, PinnedAndSearchFiltersTheSearchTakenAsTyped)
{
    add(QStringLiteral("Buy Milk"), 1, true);
    add(QStringLiteral("milkshake"), 2);
    add(QStringLiteral("nospace"), 3, true);
    add(QStringLiteral("ŻÓŁW w ogrodzie"), 4);
    add(QStringLiteral("milk in the trash"), 5, false, true);

    NoteQuery query{NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated, true, std::nullopt};
    NoteLiveQuery search(*m_store, query);
    search.setSearchText(QStringLiteral("MILK"));
    // Case is ignored and a match may sit inside a word. The trashed note also contains "milk" but
    // is kept out by the trash filter. The pinned note comes second, as order goes by update time
    // here.
    EXPECT_EQ(contents(search.notes()), (QStringList{QStringLiteral("milkshake"), QStringLiteral("Buy Milk")}));
    search.setSearchText(QStringLiteral("żółw"));
    EXPECT_EQ(contents(search.notes()), QStringList{QStringLiteral("ŻÓŁW w ogrodzie")});
    // A lone space is a search like any other.
    search.setSearchText(QStringLiteral(" "));
    // The space is not trimmed away: only notes that contain one match, so "milkshake" and
    // "nospace" are left out.
    EXPECT_EQ(contents(search.notes()), (QStringList{QStringLiteral("ŻÓŁW w ogrodzie"), QStringLiteral("Buy Milk")}));

    query.pinned = true;
    NoteLiveQuery pinned(*m_store, query);
    EXPECT_EQ(contents(pinned.notes()), (QStringList{QStringLiteral("nospace"), QStringLiteral("Buy Milk")}));
    pinned.setSearchText(QStringLiteral("milk"));
    EXPECT_EQ(contents(pinned.notes()), QStringList{QStringLiteral("Buy Milk")});
    // The pinned filter has three states: no value takes both kinds, true only pinned notes, false
    // only the others. The search text given at construction works like one set later.
    query.pinned = false;
    query.searchText = QStringLiteral("milk");
    NoteLiveQuery others(*m_store, query);
    EXPECT_EQ(contents(others.notes()), QStringList{QStringLiteral("milkshake")});
}

TEST_F(NoteLiveQueryTest, KeystrokesSearchInMemoryAsTheStoreWould)
{
    add(QStringLiteral("Buy Milk"), 1);
    add(QStringLiteral("milkshake"), 2);
    add(QStringLiteral("ŻÓŁW w ogrodzie"), 3);
    add(QStringLiteral("Straße"), 4);
    add(QStringLiteral("milk in the trash"), 5, false, true);
    const NoteQuery base{NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated, true, std::nullopt};
    NoteLiveQuery live(*m_store, base);
    // Narrowing, widening, starting over, case folding beyond ASCII and blank searches: every
    // step gives what the store's own query gives.
    const QStringList keystrokes{QStringLiteral("m"),    QStringLiteral("mi"),  QStringLiteral("MIL"),
                                 QStringLiteral("milks"), QStringLiteral("mil"), QStringLiteral("ż"),
                                 QStringLiteral("żÓł"),  QStringLiteral("STRASSE"), QStringLiteral("straß"),
                                 QStringLiteral(" "),    QStringLiteral(" w "), QString(),
                                 QStringLiteral("xyz"),  QStringLiteral("xyzw")};
    for (const QString& text : keystrokes) {
        // The same query object goes through all the steps, so a result left over from one text
        // would show up as a difference at the next.
        live.setSearchText(text);
        NoteQuery query = base;
        query.searchText = text;
        EXPECT_EQ(contents(live.notes()), contents(m_store->fetch(query))) << text.toStdString();
    }
    // A change of the store while a search stands is searched too.
    live.setSearchText(QStringLiteral("milk"));
    EXPECT_EQ(live.count(), 2);
    // Finds "milkshake", the only active note with that text. Once saved as "smoothie" it must
    // leave the standing search, while "more MILK" must join it.
    Note shake = m_store->fetch({NoteTrashFilter::NotTrashed, QStringLiteral("shake")}).constFirst();
    shake.content = QStringLiteral("smoothie");
    ASSERT_TRUE(m_store->save(shake));
    add(QStringLiteral("more MILK"), 9);
    live.setSearchText(QStringLiteral("milk ")); // narrows what the change left
    // No active note contains "milk" followed by a space, so the step before gives an empty
    // result. Going back to the shorter text must search all notes again, not just that empty
    // result.
    live.setSearchText(QStringLiteral("milk"));
    EXPECT_EQ(contents(live.notes()), (QStringList{QStringLiteral("more MILK"), QStringLiteral("Buy Milk")}));
}

TEST_F(NoteLiveQueryTest, OutlivingTheStoreGivesNoNotes)
{
    add(QStringLiteral("a"), 1);
    NoteLiveQuery all(*m_store, {NoteTrashFilter::All});
    // The query is still alive here, and reading it must be harmless. The note would match the
    // search below, so the empty result comes from the closed store and not from the text.
    m_store.reset();
    all.setSearchText(QStringLiteral("a"));
    EXPECT_TRUE(all.isEmpty());
}

} // namespace
} // namespace zelm

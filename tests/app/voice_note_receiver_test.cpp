/*
 * Posts voice note requests to the notification center and checks what reaches the notes store.
 * Two tests go through the whole app, which brings its own receiver once onboarding is over; the
 * other two build a receiver directly on the fixture's store, center and clock. Posts are handled
 * before they return, so results are read straight after them, and the event loop runs only where
 * a retry or the end of onboarding is awaited.
 */
#include "app_fixture.h"

#include "app/voice_note_receiver.h"
#include "common/run_task.h"
#include "dictation/voice_note_request.h"

#include <sqlite3.h>

using namespace zelm;
using namespace zelm::test;

namespace {

class VoiceNoteReceiverTest : public AppFixture {
protected:
    void post(const QUuid& id, const QString& text)
    {
        center.post(QString(NotificationName::createVoiceNote), QVariant::fromValue(VoiceNoteCreationRequest{id, text}));
    }

    // Runs SQL on the notes file through a connection of its own, as another program would.
    void execute(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(qPrintable(notes->path()), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite and must be freed by it; after a success it is still
        // null, which sqlite3_free accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }
};

TEST_F(VoiceNoteReceiverTest, ARequestPostedTwiceGivesOneMistNoteWithItsTextUntrimmedAlsoWithTheWindowHidden)
{
    ZelmApp& zelm = makeApp();
    zelm.start({QString(ZelmApp::kHiddenOption)});
    ASSERT_FALSE(zelm.window()->isVisible());
    zelm.contentView()->selectTab(ContentView::Tab::dictionary);

    const QUuid id = QUuid::createUuid();
    post(id, "  Buy oat milk\n");
    // The same id again: the repeat is dropped by id, not by comparing texts.
    post(id, "  Buy oat milk\n");
    const QList<Note> stored = notes->fetch();
    ASSERT_EQ(stored.size(), 1);
    const Note& note = stored.front();
    EXPECT_EQ(note.content, QStringLiteral("  Buy oat milk\n"));
    EXPECT_EQ(note.colorName, QStringLiteral("mist"));
    EXPECT_FALSE(note.isPinned);
    EXPECT_FALSE(note.deletedAt.has_value());
    EXPECT_EQ(note.createdAt, clock.now());
    EXPECT_EQ(note.updatedAt, clock.now());
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::dictionary) << "the tab stays";
}

TEST_F(VoiceNoteReceiverTest, BlankRequestsAndObjectsOfOtherKindsGiveNoNote)
{
    VoiceNoteReceiver receiver(*notes, center, clock);
    const QUuid blank = QUuid::createUuid();
    post(blank, " \n\t ");
    // The blank request has already used up this id, so even real text under it gives no note.
    post(blank, "real text, same id");
    center.post(QString(NotificationName::createVoiceNote), QVariant(QStringLiteral("just a string")));
    center.post(QString(NotificationName::createVoiceNote));
    EXPECT_EQ(notes->count(), 0);
    EXPECT_EQ(receiver.pendingCount(), 0);
}

TEST_F(VoiceNoteReceiverTest, DuringOnboardingNoNoteIsStoredAndAfterItEveryOneIs)
{
    ZelmAppConfig c = config();
    std::function<void()> finish;
    c.onboarding = [&finish](QWidget* parent, std::function<void()> finished) {
        // Kept so that the test decides when onboarding ends; until then the app has no receiver
        // and the request posted below is lost, not queued.
        finish = std::move(finished);
        return new QWidget(parent);
    };
    ZelmApp& zelm = makeApp(std::move(c));
    zelm.start();
    ASSERT_TRUE(zelm.isShowingOnboarding());
    post(QUuid::createUuid(), "during onboarding");
    EXPECT_EQ(notes->count(), 0);
    EXPECT_FALSE(zelm.voiceNotes());

    ASSERT_TRUE(finish);
    finish();
    // The main content may appear only after finish() has returned, so the second request waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return zelm.contentView() != nullptr; }));
    post(QUuid::createUuid(), "after onboarding");
    ASSERT_EQ(notes->count(), 1);
    EXPECT_EQ(notes->fetch().front().content, QStringLiteral("after onboarding"));
}

TEST_F(VoiceNoteReceiverTest, ANoteTheStoreRefusedIsSavedLaterNotDropped)
{
    VoiceNoteReceiver receiver(*notes, center, clock);
    // With its table renamed the store's inserts fail, while the file itself stays open and
    // usable.
    execute("ALTER TABLE notes RENAME TO notes_away");
    post(QUuid::createUuid(), "first");
    post(QUuid::createUuid(), "second");
    EXPECT_EQ(receiver.pendingCount(), 2);
    // Failed attempts have already lengthened the wait beyond its first value.
    EXPECT_GT(receiver.retryIntervalMs(), VoiceNoteReceiver::kFirstRetryMs) << "backs off";

    execute("ALTER TABLE notes_away RENAME TO notes");
    // Nothing is posted again: the receiver's own retry has to empty the queue within 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return receiver.pendingCount() == 0; }, std::chrono::seconds(20)));
    QStringList contents;
    for (const Note& note : notes->fetch({NoteTrashFilter::All, {}, NoteSortOrder::Created}))
        contents << note.content;
    // Both notes are there once each, the later request first.
    EXPECT_EQ(contents, QStringList({"second", "first"}));
}

} // namespace

/*
 * Checks that a voice note request, carried as the object of a notification, is turned into a note
 * at most once. The handled ids live in a set that outlasts a single test, so tests use fresh
 * UUIDs or compare the size of the set before and after instead of expecting it to be empty.
 */
#include "dictation/voice_note_request.h"
#include "platform/notification_center/notification_center.h"

#include <gtest/gtest.h>

using namespace zelm;

namespace {

QVariant requestObject(const QUuid& id, const QString& text)
{
    return QVariant::fromValue(VoiceNoteCreationRequest{id, text});
}

} // namespace

TEST(VoiceNoteRequest, NotificationNames)
{
    EXPECT_EQ(QString(NotificationName::createVoiceNote), QString("zelm.createVoiceNote"));
    EXPECT_EQ(QString(NotificationName::dictationStatisticsDidChange), QString("zelm.dictationStatistics.didChange"));
}

TEST(VoiceNoteRequest, EachRequestIdBecomesAtMostOneNote)
{
    const QUuid id = QUuid::createUuid();
    const auto first = claimVoiceNoteRequest(requestObject(id, "Buy milk"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, id);
    EXPECT_EQ(first->text, QString("Buy milk"));
    EXPECT_FALSE(claimVoiceNoteRequest(requestObject(id, "Buy milk")).has_value());
    // The id alone decides: a different text under a handled id is refused too.
    EXPECT_FALSE(claimVoiceNoteRequest(requestObject(id, "Other text")).has_value());
    EXPECT_TRUE(handledVoiceNoteRequestIDs().contains(id));
}

TEST(VoiceNoteRequest, BlankTextCreatesNothingAndStillMarksTheId)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(claimVoiceNoteRequest(requestObject(id, " \n\t  ")).has_value());
    EXPECT_TRUE(handledVoiceNoteRequestIDs().contains(id));
    // The blank request has used up its id, so a later one with real text gets nothing.
    EXPECT_FALSE(claimVoiceNoteRequest(requestObject(id, "Real text")).has_value());
}

TEST(VoiceNoteRequest, OtherObjectsAreIgnoredAndMarkNothing)
{
    const qsizetype before = handledVoiceNoteRequestIDs().size();
    EXPECT_FALSE(claimVoiceNoteRequest(QVariant()).has_value());
    EXPECT_FALSE(claimVoiceNoteRequest(QVariant(QString("text"))).has_value());
    // A bare UUID is not taken for a request, even though it could serve as an id.
    EXPECT_FALSE(claimVoiceNoteRequest(QVariant::fromValue(QUuid::createUuid())).has_value());
    EXPECT_EQ(handledVoiceNoteRequestIDs().size(), before);
}

TEST(VoiceNoteRequest, OnlyOneOfSeveralObserversCreatesTheNote)
{
    NotificationCenter center;
    QObject context;
    QStringList created;
    // Two posts to three observers make six calls, and the first claim wins. The list is checked
    // without running an event loop, so delivery has to happen inside post().
    for (int i = 0; i < 3; ++i) {
        center.addObserver(NotificationName::createVoiceNote, &context, [&created](const Notification& n) {
            if (const auto request = claimVoiceNoteRequest(n.object))
                created.append(request->text);
        });
    }
    const QUuid id = QUuid::createUuid();
    center.post(NotificationName::createVoiceNote, requestObject(id, "Call mum"));
    center.post(NotificationName::createVoiceNote, requestObject(id, "Call mum"));
    EXPECT_EQ(created, QStringList{"Call mum"});
}

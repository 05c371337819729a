/*
 * Checks the note value itself, without a store: its defaults, its colours, the days left before
 * it is purged from the trash, and when two notes count as the same. Time and appearance are
 * passed in or set through scoped helpers, so results do not depend on the machine. The purge
 * cases run in a zone with clock changes, because days are counted by local wall time and not in
 * blocks of 24 hours.
 */
#include "common/scoped_switches.h"
#include "common/scoped_time_zone.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "settings/note.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ctime>

using zelm::test::ScopedTimeZone;

namespace zelm {
namespace {

// Reads the given time in the process's current zone, so the caller must have set the zone first.
// The same arguments mean another moment under another zone.
QDateTime local(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

TEST(Note, NewNoteDefaults)
{
    // With a fake clock both timestamps can be compared exactly to now(); a real clock could move
    // on between creating the note and checking it.
    FakeClock clock;
    const Note note = Note::create(clock);
    EXPECT_FALSE(note.id.isNull());
    EXPECT_TRUE(note.content.isEmpty());
    EXPECT_EQ(note.colorName, "mist");
    EXPECT_EQ(note.color(), NoteColor::Mist);
    EXPECT_FALSE(note.isPinned);
    EXPECT_EQ(note.createdAt, clock.now());
    EXPECT_EQ(note.updatedAt, clock.now());
    EXPECT_FALSE(note.deletedAt.has_value());
    EXPECT_FALSE(note.isStored());
    EXPECT_NE(Note::create(clock).id, note.id);
}

TEST(NoteColor, NamesColoursAndUnknownNames)
{
    QStringList names;
    // The order is checked as well as the names. The names are also what a note stores as its
    // colour, so renaming one would make existing notes fall back to Mist.
    for (const NoteColor color : NoteColor::allCases())
        names.append(color.name());
    EXPECT_EQ(names, QStringList({"mist", "peach", "butter", "mint", "sky", "lilac", "rose"}));

    struct Case {
        NoteColor color;
        const char* light;
        const char* dark;
    };
    for (const Case& c : {Case{NoteColor::Mist, "#fffdfc", "#1d1c1a"}, Case{NoteColor::Sky, "#dceaf9", "#1f2c3d"},
                          Case{NoteColor::Rose, "#f9deea", "#3b2532"}}) {
        EXPECT_EQ(c.color.color().resolved(false).name(), c.light);
        EXPECT_EQ(c.color.color().resolved(true).name(), c.dark);
        EXPECT_EQ(c.color.color().light.alpha(), 255);
    }

    EXPECT_EQ(NoteColor::fromName("peach"), NoteColor::Peach);
    // The lookup is exact, so a different capital already makes a name unknown.
    EXPECT_FALSE(NoteColor::fromName("Peach").has_value());
    EXPECT_FALSE(NoteColor::fromName("lime").has_value());

    Note note = Note::create(QDateTime::currentDateTimeUtc());
    note.colorName = QStringLiteral("lime");
    EXPECT_EQ(note.color(), NoteColor::Mist);
    EXPECT_EQ(note.colorName, "lime"); // kept until a colour is set
    note.setColor(NoteColor::Peach);
    EXPECT_EQ(note.colorName, "peach");
}

TEST(NoteColor, CardFollowsTheAppearance)
{
    // Taken before any appearance is set, so the later checks show that current() chooses light or
    // dark when it is called, not when the colour is made.
    const AdaptiveColor sky = NoteColor(NoteColor::Sky).color();
    test::ScopedDarkAppearance appearance(false);
    EXPECT_EQ(sky.current().name(), "#dceaf9");
    appearance.set(true);
    EXPECT_EQ(sky.current().name(), "#1f2c3d");
}

TEST(Note, DaysUntilPurge)
{
    // The spring and autumn cases need a zone that changes its clocks on those dates, and local()
    // reads its times in this zone. It has to be set before the cases are built.
    const ScopedTimeZone zone("Europe/Warsaw");
    struct Case {
        const char* name;
        std::optional<QDateTime> deletedAt;
        QDateTime now;
        int expected;
    };
    const QDateTime noon = local(2025, 5, 20, 12);
    // The result is 30 minus the full local days since deletion, and never below 0. Seven days
    // give 23, but a minute less is only six full days and gives 24. A deletion two days ahead
    // gives 32, while five hours ahead is no full day and stays at 30.
    const QList<Case> cases{
        {"not in the trash", std::nullopt, noon, 30},
        {"trashed hours ago", noon.addSecs(-5 * 3600), noon, 30},
        {"trashed late yesterday, after midnight now", local(2025, 5, 19, 23, 30), local(2025, 5, 20, 0, 10), 30},
        {"seven days", noon.addDays(-7), noon, 23},
        {"a minute short of seven days", noon.addDays(-7).addSecs(60), noon, 24},
        {"29 days", noon.addDays(-29), noon, 1},
        {"30 days", noon.addDays(-30), noon, 0},
        {"long ago", noon.addYears(-1), noon, 0},
        {"in the future", noon.addDays(2), noon, 32},
        {"in the future by hours", noon.addSecs(5 * 3600), noon, 30},
        {"stored in UTC", noon.addDays(-3).toUTC(), noon, 27},
        // Spring forward: a 23-hour day still counts as one day.
        {"across the spring change", local(2025, 3, 29, 12), local(2025, 3, 30, 12), 29},
        {"across the spring change, wall time not yet reached", local(2025, 3, 29, 12), local(2025, 3, 30, 11, 30), 30},
        // Fall back: 24.5 hours have passed but the wall-clock time has not come round.
        {"across the autumn change, 24.5 hours", local(2025, 10, 25, 12), local(2025, 10, 26, 11, 30), 30},
        {"across the autumn change, a day", local(2025, 10, 25, 12), local(2025, 10, 26, 12), 29},
        {"trashed in the skipped hour's neighbour", local(2025, 3, 29, 2, 30), local(2025, 3, 30, 12), 29},
        {"trashed a week before the spring change", local(2025, 3, 23, 2, 30), local(2025, 3, 30, 3, 30), 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the table itself: a local time that could not be resolved would make the expected
        // number meaningless.
        ASSERT_TRUE(c.now.isValid());
        Note note = Note::create(c.now);
        note.deletedAt = c.deletedAt;
        EXPECT_EQ(note.daysUntilPurge(c.now), c.expected);
    }
    // The time-zone change really took effect: that day had 23 hours.
    EXPECT_EQ(local(2025, 3, 29, 12).secsTo(local(2025, 3, 30, 12)), 23 * 3600);
}

TEST(Note, EqualityIsTheStoredRecord)
{
    const Note a = Note::create(QDateTime::currentDateTimeUtc());
    Note copy = a;
    copy.content = QStringLiteral("edited");
    EXPECT_EQ(a, copy); // neither stored yet: the same note
    const Note other = Note::create(a.createdAt);
    EXPECT_NE(a, other);
    // The set works only if equal notes also hash alike. a and copy differ in content yet fall
    // together, while other shares their creation time and stays apart, which leaves 2.
    QSet<Note> set{a, copy, other};
    EXPECT_EQ(set.size(), 2);
}

} // namespace
} // namespace zelm

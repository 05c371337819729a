/*
 * Maps note colours to names and hex pairs through one table indexed by the enum value, and works
 * out how long a trashed note has left by counting calendar days in local time. Equality and
 * hashing both switch from the id to the record number once a note is stored.
 */
#include "settings/note.h"

#include "platform/clock/clock.h"

namespace zelm {

namespace {
struct ColorDefinition {
    const char* name;
    const char* light;
    const char* dark;
};

// Row order must match NoteColor::Case, since the enum value is the index: Mist is 0, Rose is 6.
constexpr std::array<ColorDefinition, 7> kColors{{
    {"mist", "FFFDFC", "1D1C1A"},
    {"peach", "FCE4D8", "3A2A22"},
    {"butter", "FBF0D2", "3A331E"},
    {"mint", "DFF3E4", "20342A"},
    {"sky", "DCEAF9", "1F2C3D"},
    {"lilac", "E6E0F8", "2B2740"},
    {"rose", "F9DEEA", "3B2532"},
}};
} // namespace

QString NoteColor::name() const
{
    return QString::fromLatin1(kColors[m_case].name);
}

AdaptiveColor NoteColor::color() const
{
    const ColorDefinition& definition = kColors[m_case];
    return adaptiveHexColor(QString::fromLatin1(definition.dark), QString::fromLatin1(definition.light));
}

std::optional<NoteColor> NoteColor::fromName(const QString& name)
{
    for (const NoteColor color : allCases()) {
        if (name == QLatin1String(kColors[color.value()].name))
            return color;
    }
    return std::nullopt;
}

const std::array<NoteColor, 7>& NoteColor::allCases()
{
    static constexpr std::array<NoteColor, 7> cases{Mist, Peach, Butter, Mint, Sky, Lilac, Rose};
    return cases;
}

Note Note::create(const QDateTime& now)
{
    Note note;
    note.createdAt = now;
    note.updatedAt = now;
    return note;
}

Note Note::create(const Clock& clock)
{
    return create(clock.now());
}

NoteColor Note::color() const
{
    return NoteColor::fromName(colorName).value_or(NoteColor::Mist);
}

qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to)
{
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    // Midnights crossed is the first guess; it is one too many when the wall-clock time of day
    // has not been reached yet. A day shortened or lengthened by a clock change still counts once.
    qint64 days = start.date().daysTo(end.date());
    // From 1 May 18:00 to 3 May 09:00 the dates differ by 2, but 2 days on from the start is
    // 18:00, past the end, so the result is 1.
    if (days > 0 && start.addDays(days) > end)
        --days;
    else if (days < 0 && start.addDays(days) < end)
        ++days;
    return days;
}

int Note::daysUntilPurge(const QDateTime& now) const
{
    if (!deletedAt)
        return kTrashDays;
    const qint64 left = kTrashDays - wholeDaysBetween(*deletedAt, now);
    // Trashed 45 days ago gives -15, returned as 0. A deletion date in the future makes the result
    // exceed 30.
    return left < 1 ? 0 : int(std::min<qint64>(left, std::numeric_limits<int>::max()));
}

int Note::daysUntilPurge(const Clock& clock) const
{
    return daysUntilPurge(clock.now());
}

bool Note::operator==(const Note& other) const
{
    if (isStored() || other.isStored())
        return m_recordId == other.m_recordId;
    // Copies of one note not yet stored are the same note.
    return id == other.id;
}

size_t qHash(const Note& note, size_t seed) noexcept
{
    // Must choose the same key as operator==. A note's hash therefore changes when it is first
    // stored.
    return note.isStored() ? qHashMulti(seed, note.recordId()) : qHashMulti(seed, note.id);
}

} // namespace zelm

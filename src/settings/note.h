#pragma once

#include "ui/color.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace zelm {

class Clock;

// The colour of a note card, stored by its case name.
class NoteColor {
public:
    enum Case : quint8 { Mist, Peach, Butter, Mint, Sky, Lilac, Rose };

    constexpr NoteColor(Case value = Mist) // NOLINT: a case converts implicitly, like an enum
        : m_case(value)
    {
    }

    constexpr Case value() const { return m_case; }
    // "mist", "peach", ...
    QString name() const;
    // Light and dark card colours, resolved when drawn.
    AdaptiveColor color() const;

    // Only an exact case name makes a colour.
    static std::optional<NoteColor> fromName(const QString& name);
    static const std::array<NoteColor, 7>& allCases();

    constexpr bool operator==(const NoteColor&) const = default;

private:
    Case m_case;
};

// One voice or typed note. Its identity is the record it is stored in: two values are equal when
// they are the same stored record, whatever their fields say.
class Note {
public:
    static constexpr int kSchemaVersion = 1; // 1.0.0
    static constexpr int kTrashDays = 30;

    // A new note: a random id, no text, mist, not pinned, created and updated now, not trashed.
    static Note create(const QDateTime& now);
    static Note create(const Clock& clock);

    QUuid id = QUuid::createUuid();
    QString content;
    QString colorName = QStringLiteral("mist");
    bool isPinned = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> deletedAt; // set while the note is in the trash

    // The colour named by colorName; mist for a name that is no colour.
    NoteColor color() const;
    void setColor(NoteColor color) { colorName = color.name(); }

    bool isTrashed() const { return deletedAt.has_value(); }

    // Days a trashed note has left: 30 minus the whole calendar days since it was trashed, never
    // below 0; 30 when it is not in the trash.
    int daysUntilPurge(const QDateTime& now) const;
    int daysUntilPurge(const Clock& clock) const;

    // The stored record, 0 until the note store has saved it.
    qint64 recordId() const { return m_recordId; }
    bool isStored() const { return m_recordId > 0; }

    bool operator==(const Note& other) const;

private:
    friend class NoteStore;
    qint64 m_recordId = 0;
};

size_t qHash(const Note& note, size_t seed = 0) noexcept;

// Whole calendar days from one moment to another in local time, as a calendar counts them: a day
// has passed when the same wall-clock time is reached again, however long the day was.
qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to);

} // namespace zelm

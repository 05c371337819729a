/*
 * Builds speech language lists and notes with fixed timestamps for the settings tests, so that
 * expected orders and ages don't depend on the real clock.
 */
#pragma once

#include "settings/note.h"
#include "settings/speech_language.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace zelm::test {

inline QList<SpeechLanguage> speechLanguages(const QStringList& identifiers)
{
    QList<SpeechLanguage> list;
    for (const QString& identifier : identifiers)
        list.append(SpeechLanguage(identifier));
    return list;
}

// A note last changed `updatedSecs` after the start of 2025 (and trashed `deletedSecs` after it).
inline Note testNote(const QString& content, qint64 updatedSecs, bool pinned = false,
                     std::optional<qint64> deletedSecs = std::nullopt)
{
    const QDateTime base(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    Note n = Note::create(base);
    n.content = content;
    n.isPinned = pinned;
    n.updatedAt = base.addSecs(updatedSecs);
    // Tests the optional, not the number: 0 is a valid trash time, the very start of 2025.
    if (deletedSecs)
        n.deletedAt = base.addSecs(*deletedSecs);
    return n;
}

} // namespace zelm::test

#pragma once

#include <QString>
#include <QUrl>

class QMenu;
class QWidget;

namespace zelm {

// The ways a note's text leaves Zelm: "E-mail…" through a mailto: address, "Save as Text…"
// through a file dialog that never blocks the event loop.
QUrl noteMailUrl(const QString& content);
void emailNote(const QString& content);
void saveNoteAsText(const QString& content, QWidget* parent);
// Adds the two entries to `menu`.
void addNoteShareActions(QMenu* menu, const QString& content, QWidget* dialogParent);

} // namespace zelm

/*
 * Hands a note's text to the desktop's mail program or writes it to a chosen file, and hooks both
 * onto a menu whose entries keep the text as it stood when they were added.
 */
#include "screens/note_sharing.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace zelm {

QUrl noteMailUrl(const QString& content)
{
    // Every reserved character of the text is escaped, so "&" or "#" in a note cannot cut it short.
    return QUrl(QStringLiteral("mailto:?body=") + QString::fromLatin1(QUrl::toPercentEncoding(content)));
}

void emailNote(const QString& content)
{
    QDesktopServices::openUrl(noteMailUrl(content));
}

void saveNoteAsText(const QString& content, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Save as Text"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Text (*.txt)"));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(QStringLiteral("Note.txt"));
    // open() returns at once, so the text is captured by value for the later choice. QSaveFile
    // replaces an existing file only on commit(), so a failed write leaves the old one whole.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [content](const QString& path) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content.toUtf8());
            file.commit();
        }
    });
    dialog->open();
}

void addNoteShareActions(QMenu* menu, const QString& content, QWidget* dialogParent)
{
    // The menu may outlive this widget; the save entry then does nothing.
    QPointer<QWidget> parent(dialogParent);
    menu->addAction(QStringLiteral("E-mail…"), menu, [content] { emailNote(content); });
    menu->addAction(QStringLiteral("Save as Text…"), menu, [content, parent] {
        if (parent)
            saveNoteAsText(content, parent);
    });
}

} // namespace zelm

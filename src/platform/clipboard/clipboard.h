#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

namespace zelm {

// Every format the clipboard held at one moment, copied out of it.
struct ClipboardSnapshot {
    // MIME type and bytes, in the order the owner offered them.
    QList<QPair<QString, QByteArray>> formats;
    // An image, kept as an image as well so it can be offered in every image format again.
    QImage image;

    bool isEmpty() const { return formats.isEmpty() && image.isNull(); }
    QByteArray data(const QString& format) const;
};

// What lending the clipboard to a text needs to give it back.
struct ClipboardLoan {
    ClipboardSnapshot previous;
    quint64 mark = 0;
};

// The system clipboard (the other platform's general pasteboard). Main thread only; the event
// loop must keep running while another application fetches what we put on it.
class Clipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clipboard() override = default;

    virtual ClipboardSnapshot snapshot() const = 0;
    virtual QString text() const = 0;
    // Replaces the whole content by a plain text. The mark stays current until anyone (the user
    // included) changes the clipboard again.
    virtual quint64 setText(const QString& text) = 0;
    virtual bool isCurrent(quint64 mark) const = 0;
    // Puts a snapshot back, every format of it; an empty snapshot empties the clipboard.
    virtual void restore(const ClipboardSnapshot& snapshot) = 0;

    // Snapshot, then our text.
    ClipboardLoan lendForText(const QString& text);
    // Puts the previous content back only while the clipboard still holds our text, so what
    // the user copied in the meantime stays. Returns whether it did.
    bool giveBack(const ClipboardLoan& loan);

    // The clipboard of this session, built on first use.
    static Clipboard& shared();

Q_SIGNALS:
    void changed();
};

} // namespace zelm

#include "platform/clipboard/clipboard.h"

#include "platform/clipboard/memory_clipboard.h"
#include "platform/clipboard/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zelm {

namespace {
const QString kPlainText = QStringLiteral("text/plain");
// Qt's in-process image format: its bytes are empty, the image travels as `image`.
const QString kQtImage = QStringLiteral("application/x-qt-image");
} // namespace

QByteArray ClipboardSnapshot::data(const QString& format) const
{
    for (const auto& [name, bytes] : formats) {
        if (name == format)
            return bytes;
    }
    return {};
}

ClipboardLoan Clipboard::lendForText(const QString& text)
{
    ClipboardLoan loan;
    loan.previous = snapshot();
    loan.mark = setText(text);
    return loan;
}

bool Clipboard::giveBack(const ClipboardLoan& loan)
{
    if (!isCurrent(loan.mark))
        return false;
    restore(loan.previous);
    return true;
}

Clipboard& Clipboard::shared()
{
    static QtClipboard* clipboard = new QtClipboard(qApp);
    return *clipboard;
}

// --- QtClipboard ---

QtClipboard::QtClipboard(QObject* parent)
    : Clipboard(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (QGuiApplication::clipboard()->mimeData() != m_ours)
            m_markValid = false;
        Q_EMIT changed();
    });
}

ClipboardSnapshot QtClipboard::snapshot() const
{
    ClipboardSnapshot result;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return result;
    for (const QString& format : mime->formats()) {
        if (format == kQtImage)
            continue;
        result.formats.append({format, mime->data(format)});
    }
    if (mime->hasImage())
        result.image = qvariant_cast<QImage>(mime->imageData());
    return result;
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

quint64 QtClipboard::setText(const QString& text)
{
    auto* mime = new QMimeData;
    mime->setText(text);
    // Set before the call: the change notice comes from inside setMimeData.
    m_ours = mime;
    m_markValid = true;
    ++m_mark;
    QGuiApplication::clipboard()->setMimeData(mime);
    return m_mark;
}

bool QtClipboard::isCurrent(quint64 mark) const
{
    return m_markValid && mark == m_mark && QGuiApplication::clipboard()->mimeData() == m_ours;
}

void QtClipboard::restore(const ClipboardSnapshot& snapshot)
{
    m_markValid = false;
    m_ours = nullptr;
    if (snapshot.isEmpty()) {
        QGuiApplication::clipboard()->clear();
        return;
    }
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        mime->setData(format, bytes);
    if (!snapshot.image.isNull())
        mime->setImageData(snapshot.image);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// --- MemoryClipboard ---

QString MemoryClipboard::text() const
{
    return QString::fromUtf8(m_content.data(kPlainText));
}

quint64 MemoryClipboard::setText(const QString& text)
{
    ClipboardSnapshot content;
    content.formats.append({kPlainText, text.toUtf8()});
    replace(content);
    return m_mark;
}

void MemoryClipboard::restore(const ClipboardSnapshot& snapshot)
{
    replace(snapshot);
}

void MemoryClipboard::userCopies(const ClipboardSnapshot& content)
{
    replace(content);
}

void MemoryClipboard::replace(const ClipboardSnapshot& content)
{
    m_content = content;
    ++m_mark;
    Q_EMIT changed();
}

} // namespace zelm

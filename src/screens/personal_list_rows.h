#pragma once

#include "settings/dictionary_entry.h"

#include <QAbstractButton>
#include <QFont>
#include <QPointer>
#include <QWidget>

namespace zelm {

class Appearance;
class HoverRowHighlight;
class SymbolButton;

// The edit button of a dictionary or snippets row: the item's texts drawn in the button's width,
// as tall as they need, dimmed while the button is held.
class PersonalItemButton : public QAbstractButton {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // `name` is the item's first text (the word, the trigger), drawn in `nameFont`; it names the
    // button.
    PersonalItemButton(const QString& name, const QFont& nameFont, Appearance& appearance, QWidget* parent);
    // Takes the changed item's name, size and look.
    void itemChanged(const QString& name);
    bool isDark() const;
    // The height of the texts at `width`.
    virtual qreal contentHeight(qreal width) const = 0;
    virtual void paintContent(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) final;

private:
    QString m_name;
    QFont m_nameFont;
    QPointer<Appearance> m_appearance;
};

// The edit button of a dictionary row: the word (accent-coloured when the entry has a
// replacement, wrapped as long as it needs), an arrow and the replacement on one line. It takes
// clicks over its whole width.
class DictionaryEntryButton : public PersonalItemButton {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;

    DictionaryEntryButton(const DictionaryEntry& entry, Appearance& appearance, QWidget* parent = nullptr);

    const DictionaryEntry& entry() const { return m_entry; }
    void setEntry(const DictionaryEntry& entry);
    // The colour the word is drawn in.
    QColor wordColor() const;
    // The replacement as drawn in the current width ("" without one).
    QString shownReplacement() const;

protected:
    qreal contentHeight(qreal width) const override { return geometry(width).height; }
    void paintContent(QPainter& painter) override;

private:
    struct Geometry {
        QStringList wordLines;
        QRectF word;
        QRectF arrow;
        QRectF replacement;
        QString replacementText;
        qreal height = 0;
    };
    Geometry geometry(qreal width) const;

    DictionaryEntry m_entry;
};

// A row of the dictionary or snippets list: the item's edit button, then its remove button.
class PersonalListRow : public QWidget {
    Q_OBJECT
public:
    SymbolButton* removeButton() const { return m_remove; }

protected:
    // `name` is the item's name for the remove button's label.
    PersonalListRow(QAbstractButton* editButton, const QString& name, Qt::Alignment alignment, Appearance& appearance,
                    QWidget* parent);
    void setItemName(const QString& name);
    virtual void requestEdit() = 0;
    virtual void requestRemove() = 0;

private:
    SymbolButton* m_remove;
};

// One row of the dictionary list, highlighted while the pointer is over it.
class DictionaryEntryRow : public PersonalListRow {
    Q_OBJECT
public:
    DictionaryEntryRow(const DictionaryEntry& entry, Appearance& appearance, QWidget* parent = nullptr);

    const DictionaryEntry& entry() const { return m_button->entry(); }
    void setEntry(const DictionaryEntry& entry);
    DictionaryEntryButton* editButton() const { return m_button; }
    HoverRowHighlight* highlight() const { return m_highlight; }

Q_SIGNALS:
    void editRequested(const zelm::DictionaryEntry& entry);
    void removeRequested(const zelm::DictionaryEntry& entry);

private:
    DictionaryEntryRow(DictionaryEntryButton* button, Appearance& appearance, QWidget* parent);
    void requestEdit() override { Q_EMIT editRequested(m_button->entry()); }
    void requestRemove() override { Q_EMIT removeRequested(m_button->entry()); }

    DictionaryEntryButton* m_button;
    HoverRowHighlight* m_highlight;
};

// The edit button of a snippet row: the trigger above up to two lines of the text. Only the
// drawn texts take clicks, not the space beside them.
class SnippetButton : public PersonalItemButton {
    Q_OBJECT
public:
    static constexpr int kSpacing = 3;
    static constexpr int kTextLines = 2;

    SnippetButton(const Snippet& snippet, Appearance& appearance, QWidget* parent = nullptr);

    const Snippet& snippet() const { return m_snippet; }
    void setSnippet(const Snippet& snippet);
    // The lines of the text as drawn in the current width.
    QStringList shownTextLines() const;

protected:
    qreal contentHeight(qreal width) const override { return geometry(width).height; }
    void paintContent(QPainter& painter) override;
    bool hitButton(const QPoint& pos) const override;

private:
    struct Geometry {
        QStringList triggerLines;
        QStringList textLines;
        QList<QRectF> triggerRects;
        QList<QRectF> textRects;
        qreal height = 0;
    };
    Geometry geometry(qreal width) const;

    Snippet m_snippet;
};

// One row of the snippets list, aligned to the top.
class SnippetRow : public PersonalListRow {
    Q_OBJECT
public:
    SnippetRow(const Snippet& snippet, Appearance& appearance, QWidget* parent = nullptr);

    const Snippet& snippet() const { return m_button->snippet(); }
    void setSnippet(const Snippet& snippet);
    SnippetButton* editButton() const { return m_button; }

Q_SIGNALS:
    void editRequested(const zelm::Snippet& snippet);
    void removeRequested(const zelm::Snippet& snippet);

private:
    SnippetRow(SnippetButton* button, Appearance& appearance, QWidget* parent);
    void requestEdit() override { Q_EMIT editRequested(m_button->snippet()); }
    void requestRemove() override { Q_EMIT removeRequested(m_button->snippet()); }

    SnippetButton* m_button;
};

} // namespace zelm

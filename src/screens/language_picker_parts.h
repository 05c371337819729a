#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace zelm {

class Appearance;
class CardColumnLayout;
class HoverRowHighlight;
class MacSearchField;
class ScreenFrame;
class SpringAnimation;

// The round back button of the language pickers: a bold accent chevron on a card-coloured disc
// with a hairline and a soft shadow. The widget keeps room around the disc for the shadow.
class PickerBackButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 38;

    PickerBackButton(Appearance& appearance, QWidget* parent = nullptr);

    // The disc in the widget's coordinates.
    QRect discRect() const;
    static QMargins shadowMargins();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
};

// The header both language pickers share: the back button and the search field side by side.
class LanguagePickerHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingTop = 20;
    static constexpr int kPaddingBottom = 10;
    static constexpr int kSpacing = 12;

    LanguagePickerHeader(Appearance& appearance, QWidget* parent = nullptr);

    PickerBackButton* backButton() const { return m_back; }
    MacSearchField* searchField() const { return m_search; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
    PickerBackButton* m_back;
    MacSearchField* m_search;
};

// One language of a picker: the flag, the English name (and, for the primary dictation
// language, a "PRIMARY" badge), and a mark on the trailing side, filled while the language is
// chosen. The whole row takes the click.
class LanguagePickerRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 20;
    static constexpr int kPaddingV = 14;
    static constexpr int kSpacing = 12;

    struct Look {
        bool hoverHighlight = false;    // a soft highlight under the pointer
        bool animatesSelection = false; // the mark springs between its two states
        bool wrapsName = false;         // otherwise the name is one line, elided
        qreal unmarkedOpacity = 0.4;    // of the empty circle
    };

    LanguagePickerRow(QString key, QString flag, QString name, Look look, Appearance& appearance,
                      QWidget* parent = nullptr);
    ~LanguagePickerRow() override;

    const QString& key() const { return m_key; }
    QString flag() const { return m_flag; }
    QString name() const { return m_name; }
    bool isMarked() const { return m_marked; }
    bool hasBadge() const { return m_badge; }
    HoverRowHighlight* highlight() const { return m_highlight; }
    // How far the mark has turned to its filled state, 0 to 1.
    qreal markProgress() const;

    // Animated where the look says so.
    void setMarked(bool marked, bool animated = true);
    void setBadge(bool badge);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        QRectF flag;
        QRectF name;
        QString nameText;
        QRectF badge;
        QRectF mark;
        qreal height = 0;
    };
    Geometry geometry(qreal width) const;

    mutable Geometry m_geometry;
    mutable qreal m_geometryWidth = -1;
    mutable bool m_geometryBadge = false;
    QString m_key;
    QString m_flag;
    QString m_name;
    Look m_look;
    QPointer<Appearance> m_appearance;
    HoverRowHighlight* m_highlight = nullptr;
    SpringAnimation* m_mark = nullptr;
    bool m_marked = false;
    bool m_badge = false;
};

// The list inside a picker's card: rows, each but the last followed by a hairline divider.
// setRows keeps the row of a key that stays (its hover and its mark's motion go on) and puts the
// rows in the new order.
class LanguagePickerList : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString key;
        QString flag;
        QString name;
        bool marked = false;
        bool badge = false;
    };

    LanguagePickerList(LanguagePickerRow::Look look, Appearance& appearance, QWidget* parent = nullptr);

    void setRows(const QList<Entry>& entries);
    // The rows shown, in order.
    QList<LanguagePickerRow*> rows() const { return m_order; }
    // The row of `key` while it is shown.
    LanguagePickerRow* row(const QString& key) const
    {
        LanguagePickerRow* row = m_rows.value(key);
        return row && m_order.contains(row) ? row : nullptr;
    }
    // The dividers shown, one after each row but the last.
    int dividerCount() const;

Q_SIGNALS:
    void rowClicked(const QString& key);

private:
    LanguagePickerRow::Look m_look;
    QPointer<Appearance> m_appearance;
    QVBoxLayout* m_layout;
    QHash<QString, LanguagePickerRow*> m_rows;
    QList<LanguagePickerRow*> m_order;
    QList<QWidget*> m_dividers;
};

// A language picker's page: the shared header over a scrolling column that holds the list's
// card, on the background gradient. Shown either inside a screen or as a popup over one
// (popUp); the back button, Escape and a click outside the popup dismiss it. Subclasses fill the
// list from their store and the search text in refresh().
class LanguagePicker : public QWidget {
    Q_OBJECT
public:
    LanguagePicker(LanguagePickerRow::Look look, Appearance& appearance, QWidget* parent = nullptr);

    LanguagePickerHeader* header() const { return m_header; }
    MacSearchField* searchField() const;
    QString searchText() const;
    LanguagePickerList* list() const { return m_list; }
    ScreenFrame* frame() const { return m_frame; }

    // Shows the picker as a popup window covering `over` (the screen it belongs to), with an
    // empty search and the focus in the search field.
    void popUp(QWidget* over);
    // What the back button does: closes the popup and says so.
    void dismiss();

    QSize sizeHint() const override { return {520, 680}; }

Q_SIGNALS:
    // The picker was left (back button, Escape, a click outside the popup).
    void dismissed();

protected:
    // Inserts `widget` in the column above the card.
    void addAboveList(QWidget* widget);
    virtual void refresh() = 0;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
    LanguagePickerHeader* m_header;
    ScreenFrame* m_frame;
    LanguagePickerList* m_list;
    bool m_dismissed = false;
};

} // namespace zelm

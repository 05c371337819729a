#pragma once

#include "ui/color.h"
#include "ui/shaped_line.h"

#include <QAbstractButton>
#include <QPointer>

namespace zelm {

class Appearance;

// A plain button whose label is one symbol glyph (Symbols), no chrome: the glyph dims while the
// button is held down. Its accessible name is set by the caller.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kPressedOpacity = 0.55;

    SymbolButton(const QString& symbolName, qreal size, const AdaptiveColor& color, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol; }
    void setSymbolName(const QString& symbolName);
    AdaptiveColor color() const { return m_color; }
    // Appearance::shared() unless set.
    void setAppearance(Appearance* appearance);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_size;
    AdaptiveColor m_color;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
};

// A label drawn in an adaptive colour that follows an Appearance.
class AdaptiveLabel : public QWidget {
    Q_OBJECT
public:
    AdaptiveLabel(const QString& text, const QFont& font, const AdaptiveColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    AdaptiveColor color() const { return m_color; }
    void setColor(const AdaptiveColor& color);
    // Wrapped onto as many lines as the width needs; otherwise one line, elided at the end when
    // it does not fit.
    void setWordWrap(bool wrap);
    // Extra space between wrapped lines.
    void setLineSpacing(qreal spacing);
    void setAlignment(Qt::Alignment alignment);
    void setAppearance(Appearance* appearance);
    bool isDark() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines shown at a width: wrapped, or the one line elided.
    const QStringList& linesFor(int width) const;
    void forgetLines();

    QString m_text;
    AdaptiveColor m_color;
    bool m_wrap = false;
    qreal m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    // Laid out once per width: a screen shown again is measured and painted from these.
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
    // The lines shaped once: shaping a line again at every paint cost most of a screen switch's
    // text.
    QList<ShapedLine> m_shaped;
};

} // namespace zelm

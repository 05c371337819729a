#pragma once

#include "ui/color.h"

#include <QPointer>
#include <QWidget>

namespace zelm {

class AdaptiveLabel;
class GlassCard;

// Building blocks that the dictionary and snippets screens share.
namespace personal {

// The small capitals above a form or a list ("NEW ENTRY", "YOUR SNIPPETS").
AdaptiveLabel* sectionLabel(const QString& text, Appearance& appearance);
// A symbol glyph as a label, in a frame `frameWidth` wide (0: the glyph's own width).
AdaptiveLabel* symbolLabel(const QString& symbolName, qreal size, const AdaptiveColor& color, Appearance& appearance,
                           int frameWidth = 0);
// A text label in the system font.
AdaptiveLabel* textLabel(const QString& text, qreal size, QFont::Weight weight, const AdaptiveColor& color,
                         Appearance& appearance, bool wrap = false);

// The header card: a symbol and a title, the explanation below, then the screen's examples.
GlassCard* headerCard(const QString& symbolName, const QString& title, const QString& explanation, QWidget* examples,
                      Appearance& appearance);
// The card shown in place of an empty list.
GlassCard* emptyStateCard(const QString& symbolName, const QString& title, const QString& message,
                          Appearance& appearance);

} // namespace personal

// The hairline between two rows of a list card, inset on the leading side: by default 16, in
// ink at 6 %.
class ListDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 16;
    static constexpr qreal kOpacity = 0.06;

    explicit ListDivider(Appearance& appearance, QWidget* parent = nullptr);
    ListDivider(Appearance& appearance, int inset, const AdaptiveColor& color, QWidget* parent = nullptr);

    int inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Appearance> m_appearance;
    int m_inset;
    AdaptiveColor m_color;
};

} // namespace zelm

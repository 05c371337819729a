#pragma once

#include "onboarding/onboarding_blocks.h"

namespace zelm {

class FeatureDemo;
class OnboardingText;

// The frame of one feature demonstration on a glass card: the demonstration on top, 224 points
// high and cut to that frame, and under it the feature's icon and title and a caption that grows
// to as many lines as it needs.
class FeatureCard : public OnboardingBlock {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 28;

    // Takes `content` as its child.
    FeatureCard(const QString& icon, const QString& title, const QString& caption, FeatureDemo* content,
                QGraphicsItem* parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const;
    QString caption() const;
    FeatureDemo* content() const { return m_content; }
    // The demonstration's frame, in the card's coordinates.
    QRectF demoArea() const;

    qreal heightForWidth(qreal width) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void layoutChildren() override;
    QMarginsF overhang() const override;

private:
    qreal textWidth(qreal width) const;

    QString m_icon;
    QGraphicsRectItem* m_clip;
    FeatureDemo* m_content;
    OnboardingSymbol* m_symbol;
    OnboardingText* m_title;
    OnboardingText* m_caption;
};

} // namespace zelm

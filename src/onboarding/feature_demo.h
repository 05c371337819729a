#pragma once

#include "onboarding/demo_script.h"
#include "onboarding/onboarding_blocks.h"

#include <QStringList>

#include <array>

#include <memory>

namespace zelm {

class KeyCap;
class OnboardingScene;

// A text that cross-fades to its next wording: the old wording fades out while the new one fades
// in, and where the new one only adds words to the old, the added words fade in over it without
// the rest flickering. Wraps at the width it is laid out in, cut to `maxLines` lines when given.
class CrossFadeText : public OnboardingBlock {
    Q_OBJECT
public:
    struct Face {
        QString text;
        QFont font;
        AdaptiveColor color;
        qreal opacity = 1; // of the colour
        bool operator==(const Face&) const = default;
    };

    CrossFadeText(const Face& face, Animator& animator, Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0,
                  QGraphicsItem* parent = nullptr);
    ~CrossFadeText() override;

    const Face& face() const { return m_face; }
    QString text() const { return m_face.text; }
    void setFace(const Face& face, const DemoAnimation& animation);
    void setText(const QString& text, const DemoAnimation& animation);
    // The lines shown at the current width.
    QStringList lines() const;

    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QStringList linesOf(const Face& face, qreal width) const;
    void paintFace(QPainter& painter, const Face& face, qreal opacity) const;

    // The last few wrappings, so frames draw without laying text out again.
    struct Wrapped {
        QString text;
        QFont font;
        qreal width = -1;
        QStringList lines;
    };
    mutable std::array<Wrapped, 4> m_wrapped;
    mutable std::size_t m_nextWrapped = 0;

    Face m_face;
    Face m_previous;
    bool m_appending = false;
    Qt::Alignment m_alignment;
    int m_maxLines;
    std::unique_ptr<AnimatedValue> m_fade; // 0 shows the previous face, 1 the current one
};

// The demonstration inside a feature card: a little scripted scene, exactly 224 points high, that
// plays from when it comes on screen until it leaves. Each shows a key being pressed beside a
// status line. Made without a parent; it starts once it is in a scene, and stops at once when it
// leaves() or its scene goes.
class FeatureDemo : public OnboardingBlock {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 224;

    ~FeatureDemo() override;

    DemoScript& script() { return *m_script; }
    KeyCap* keyCap() const { return m_key; }
    CrossFadeText* status() const { return m_status; }
    // Stops the script for good: the card is on its way out.
    void leave();
    bool hasLeft() const { return m_left; }

    qreal heightForWidth(qreal) const override { return kHeight; }

protected:
    // `keyLabel` as the demonstrations write it (KeyCap shows it as this desktop names the keys).
    FeatureDemo(OnboardingScene& scene, const QString& keyLabel, const QString& status);
    // The steps of one cycle of the script.
    virtual std::vector<DemoScript::Step> cycle() = 0;
    Animator& animator() const;
    // Lays the key and its status line out side by side at `top`, `spacing` apart, on the leading
    // side; returns the row's height.
    qreal layoutKeyRow(qreal top, qreal spacing);
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    OnboardingScene* m_scene;
    std::unique_ptr<DemoScript> m_script;
    KeyCap* m_key;
    CrossFadeText* m_status;
    bool m_left = false;
};

// Shared drawing of the demonstrations.
namespace demo {
// A symbol of the bundled icon font at the size the screens give in points (the icon font draws
// smaller than the system's symbols at the same size).
QFont symbolFont(qreal pointSize);
void paintSymbol(QPainter& painter, const QRectF& box, const QString& name, qreal pointSize, const QColor& color);
} // namespace demo

} // namespace zelm

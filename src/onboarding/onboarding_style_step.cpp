/*
 * Offers the dictation styles as rows beneath a card that shows a sample message in the chosen
 * one. The constructor fills the scrolling step's columns and marks the style read from the
 * settings. A click leads to select(), which updates the rows, cross-fades the card, lays the step
 * out again and writes the setting. The card and the rows both take their wording from
 * presentation().
 */
#include "onboarding/onboarding_style_step.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_choice_row.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "settings/app_settings.h"
#include "ui/animator.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QCoreApplication>
#include <QPainter>

namespace zelm {

// The sample message in the selected style; a change cross-fades the texts (0.25 s).
class StylePreviewCard : public OnboardingBlock {
public:
    // Makes one text per style up front, all in the same place, with opacity 1 for the selected
    // one and 0 for the others. A change of style then needs only fades, not new texts.
    StylePreviewCard(DictationStyle selected, Animator& animator, QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_label(new OnboardingSectionLabel(QStringLiteral("eye"), QCoreApplication::translate("Onboarding", "PREVIEW"),
                                             this))
    {
        for (DictationStyle style : allCases<DictationStyle>()) {
            auto* text = new OnboardingText(QString::fromUtf8(OnboardingStyleStep::presentation(style).sample),
                                            Fonts::text(15), OnboardingPalette::ink(), Qt::AlignLeft, 3, this);
            const double shown = style == selected ? 1 : 0;
            text->setOpacity(shown);
            m_samples[style] = text;
            // The callback keeps a bare pointer to the text. That holds because the card's
            // members, the fades among them, are destroyed before the base class deletes the child
            // items.
            m_fades[style] = std::make_unique<AnimatedValue>(animator, shown, [text](double o) {
                text->setOpacity(std::clamp(o, 0.0, 1.0));
            });
        }
        m_selected = selected;
    }

    void show(DictationStyle style)
    {
        m_selected = style;
        // Every fade gets a target, not just the old and the new style's, so a text left half
        // visible by a quick second change also goes back to 0.
        for (auto& [s, fade] : m_fades)
            fade->easeTo(s == style ? 1 : 0, 0.25, Easing::easeInOut);
        // Comes after m_selected has changed, because the card's height follows the selected
        // sample alone.
        layout(size().width());
    }
    QString text() const { return m_samples.at(m_selected)->text(); }

    qreal heightForWidth(qreal width) const override
    {
        // The padding is 18 on each side, so a width of 300 leaves 264 for the text. A label 16
        // high and a sample 40 high make 18 + 16 + 8 + 40 + 18 = 100.
        const qreal inner = std::max<qreal>(0, width - 36);
        return 18 + m_label->heightForWidth(inner) + 8 + m_samples.at(m_selected)->heightForWidth(inner) + 18;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        paintOnboardingGlassCard(*painter, QRectF(QPointF(0, 0), size()), 24, isDark());
    }

protected:
    void layoutChildren() override
    {
        const qreal inner = std::max<qreal>(0, size().width() - 36);
        m_label->layout(m_label->preferredWidth(inner));
        m_label->setPos(18, 18);
        // The invisible samples are laid out as well, so they are in position when they fade in.
        for (auto& [style, text] : m_samples) {
            text->layout(inner);
            text->setPos(18, 18 + m_label->size().height() + 8);
        }
    }
    QMarginsF overhang() const override { return roundedShadowMargins(16, QPointF(0, 8)); }

private:
    OnboardingSectionLabel* m_label;
    std::map<DictationStyle, OnboardingText*> m_samples;
    std::map<DictationStyle, std::unique_ptr<AnimatedValue>> m_fades;
    // Must be a key of m_samples, since at() throws for a missing one.
    DictationStyle m_selected;
};

// The entries are function-local statics, so the returned reference stays valid after the call.
const OnboardingStyleStep::Presentation& OnboardingStyleStep::presentation(DictationStyle style)
{
    static const Presentation casual{"Casual", "Relaxed and conversational", "face.smiling",
                                     "hey Liro, can we move our meeting to friday afternoon?"};
    static const Presentation formal{"Formal", "Polished caps and punctuation, work ready", "briefcase",
                                     "Hello Liro, could we move our meeting to Friday afternoon?"};
    static const Presentation excited{"Excited", "Energetic, exclamation marks welcome!", "bolt.fill",
                                      "Hey Liro! Can we move our meeting to Friday afternoon?!"};
    switch (style) {
    case DictationStyle::casual:
        return casual;
    case DictationStyle::formal:
        return formal;
    case DictationStyle::excited:
        return excited;
    }
    // Reached only by a value outside the enumerators, which is then shown as casual.
    return casual;
}

// The settings are kept by reference and must outlive the step.
OnboardingStyleStep::OnboardingStyleStep(OnboardingScene& scene, AppSettings& settings, Action onContinue,
                                         QGraphicsItem* parent)
    : OnboardingScrollingStep(OnboardingStep::style, scene, parent)
    , m_settings(settings)
    , m_selected(settings.dictationStyle())
{
    Animator& a = scene.animator();
    top()->add(new OnboardingHeader(QCoreApplication::translate("Onboarding", "Set your default style"),
                                    QCoreApplication::translate("Onboarding", "Zelm cleans up your words in this style.\n"
                                                                              "Change it anytime from the keyboard."),
                                    a),
               QMarginsF(28, 18, 28, 0));

    auto* list = content()->add(new OnboardingColumn(12), QMarginsF(28, 24, 28, 12));
    m_preview = list->add(new StylePreviewCard(m_selected, a));
    m_preview->setObjectName(QStringLiteral("preview"));
    riseIn(m_preview, a, 0.2);
    for (DictationStyle style : allCases<DictationStyle>()) {
        const Presentation& p = presentation(style);
        const QString glyph = Symbols::text(QString::fromLatin1(p.symbol));
        // Captures the glyph by copy because the row may call this long after the loop's variables
        // are gone.
        auto paintGlyph = [glyph](QPainter& painter, const QRectF& rect, const QColor& color) {
            painter.setPen(color);
            painter.setFont(Fonts::symbol(19));
            painter.drawText(rect, Qt::AlignCenter, glyph);
        };
        auto* row = list->add(new OnboardingChoiceRow(OnboardingChoiceRow::Badge::disc, paintGlyph,
                                                      QString::fromUtf8(p.title), QString::fromUtf8(p.description), a));
        row->setObjectName(QStringLiteral("styleRow.") + caseName(style));
        row->setSelected(style == m_selected, false);
        // `style` is captured by value, which ties each row to its own style.
        connect(row, &OnboardingButton::clicked, this, [this, style] { select(style); });
        m_rows[style] = row;
        riseIn(row, a, 0.3);
    }

    // Placed in the footer, so it stays in view while the preview and the rows scroll.
    auto* button = footer()->add(new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Continue"), a),
                                 QMarginsF(28, 0, 28, 24));
    button->setObjectName(QStringLiteral("continueButton"));
    runOnClick(button, std::move(onContinue));
    riseIn(button, a, 0.42);
}

QString OnboardingStyleStep::previewText() const
{
    return m_preview->text();
}

void OnboardingStyleStep::select(DictationStyle style)
{
    m_selected = style;
    // Touches only the rows whose state differs: going from casual to formal changes those two and
    // leaves excited alone.
    for (const auto& [s, row] : m_rows)
        if (row->isSelected() != (s == style))
            row->setSelected(s == style);
    m_preview->show(style);
    // Has to follow show(): the new sample may wrap to another number of lines, so the column is
    // measured again and the scroll offset clamped to its new height.
    relayout();
    // Written on every tap, the same style again included.
    m_settings.setDictationStyle(style);
}

} // namespace zelm

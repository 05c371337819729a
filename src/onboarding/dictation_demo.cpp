/*
 * Plays a looping dictation scene by turning a list of timed steps into target values that
 * animated members then move towards. The steps from cycle() call setPhase, appendWord and
 * setWave, which record the new state at once and hand its targets to AnimatedValue members and
 * child items. The animated values ask for a repaint of just the bars or the badge row, and
 * paint() draws whatever they have reached by then. Text changes go through updateTranscript,
 * which lays out again because the box and the badge take their place from the transcript's
 * height.
 */
#include "onboarding/dictation_demo.h"

#include "ui/color.h"
#include "desktop/theme.h"
#include "onboarding/key_cap.h"
#include "onboarding/onboarding_palette.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>

namespace zelm {

namespace {

constexpr qreal kDictationSpacing = 14;
constexpr qreal kStatusSpacing = 10;
constexpr qreal kBarsHeight = 36;
constexpr qreal kDictationBarWidth = 5;
constexpr qreal kBarSpacing = 5;
constexpr qreal kBarMaxHeight = 34;
constexpr double kRestingWave = 0.25;
constexpr qreal kBoxInset = 12;
constexpr qreal kBoxMinContent = 62;
constexpr qreal kBoxRadius = 14;
constexpr qreal kBadgeSpacing = 6;

QString listeningText()
{
    return QCoreApplication::translate("Onboarding", "Listening\u2026");
}

QString holdText()
{
    return QCoreApplication::translate("Onboarding", "Hold to speak");
}

QFont badgeFont()
{
    return Fonts::text(11, QFont::Medium);
}

} // namespace

DictationDemo::DictationDemo(OnboardingScene& scene)
    : FeatureDemo(scene, QStringLiteral("fn"), holdText())
    , m_raw(QStringLiteral("ehm move the meeting to uhh friday"))
    , m_polished(QStringLiteral("Can we move the meeting to Friday?"))
    , m_transcript(new CrossFadeText({QString(), Fonts::text(14), OnboardingPalette::inkSecondary()}, animator(),
                                     Qt::AlignLeft, 0, this))
    , m_barOpacity(std::make_unique<AnimatedValue>(animator(), 0.25, [this](double) { redraw(barsRect()); }))
    , m_cleaningBadge(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(badgeRect()); }))
    , m_typedBadge(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(badgeRect()); }))
{
    setObjectName(QStringLiteral("dictationDemo"));
    // m_wave has no initializer in the class, so wave() would read indeterminate values before the
    // first setWave without this.
    m_wave.fill(kRestingWave);
    // Moving parts repaint only their own rows: a repaint as tall as the whole demo is handed to
    // Qt's thread pool, which wakes its threads several times in every frame.
    for (auto& bar : m_bars)
        bar = std::make_unique<AnimatedValue>(animator(), kRestingWave, [this](double) { redraw(barsRect()); });
}

DictationDemo::~DictationDemo() = default;

// The raw sentence has seven words, so a cycle is 12 steps and lasts 0.6 + 0.35 + 0 + 7 * 0.26 +
// 0.9 + 2.2 = 5.87 seconds.
std::vector<DemoScript::Step> DictationDemo::cycle()
{
    std::vector<DemoScript::Step> steps;
    steps.push_back({[this] {
                         const DemoAnimation a = DemoAnimation::easeOut(0.2);
                         // Cleared before setPhase: on a repeat the phase goes from done to idle,
                         // and the transcript refresh inside setPhase would otherwise start fading
                         // the last cycle's raw words back in.
                         m_typed.clear();
                         setPhase(Phase::idle, a);
                         updateTranscript(a);
                     },
                     0.6});
    steps.push_back({[this] { setPhase(Phase::pressed, DemoAnimation::spring(0.3, 0.6)); }, 0.35});
    // With no wait after it, the script runs the first word's step in the same call, so the bars
    // light up as that word arrives.
    steps.push_back({[this] { setPhase(Phase::listening, DemoAnimation::easeOut(0.2)); }, 0});
    for (const QString& word : m_raw.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The word is captured by value because the step runs after this loop has ended. Each word
        // also gives the bars new levels from 0.25 up to 1: a draw of 0.5 gives 0.25 + 0.75 * 0.5
        // = 0.625, a bar 21.25 high.
        steps.push_back({[this, word] {
                             const DemoAnimation a = DemoAnimation::easeOut(0.18);
                             appendWord(word, a);
                             std::array<double, kBarCount> wave;
                             for (double& level : wave)
                                 level = kRestingWave + (1 - kRestingWave) * QRandomGenerator::global()->generateDouble();
                             setWave(wave, a);
                         },
                         0.26});
    }
    steps.push_back({[this] {
                         const DemoAnimation a = DemoAnimation::easeOut(0.25);
                         setPhase(Phase::polishing, a);
                         std::array<double, kBarCount> resting;
                         resting.fill(kRestingWave);
                         setWave(resting, a);
                     },
                     0.9});
    steps.push_back({[this] { setPhase(Phase::done, DemoAnimation::spring(0.5, 0.8)); }, 2.2});
    return steps;
}

void DictationDemo::setPhase(Phase phase, const DemoAnimation& animation)
{
    // Compared before m_phase is overwritten; updateTranscript reads the new phase, so it has to
    // come after the assignment.
    const bool changed = phase != m_phase;
    m_phase = phase;
    // The key stays down through both pressed and listening, while the status text and the bars'
    // full opacity belong to listening alone. Each badge aims for 1 in its own phase and for 0 in
    // the others.
    keyCap()->setPressed(phase == Phase::pressed || phase == Phase::listening, animation);
    status()->setText(phase == Phase::listening ? listeningText() : holdText(), animation);
    animation.apply(*m_barOpacity, phase == Phase::listening ? 1.0 : 0.25);
    animation.apply(*m_cleaningBadge, phase == Phase::polishing ? 1.0 : 0.0);
    animation.apply(*m_typedBadge, phase == Phase::done ? 1.0 : 0.0);
    // The transcript follows the phase on its own slower curve.
    if (changed)
        updateTranscript(DemoAnimation::easeInOut(0.3));
}

void DictationDemo::appendWord(const QString& word, const DemoAnimation& animation)
{
    m_typed += (m_typed.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    updateTranscript(animation);
}

void DictationDemo::setWave(const std::array<double, kBarCount>& wave, const DemoAnimation& animation)
{
    // wave() reports these targets at once, while shownBarHeight() follows the bars on their way
    // there.
    m_wave = wave;
    for (int i = 0; i < kBarCount; ++i)
        animation.apply(*m_bars[std::size_t(i)], wave[std::size_t(i)]);
}

void DictationDemo::updateTranscript(const DemoAnimation& animation)
{
    const bool done = m_phase == Phase::done;
    m_transcript->setFace({done ? m_polished : m_typed, Fonts::text(14, done ? QFont::Medium : QFont::Normal),
                           done ? OnboardingPalette::ink() : OnboardingPalette::inkSecondary()},
                          animation);
    layoutChildren();
}

// Follows the phase at once, while paint() fades the badges by their own values. Both texts are
// written there too and have to change together.
QString DictationDemo::badge() const
{
    if (m_phase == Phase::polishing)
        return QCoreApplication::translate("Onboarding", "Cleaning up\u2026");
    if (m_phase == Phase::done)
        return QCoreApplication::translate("Onboarding", "Typed for you");
    return {};
}

double DictationDemo::shownBarOpacity() const
{
    return m_barOpacity->value();
}

double DictationDemo::shownBarHeight(int bar) const
{
    // The index is clamped, so -1 reads the first bar and 7 the last one.
    return kBarMaxHeight * m_bars[std::size_t(std::clamp(bar, 0, kBarCount - 1))]->value();
}

QRectF DictationDemo::barsRect() const
{
    const qreal top = keyCap()->size().height() + kDictationSpacing;
    return QRectF(0, top - 1, size().width(), kBarsHeight + 2);
}

QRectF DictationDemo::badgeRect() const
{
    // This top has to match badgeAt in paint(), or a fading badge would repaint the wrong strip.
    // It depends on the position and height layoutChildren() gave the transcript.
    const qreal top = m_transcript->y() + m_transcript->size().height() + kBadgeSpacing;
    return QRectF(0, top - 3, size().width(), std::ceil(QFontMetricsF(badgeFont()).height()) + 6);
}

qreal DictationDemo::transcriptTop() const
{
    return keyCap()->size().height() + kDictationSpacing + kBarsHeight + kDictationSpacing;
}

QRectF DictationDemo::transcriptBox() const
{
    const qreal textHeight = m_transcript->size().height();
    const qreal badgeHeight = std::ceil(QFontMetricsF(badgeFont()).height());
    // The badge's room is counted even while none shows, so its arrival doesn't resize the box.
    // Short texts share a height of 62 + 2 * 12 = 86; a text 51 high with a badge 14 high needs 51
    // + 6 + 14 = 71, which makes the box 95.
    const qreal content = std::max(kBoxMinContent, textHeight + kBadgeSpacing + badgeHeight);
    return QRectF(0, transcriptTop(), size().width(), content + 2 * kBoxInset);
}

void DictationDemo::layoutChildren()
{
    const qreal width = size().width();
    layoutKeyRow(0, kStatusSpacing);
    m_transcript->layout(std::max<qreal>(0, width - 2 * kBoxInset));
    m_transcript->setPos(kBoxInset, transcriptTop() + kBoxInset);
    redraw();
}

void DictationDemo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    const qreal width = size().width();
    painter->setRenderHint(QPainter::Antialiasing);

    // Level bars, centred in their row.
    const qreal barsTop = keyCap()->size().height() + kDictationSpacing;
    const qreal barsWidth = kBarCount * kDictationBarWidth + (kBarCount - 1) * kBarSpacing;
    const qreal opacity = std::clamp(m_barOpacity->value(), 0.0, 1.0);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < kBarCount; ++i) {
        // A bar is at least as high as it is wide, so its rounded ends keep their shape. The bars
        // span 7 * 5 + 6 * 5 = 65: in a demo 300 wide the first starts at 117.5, and at rest it is
        // 8.5 high and begins 13.75 below barsTop.
        const qreal h = std::max<qreal>(kDictationBarWidth, shownBarHeight(i));
        const QRectF bar((width - barsWidth) / 2 + i * (kDictationBarWidth + kBarSpacing), barsTop + (kBarsHeight - h) / 2,
                         kDictationBarWidth, h);
        painter->setBrush(Theme::accentGradient().resolved(bar, dark));
        painter->drawRoundedRect(bar, kDictationBarWidth / 2, kDictationBarWidth / 2);
    }
    painter->restore();

    // The transcript box and its badge.
    const QRectF box = transcriptBox();
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, kBoxRadius, kBoxRadius);
    painter->fillPath(boxPath, withOpacity(OnboardingPalette::ink().resolved(dark), 0.05));

    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const QPointF badgeAt(box.left() + kBoxInset, m_transcript->y() + m_transcript->size().height() + kBadgeSpacing);
    // Both badges share one spot and fade separately, so one can go out while the other comes in.
    // The spring that brings in the done badge can swing past 1, hence the cap on the opacity.
    const auto paintBadge = [&](const char* symbol, const QString& text, const QColor& color, qreal shown) {
        if (shown <= 0)
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * std::min<qreal>(1, shown));
        const qreal h = metrics.height();
        const QRectF icon(badgeAt.x(), badgeAt.y(), 12, h);
        demo::paintSymbol(*painter, icon, QString::fromLatin1(symbol), 10, color);
        painter->setFont(font);
        painter->setPen(color);
        // Text drawn at a point sits with its baseline there, so the ascent is added to the
        // badge's top.
        painter->drawText(QPointF(icon.right() + kBadgeSpacing, badgeAt.y() + metrics.ascent()), text);
        painter->restore();
    };
    paintBadge("sparkles", QCoreApplication::translate("Onboarding", "Cleaning up\u2026"), Theme::accent().resolved(dark),
               m_cleaningBadge->value());
    paintBadge("checkmark.circle.fill", QCoreApplication::translate("Onboarding", "Typed for you"), Theme::success(),
               m_typedBadge->value());
}

} // namespace zelm

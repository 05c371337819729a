/*
 * Acts out recording and saving a note as a cycle of four phases. Each script step calls
 * setPhase(), which records the phase and sends the key, status line, ring, button, symbol and
 * list towards their new state; the ring's pulse is switched separately. The animated values ask
 * for repaints, and paint() draws the button and list from whatever they hold at that moment. The
 * rectangle queries give resting places instead, derived from the laid-out key and the phase, so
 * they can run ahead of the picture during a change.
 */
#include "onboarding/notes_demo.h"

#include "ui/color.h"
#include "desktop/theme.h"
#include "onboarding/key_cap.h"
#include "onboarding/onboarding_palette.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelm {

namespace {

constexpr qreal kNotesSpacing = 10;
constexpr qreal kNotesKeySpacing = 10;
constexpr qreal kButtonArea = 58;
constexpr qreal kRingSide = 62;
constexpr qreal kButtonSide = 44;
constexpr qreal kNoteRowSpacing = 7;
constexpr qreal kRowPadX = 12;
constexpr qreal kRowPadY = 9;
constexpr qreal kNoteRowRadius = 12;
constexpr qreal kNotesBarWidth = 3;
constexpr qreal kBarHeight = 26;
constexpr qreal kOlderOpacity = 0.55;
// Ring scales are factors of kRingSide: the ring measures 55.8 across at rest, still wider than
// the button's 44, and 83.7 fully swollen.
constexpr double kRingRest = 0.9;
constexpr double kRingSwell = 1.35;

QFont titleFont()
{
    return Fonts::text(13, QFont::Medium);
}

QFont timeFont()
{
    return Fonts::text(10.5);
}

QString statusOf(NotesDemo::Phase phase)
{
    switch (phase) {
    case NotesDemo::Phase::idle:
        return QStringLiteral("Hold the shortcut");
    case NotesDemo::Phase::recording:
        return QStringLiteral("Recording\u2026");
    case NotesDemo::Phase::saving:
        return QStringLiteral("Saving\u2026");
    case NotesDemo::Phase::saved:
        return QStringLiteral("Saved to Notes");
    }
    // Reached only by a value outside the four phases. Leaving out a default case lets compilers
    // warn when a new phase has no wording.
    return {};
}

} // namespace

NotesDemo::NotesDemo(OnboardingScene& scene, const QString& shortcut)
    : FeatureDemo(scene, shortcut, statusOf(Phase::idle))
    , m_shortcut(shortcut)
    , m_symbol(QStringLiteral("mic.fill"))
    , m_previousSymbol(m_symbol)
    , m_ring(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(buttonArea()); }))
    , m_ringScale(std::make_unique<AnimatedValue>(animator(), kRingRest, [this](double) { redraw(buttonArea()); }))
    , m_buttonScale(std::make_unique<AnimatedValue>(animator(), 1, [this](double) { redraw(buttonArea()); }))
    , m_symbolSwap(std::make_unique<AnimatedValue>(animator(), 1, [this](double) { redraw(buttonArea()); }))
    , m_newNote(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(); }))
    , m_listShift(std::make_unique<AnimatedValue>(animator(), 0, [this](double) { redraw(); }))
{
    setObjectName(QStringLiteral("notesDemo"));
    // The pulsing ring and the button repaint only their own square: a repaint as tall as the
    // whole demo is handed to Qt's thread pool, which wakes its threads several times a frame.
}

NotesDemo::~NotesDemo() = default;

std::vector<DemoScript::Step> NotesDemo::cycle()
{
    return {
        {[this] { setPhase(Phase::idle, DemoAnimation::easeOut(0.25)); }, 0.7},
        {[this] {
             setPhase(Phase::recording, DemoAnimation::spring(0.35, 0.7));
             setPulse(true);
         },
         1.6},
        {[this] {
             // The pulse has to be ended here, because setPhase() changes only the ring's opacity
             // and not its scale.
             setPulse(false);
             setPhase(Phase::saving, DemoAnimation::easeOut(0.25));
         },
         0.7},
        {[this] { setPhase(Phase::saved, DemoAnimation::spring(0.5, 0.78)); }, 2.3},
    };
}

void NotesDemo::setPhase(Phase phase, const DemoAnimation& animation)
{
    // Stored first because paint() reads the phase to tell a note that is arriving from one that
    // is leaving.
    m_phase = phase;
    const bool recording = phase == Phase::recording;
    keyCap()->setPressed(recording, animation);
    status()->setText(statusOf(phase), animation);
    animation.apply(*m_ring, recording ? 1 : 0);
    animation.apply(*m_buttonScale, recording ? 1.06 : 1.0);
    const QString symbol = phase == Phase::saved ? QStringLiteral("checkmark") : QStringLiteral("mic.fill");
    // In the cycle the symbol changes only on entering saved and on returning to idle. The other
    // steps leave the swap alone, so the microphone does not shrink and grow again for nothing.
    if (symbol != m_symbol) {
        m_previousSymbol = m_symbol;
        m_symbol = symbol;
        m_symbolSwap->set(0);
        // The symbol swaps in place on its own short curve.
        DemoAnimation::easeInOut(0.3).apply(*m_symbolSwap, 1);
    }
    // The new note comes with the step's motion and leaves by fading only; the older note makes
    // room for it, and takes its place back, on the same curve.
    animation.apply(*m_newNote, phase == Phase::saved ? 1 : 0);
    // The distance is one row plus the gap. A row is at least 44 high, so the older note moves
    // down by at least 51.
    animation.apply(*m_listShift, phase == Phase::saved ? rowHeight() + kNoteRowSpacing : 0);
    redraw();
}

void NotesDemo::setPulse(bool pulse)
{
    m_pulse = pulse;
    if (pulse) {
        // Swells and shrinks back every 0.85 s each way for as long as it records.
        m_ringScale->repeat(kRingRest, kRingSwell, 0.85, Easing::easeInOut, true);
    } else {
        // The ring fades away with the phase: it shrinks back on the same short curve.
        DemoAnimation::easeOut(0.25).apply(*m_ringScale, kRingRest);
    }
}

double NotesDemo::shownRingOpacity() const
{
    // The raw value, which may pass 0 or 1 when a spring overshoots; paint() clamps it before
    // using it as an opacity.
    return m_ring->value();
}

double NotesDemo::shownRingScale() const
{
    return m_ringScale->value();
}

double NotesDemo::shownButtonScale() const
{
    return m_buttonScale->value();
}

double NotesDemo::shownNewNote() const
{
    return m_newNote->value();
}

QRectF NotesDemo::buttonArea() const
{
    // This square must cover all that paint() draws for the ring and button, as their animations
    // repaint nothing else. The ring needs 83.7 and the button 1.2 times 44, or 52.8, so the side
    // is 87.7 with the margin of 4. A larger swell or button scale has to be allowed for here.
    const QRectF button = recordButtonRect();
    // The swollen ring, or the button grown and overshooting its spring, whichever is larger.
    const qreal side = std::max(kRingSide * kRingSwell, 1.2 * std::max(button.width(), button.height())) + 4;
    return QRectF(button.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

qreal NotesDemo::rowHeight() const
{
    // The gap of 2 between the texts must match the one in paintRow(). Texts of 16 and 13 make 31,
    // giving a row of 49; texts lower than the bar's 26 leave it at 44.
    const qreal texts = QFontMetricsF(titleFont()).height() + 2 + QFontMetricsF(timeFont()).height();
    return std::ceil(2 * kRowPadY + std::max(kBarHeight, texts));
}

qreal NotesDemo::listTop() const
{
    // Depends on the key's size, so it holds only once the key row has been laid out. A key 32
    // high puts the list at 110.
    return keyCap()->size().height() + kNotesSpacing + kButtonArea + kNotesSpacing;
}

QRectF NotesDemo::recordButtonRect() const
{
    // The button is centred in its band, with 7 above and below it. In a demo 300 wide under a key
    // 32 high it sits at 128, 49.
    const qreal top = keyCap()->size().height() + kNotesSpacing;
    return QRectF((size().width() - kButtonSide) / 2, top + (kButtonArea - kButtonSide) / 2, kButtonSide,
                  kButtonSide);
}

QRectF NotesDemo::listRect() const
{
    // Uses the phase and not the animation. With rows of 49 the list is 105 high once saved; a
    // single row is raised to the minimum of 70.
    const qreal rows = hasNewNote() ? 2 * rowHeight() + kNoteRowSpacing : rowHeight();
    return QRectF(0, listTop(), size().width(), std::max(kListMinHeight, rows));
}

QRectF NotesDemo::olderNoteRect() const
{
    // Jumps by a full row as soon as the phase changes, while the painted row follows m_listShift;
    // the two agree once that animation settles.
    const qreal top = listTop() + (hasNewNote() ? rowHeight() + kNoteRowSpacing : 0);
    return QRectF(0, top, size().width(), rowHeight());
}

void NotesDemo::layoutChildren()
{
    // Only the key and status are child items. The button and list are painted, and they hang from
    // the key's height, so a new layout has to redraw them as well.
    layoutKeyRow(0, kNotesKeySpacing);
    redraw();
}

void NotesDemo::paintRow(QPainter& painter, const QRectF& rect, const QString& title, const QString& time,
                         bool fresh) const
{
    const bool dark = isDark();
    const QColor ink = OnboardingPalette::ink().resolved(dark);
    QPainterPath row;
    row.addRoundedRect(rect, kNoteRowRadius, kNoteRowRadius);
    painter.fillPath(row, withOpacity(ink, 0.05));
    const QRectF bar(rect.left() + kRowPadX, rect.center().y() - kBarHeight / 2, kNotesBarWidth, kBarHeight);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 1.5, 1.5);
    if (fresh)
        painter.fillPath(barPath, Theme::accentGradient().resolved(bar, dark));
    else
        painter.fillPath(barPath, withOpacity(ink, 0.15));

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF timeMetrics(timeFont());
    const qreal textsHeight = titleMetrics.height() + 2 + timeMetrics.height();
    const qreal x = bar.right() + 10;
    // In a row 300 wide the bar ends at 15, the text starts at 25 and has 263 left before the
    // right padding. The lower bound keeps a very narrow row from asking for a negative width.
    const qreal textWidth = std::max<qreal>(0, rect.right() - kRowPadX - x);
    // Centres the two lines as one block, which keeps them level with the bar when the row is
    // taller than the texts.
    const qreal top = rect.center().y() - textsHeight / 2;
    painter.setFont(titleFont());
    painter.setPen(ink);
    painter.drawText(QPointF(x, top + titleMetrics.ascent()), titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    painter.setFont(timeFont());
    painter.setPen(OnboardingPalette::inkSecondary().resolved(dark));
    painter.drawText(QPointF(x, top + titleMetrics.height() + 2 + timeMetrics.ascent()),
                     timeMetrics.elidedText(time, Qt::ElideRight, textWidth));
}

void NotesDemo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF button = recordButtonRect();
    const QPointF centre = button.center();

    // The ring behind the button, swelling while it records.
    const qreal ring = std::clamp(m_ring->value(), 0.0, 1.0);
    if (ring > 0) {
        const qreal side = kRingSide * m_ringScale->value();
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(Theme::accent().resolved(dark), 0.16 * ring));
        painter->drawEllipse(centre, side / 2, side / 2);
    }

    // The record button with its symbol, a little larger while it records.
    painter->save();
    // Scales around the button's centre. The symbol is drawn inside the same save and restore, so
    // it grows with the button on top of its own swap scale.
    painter->translate(centre);
    painter->scale(m_buttonScale->value(), m_buttonScale->value());
    painter->translate(-centre);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::accentGradient().resolved(button, dark));
    painter->drawEllipse(button);
    // The symbol swaps in place: the old one shrinks away as the new one grows in.
    const qreal swap = std::clamp(m_symbolSwap->value(), 0.0, 1.0);
    const auto paintSymbol = [&](const QString& name, qreal opacity, qreal scale) {
        if (opacity <= 0)
            return;
        painter->save();
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        demo::paintSymbol(*painter, button, name, 17, withOpacity(Qt::white, opacity));
        painter->restore();
    };
    // At a swap of 0.25 the old symbol shows at opacity 0.75 and scale 0.9, the new one at 0.25
    // and 0.7. At 1 only the current symbol is drawn, at full size.
    if (swap < 1)
        paintSymbol(m_previousSymbol, 1 - swap, 1 - 0.4 * swap);
    paintSymbol(m_symbol, swap, 0.6 + 0.4 * swap);
    painter->restore();

    // The notes list: the older note always, dimmed; the new one above it once saved.
    const qreal row = rowHeight();
    const qreal width = size().width();
    // The shift is not clamped, so with a spring the older note may slip a little past its place
    // before it settles.
    const QRectF older(0, listTop() + m_listShift->value(), width, row);
    painter->save();
    painter->setOpacity(painter->opacity() * kOlderOpacity);
    paintRow(*painter, older, QStringLiteral("Groceries for the weekend"), QStringLiteral("yesterday"), false);
    painter->restore();
    const double note = m_newNote->value();
    // Skips the last invisible remainder of the fade, and any value below zero.
    if (note > 0.001) {
        // In: grows from 94 % while it drops in from above and fades in; out: fades only.
        const bool entering = m_phase == Phase::saved;
        const qreal t = std::clamp(note, 0.0, 1.0);
        QRectF fresh(0, listTop(), width, row);
        painter->save();
        painter->setOpacity(painter->opacity() * t);
        if (entering) {
            // Uses the unclamped value so the spring shows in the motion, while the opacity uses
            // the clamped one. Half way in, the scale is 0.97 and the row sits half its height
            // above its place.
            const qreal scale = 0.94 + 0.06 * note;
            // Comes before the scaling so that the drop is measured in the demo's own units and is
            // not shrunk with the row.
            painter->translate(0, -(1 - note) * row);
            painter->translate(fresh.center());
            painter->scale(scale, scale);
            painter->translate(-fresh.center());
        }
        paintRow(*painter, fresh, QStringLiteral("Meeting moved to Friday"), QStringLiteral("just now"), true);
        painter->restore();
    }
}

} // namespace zelm

/*
 * Cycles a one-line status through its messages in shuffled order, with a cross-fade at each step.
 * StatusRotation keeps the order, the index and the deadline and is handed the time;
 * RotatingStatusText supplies the clock, the random source and two timers. Showing the widget runs
 * restart, which draws an order and arms the single-shot step timer; its timeout runs poll, which
 * steps the rotation, starts the fade and arms the timer again. The fade timer only repaints until
 * the fade has run out. Hiding stops both timers, and the next show starts over with a new order.
 */
#include "desktop/rotating_status_text.h"

#include "desktop/theme.h"
#include "platform/clock/clock.h"
#include "ui/animations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <numeric>

namespace zelm {

quint32 StatusRotation::systemRandomBelow(quint32 bound)
{
    // Zero is the only answer for these bounds, and a bound of 0 must not reach the modulo below.
    if (bound <= 1)
        return 0;
    // Reject the top slice that does not divide evenly, so no value is favoured.
    const quint64 range = quint64(1) << 32;
    // With bound 3, 2^32 % 3 is 1, so the limit is 4294967295 and only that one value is drawn
    // again. A power of two divides evenly and rejects nothing. The sum needs 64 bits, as 2^32
    // does not fit in a quint32.
    const quint64 limit = range - range % bound;
    quint64 value;
    do {
        value = QRandomGenerator::system()->generate();
    } while (value >= limit);
    return quint32(value % bound);
}

void StatusRotation::start(int count, double intervalSeconds, qint64 nowMs, const RandomBelow& random)
{
    const int n = std::max(0, count);
    m_order.resize(std::size_t(n));
    std::iota(m_order.begin(), m_order.end(), 0);
    // Each place swaps with itself or a later one: for n = 3, place 0 draws from three candidates
    // and place 1 from two, which settles the last.
    for (int j = 0; j + 1 < n; ++j) {
        // Without a random source k stays 0 and the messages keep their list order. The min below
        // keeps the index in range even if the source returns its bound or more.
        const quint32 k = random ? random(quint32(n - j)) : 0;
        std::swap(m_order[std::size_t(j)], m_order[std::size_t(j) + std::min<quint32>(k, quint32(n - j - 1))]);
    }
    m_index = 0;
    // A negative or absurd interval still waits, so a bad caller cannot spin the event loop.
    const double seconds = std::isfinite(intervalSeconds) ? std::clamp(intervalSeconds, 0.05, 86400.0) : 1.0;
    // 2.5 s becomes 2500 ms; a zero or negative interval becomes 50 ms.
    m_intervalMs = qint64(std::llround(seconds * 1000));
    if (n < 2)
        m_deadlineMs.reset();
    else
        m_deadlineMs = nowMs + m_intervalMs;
}

// The order and index stay, so currentPosition goes on naming the same message until the next
// start.
void StatusRotation::stop()
{
    m_deadlineMs.reset();
}

bool StatusRotation::advanceIfDue(qint64 nowMs)
{
    if (!m_deadlineMs || nowMs < *m_deadlineMs || m_order.empty())
        return false;
    // After the last message the same order begins again; only start shuffles.
    m_index = (m_index + 1) % int(m_order.size());
    // A late call skips no message: with a 1000 ms interval and a deadline of 5000, a call at 7300
    // steps once and sets the next deadline to 8300.
    m_deadlineMs = nowMs + m_intervalMs;
    return true;
}

int StatusRotation::currentPosition() const
{
    if (m_index >= 0 && m_index < int(m_order.size()))
        return m_order[std::size_t(m_index)];
    // Before the first start, and for an empty list, there is no order, so a caller must check
    // that its list has a first entry.
    return 0;
}

RotatingStatusText::RotatingStatusText(const QStringList& messages, double intervalSeconds, const QFont& font,
                                       QWidget* parent)
    : QWidget(parent)
    , m_messages(messages)
    , m_interval(intervalSeconds)
    , m_random(&StatusRotation::systemRandomBelow)
    , m_clock(&Clock::system())
    , m_color(Theme::inkSecondary())
{
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Every wait is worked out afresh from the deadline in armTimer, so the timer must not repeat
    // by itself.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &RotatingStatusText::poll);
    m_fadeTimer.setInterval(16);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        // The flag drops before the repaint, so the last frame draws the new text alone at full
        // opacity.
        if (fadeProgress() >= 1) {
            m_fading = false;
            m_fadeTimer.stop();
        }
        update();
    });
    setAppearance(&Appearance::shared());
}

void RotatingStatusText::setMessages(const QStringList& messages)
{
    if (messages == m_messages)
        return;
    m_messages = messages;
    m_fading = false;
    m_fadeTimer.stop();
    // A hidden widget waits for showEvent to draw its order.
    if (isVisible())
        restart();
    else
        m_rotation.stop();
    updateGeometry();
    update();
}

QString RotatingStatusText::currentText() const
{
    if (m_messages.isEmpty())
        return {};
    const int position = m_rotation.currentPosition();
    // An order drawn for a longer list than the current one falls back to the first message.
    return position < m_messages.size() ? m_messages[position] : m_messages.constFirst();
}

void RotatingStatusText::setTextColor(const AdaptiveColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void RotatingStatusText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void RotatingStatusText::setAppearance(Appearance* appearance)
{
    // Dropping the old connection first keeps a replaced appearance from causing repaints. With a
    // null appearance the text is painted in its light colour.
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    update();
}

void RotatingStatusText::setClock(Clock* clock)
{
    // A deadline already set still counts in the old clock's time, so the clock belongs in place
    // before the rotation starts.
    m_clock = clock ? clock : &Clock::system();
}

void RotatingStatusText::setRandom(StatusRotation::RandomBelow random)
{
    m_random = random ? std::move(random) : StatusRotation::RandomBelow(&StatusRotation::systemRandomBelow);
}

void RotatingStatusText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restart();
}

void RotatingStatusText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_rotation.stop();
    m_stepTimer.stop();
    m_fadeTimer.stop();
    m_fading = false;
}

void RotatingStatusText::restart()
{
    // The new order replaces the first message at once, without a fade.
    m_rotation.start(int(m_messages.size()), m_interval, m_clock->monotonicMs(), m_random);
    m_fading = false;
    m_fadeTimer.stop();
    // The timer reads the deadline that start has just set, so it comes after it.
    armTimer();
    update();
}

void RotatingStatusText::armTimer()
{
    const auto deadline = m_rotation.deadlineMs();
    if (!deadline) {
        m_stepTimer.stop();
        return;
    }
    // A deadline already past still waits 1 ms, so the step runs from the event loop and not from
    // inside this call.
    const qint64 wait = std::max<qint64>(1, *deadline - m_clock->monotonicMs());
    m_stepTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void RotatingStatusText::poll()
{
    // Read before the step, because afterwards currentText names the new message and the one to
    // fade out is lost.
    const QString before = currentText();
    if (m_rotation.advanceIfDue(m_clock->monotonicMs())) {
        if (Animations::enabled()) {
            m_previous = before;
            m_fadeElapsed.start();
            m_fading = true;
            m_fadeTimer.start();
        }
        update();
    }
    // Armed even when nothing was due: a timer that fired early then waits out the remainder.
    armTimer();
}

// Without a fade the answer is 1, which makes paint draw the current text only. During one, 175 ms
// of the 350 ms give 0.5.
double RotatingStatusText::fadeProgress() const
{
    if (!m_fading)
        return 1;
    return std::clamp(m_fadeElapsed.elapsed() / (kFadeSeconds * 1000), 0.0, 1.0);
}

double RotatingStatusText::easeInOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    // Two parabolas meet at 0.5: an x of 0.25 gives 0.125 and 0.75 gives 0.875.
    return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}

void RotatingStatusText::paint(QPainter& painter, const QRectF& rect, const QString& current, const QString& previous,
                               double progress, const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const double eased = easeInOut(progress);
    const double base = painter.opacity();
    const QFontMetricsF metrics(font);
    auto draw = [&](const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0)
            return;
        // Multiplying by the painter's own opacity keeps a fade set by the caller; the two texts'
        // shares add up to 1.
        painter.setOpacity(base * opacity);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, int(alignment | Qt::TextSingleLine), shown);
    };
    if (progress < 1)
        draw(previous, 1 - eased);
    draw(current, progress < 1 ? eased : 1.0);
    painter.restore();
}

// Room for the widest message, so the layout does not shift as the messages rotate.
QSize RotatingStatusText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& message : m_messages)
        widest = std::max(widest, metrics.horizontalAdvance(message));
    return QSize(qCeil(widest) + 2, qCeil(metrics.height()));
}

QSize RotatingStatusText::minimumSizeHint() const
{
    // A layout may squeeze the text to any width, since paint elides what does not fit.
    return QSize(0, qCeil(QFontMetricsF(font()).height()));
}

void RotatingStatusText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = m_appearance && m_appearance->isDark();
    paint(painter, QRectF(rect()), currentText(), m_previous, fadeProgress(), font(), m_color.resolved(dark), m_alignment);
}

} // namespace zelm

/*
 * Drives all moving widgets from one timer and decides when they may move. A FrameTicker registers
 * with the driver, and its refresh() sets whether it ticks; the driver then starts, stops or
 * re-rates the timer to suit. Each timeout gathers the due regions by top-level window and
 * presents each window once, falling back to an ordinary update when that is refused. MotionGate
 * watches application events and prompts every ticker to refresh after window changes, so the
 * timer rests when nothing would be seen.
 */
#include "ui/frame_ticker.h"

#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/frame_presenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace zelm {

// One timer for every ticker of the process, at the display's rate while any ticker asks for it.
class FrameTickerDriver : public QObject {
public:
    static FrameTickerDriver& shared()
    {
        // Never deleted, so a ticker destroyed late in shutdown can still unregister.
        static auto* driver = new FrameTickerDriver;
        return *driver;
    }

    void add(FrameTicker* ticker)
    {
        // Leaves the timer alone; the refresh() that follows in the ticker's constructor starts it
        // if needed.
        m_tickers.push_back(ticker);
    }

    void remove(FrameTicker* ticker)
    {
        std::erase(m_tickers, ticker);
        updateTimers();
    }

    void updateTimers()
    {
        bool any = false;
        bool display = false;
        for (const FrameTicker* ticker : m_tickers) {
            // Only two rates exist in practice: a ticker asking for 45 frames runs at 60, and one
            // asking for 10 runs at 30.
            any = any || ticker->m_ticking;
            display = display || (ticker->m_ticking && ticker->m_framesPerSecond > FrameTicker::kIdleFramesPerSecond);
        }
        m_display = display;
        // Rounded up: 33 ms ran 31 frames a second, Qt firing coarse timers a little early.
        const int rate = display ? FrameTicker::kDisplayFramesPerSecond : FrameTicker::kIdleFramesPerSecond;
        // 60 frames give 1059 / 60 = 17 ms and 30 give 1029 / 30 = 34 ms.
        const int interval = (1000 + rate - 1) / rate;
        // Setting the interval of a running timer restarts its countdown, so an unchanged one is
        // left alone.
        if (m_timer.interval() != interval)
            m_timer.setInterval(interval);
        if (any && !m_timer.isActive())
            m_timer.start();
        else if (!any && m_timer.isActive())
            m_timer.stop();
    }

private:
    FrameTickerDriver()
    {
        // Coarse: the decoration's frames may move by a millisecond or two to share a wake-up with
        // the animator's, which keeps the same rate.
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, &FrameTickerDriver::tick);
        connect(&MotionGate::shared(), &MotionGate::changed, this, [this] {
            // Loops over a copy, so a change to m_tickers meanwhile cannot invalidate the
            // iterators.
            const std::vector<FrameTicker*> tickers = m_tickers;
            for (FrameTicker* ticker : tickers)
                ticker->refresh();
        });
    }

    void tick()
    {
        // At the display's rate the idle decoration takes every other frame, in the same pass.
        const bool idleFrame = !m_display || (++m_frame % 2 == 0);
        // Every moving part of a window in one drawing of that window.
        std::vector<std::pair<QWidget*, std::vector<FramePresenter::Part>>> windows;
        for (const FrameTicker* ticker : m_tickers) {
            const bool fast = ticker->m_framesPerSecond > FrameTicker::kIdleFramesPerSecond;
            QWidget* widget = ticker->m_widget;
            if (!ticker->m_ticking || !widget || !(fast || idleFrame))
                continue;
            FramePresenter::Part part{widget, ticker->m_area ? ticker->m_area() : QRegion(widget->rect())};
            QWidget* top = widget->window();
            const auto it = std::find_if(windows.begin(), windows.end(), [top](const auto& w) { return w.first == top; });
            if (it == windows.end())
                windows.push_back({top, {std::move(part)}});
            else
                it->second.push_back(std::move(part));
        }
        for (const auto& [top, parts] : windows) {
            if (FramePresenter::present(top, parts))
                continue;
            // Nothing was drawn, so each part is queued for Qt's own repaint pass.
            for (const auto& [widget, region] : parts)
                widget->update(region);
        }
    }

    std::vector<FrameTicker*> m_tickers;
    QTimer m_timer;
    bool m_display = false;
    quint64 m_frame = 0;
};

// The widget becomes the parent, so the ticker is destroyed along with it.
FrameTicker::FrameTicker(QWidget* widget, int framesPerSecond)
    : QObject(widget)
    , m_widget(widget)
    , m_framesPerSecond(std::max(1, framesPerSecond))
{
    FrameTickerDriver::shared().add(this);
    refresh();
}

FrameTicker::~FrameTicker()
{
    m_ticking = false;
    FrameTickerDriver::shared().remove(this);
}

void FrameTicker::setFramesPerSecond(int framesPerSecond)
{
    framesPerSecond = std::max(1, framesPerSecond);
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    FrameTickerDriver::shared().updateTimers();
}

void FrameTicker::refresh()
{
    // The gate reports window events only; a change of the animation switch takes effect the next
    // time this runs.
    const bool run = Animations::enabled() && showsMotion(m_widget);
    if (run == m_ticking)
        return;
    m_ticking = run;
    FrameTickerDriver::shared().updateTimers();
}

bool FrameTicker::showsMotion(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QWidget* top = widget->window();
    if (top->isMinimized())
        return false;
    if (const QWindow* handle = top->windowHandle(); !handle || !handle->isExposed())
        return false;
    // Such windows may show without ever becoming active, so the check below would freeze them.
    // They must still pass the visibility checks above.
    if (top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) || top->testAttribute(Qt::WA_ShowWithoutActivating))
        return true;
    return top->isActiveWindow();
}

namespace {
// 2001-01-01T00:00:00Z in Unix milliseconds.
constexpr qint64 kReferenceEpochMs = 978307200LL * 1000;
} // namespace

double FrameTicker::referenceSeconds(const QDateTime& time)
{
    // Subtracted as integers before the conversion: 978307201500 ms becomes 1.5 s.
    return double(time.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

double FrameTicker::referenceSeconds(const Clock& clock)
{
    // The milliseconds as they are, without a date built from them: every moving part asks for
    // the time in every frame.
    if (&clock == &Clock::system())
        return double(QDateTime::currentMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
    // Any other clock is asked for its own time, so it controls where the animations stand.
    return referenceSeconds(clock.now());
}

MotionGate& MotionGate::shared()
{
    static auto* gate = new MotionGate;
    return *gate;
}

MotionGate::MotionGate()
{
    // A filter on the application sees events before their receivers do. The application must
    // exist by the first call of shared(), as the filter is installed only here.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool MotionGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
        // A burst of events leads to one signal. The zero timer also lets the receivers handle the
        // event first, so that showsMotion() reads the window's new state.
        if (!m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the signal, so an event caused by a slot schedules another round.
                m_pending = false;
                Q_EMIT changed();
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelm

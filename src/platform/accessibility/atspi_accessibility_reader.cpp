#include "platform/accessibility/atspi_accessibility_reader.h"

#include "platform/clock/completion.h"
#include "platform/keys/x11_display.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <memory>
#include <mutex>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include <atspi/atspi.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelm {

namespace {

using Clock = std::chrono::steady_clock;

// Each reader's outcome and time, so a slow or empty read can be traced to its source.
Q_LOGGING_CATEGORY(lcAccessibility, "app.Zelm.accessibility")

// How often a read that waits for its two sources looks at them.
constexpr std::chrono::milliseconds kPollInterval{4};
// PRIMARY is taken without waiting longer for the accessibility bus after this share of the budget.
constexpr int kPrimaryEnoughPercent = 60;
// How much of the text before the caret is read.
constexpr int kBeforeCaretCharacters = 4;
// Between two tries of a read that found no focused text, and how long they go on.
constexpr std::chrono::milliseconds kReadRetryPause{40};
constexpr std::chrono::milliseconds kReadRetryWindow{600};

// Bounds each bus call, so one hung application cannot hold the worker for long.
constexpr int kCallTimeoutMs = 120;
constexpr int kMaxTextCharacters = 4000;
constexpr int kMaxFocusSearchNodes = 400;

bool expired(Clock::time_point deadline)
{
    return Clock::now() >= deadline;
}

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() { g_clear_error(&error); }
    GError** operator&() { return &error; }
    bool failed()
    {
        const bool failed = error != nullptr;
        g_clear_error(&error);
        return failed;
    }
};

// A GObject reference released at scope end.
template <typename T>
struct Ref {
    T* object = nullptr;
    Ref() = default;
    explicit Ref(T* o) : object(o) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~Ref()
    {
        if (object)
            g_object_unref(object);
    }
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

QString takeString(gchar* text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

// Keeps the main thread parked in a call of its own for as long as it lives, so its event loop
// handles none of the default main context's sources meanwhile. Gives up after two seconds when
// the main thread does not come round (it may be waiting for this thread).
class MainThreadParked {
public:
    MainThreadParked()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            m_parked = true; // the main thread itself, or no loop to keep out
            return;
        }
        auto arrived = m_arrived;
        auto release = m_release;
        QMetaObject::invokeMethod(app, [arrived, release] {
            arrived->release();
            release->acquire();
        }, Qt::QueuedConnection);
        m_parked = arrived->tryAcquire(1, 2000);
        if (!m_parked)
            m_release->release(); // let it pass straight through if it comes later
    }
    ~MainThreadParked()
    {
        if (m_parked)
            m_release->release();
    }
    MainThreadParked(const MainThreadParked&) = delete;
    MainThreadParked& operator=(const MainThreadParked&) = delete;
    bool parked() const { return m_parked; }

private:
    std::shared_ptr<QSemaphore> m_arrived = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    bool m_parked = false;
};

bool atspiReady()
{
    // Per worker thread; the worker is the only user of AT-SPI in the process.
    static thread_local int state = -1;
    if (state < 0) {
        // libatspi first serves its bus on the default main context, which the main thread's event
        // loop iterates, and only then moves it to this thread's. A message arriving in between
        // would be handled on the main thread while the move frees the watch it is handling, and
        // libdbus aborts the process. The main thread waits in a call of its own until the bus
        // has moved.
        const MainThreadParked parked;
        if (!parked.parked()) {
            qCWarning(lcAccessibility) << "the main thread did not come round; accessibility is tried again later";
            return false;
        }
        const int result = atspi_init();
        state = (result == 0 || result == 1) ? 1 : 0;
        if (state) {
            atspi_set_timeout(kCallTimeoutMs, 2 * kCallTimeoutMs);
            // libatspi serves its bus connections on the default main context, the main thread's:
            // its handlers would run there beside this thread's calls into the same caches, and
            // a slow application would hold the main thread. This thread's own context takes them.
            GMainContext* own = g_main_context_get_thread_default();
            if (own && own != g_main_context_default())
                atspi_set_main_context(own);
            else
                qCWarning(lcAccessibility) << "the accessibility thread has no main context of its own";
        }
    }
    return state == 1;
}

Ref<AtspiAccessible> findApplication(qint64 processId, Clock::time_point deadline)
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    GErrorHolder error;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error.failed())
        return {};
    for (int i = 0; i < count && !expired(deadline); ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (error.failed() || !child)
            continue;
        const guint pid = atspi_accessible_get_process_id(child.get(), &error);
        if (!error.failed() && qint64(pid) == processId)
            return child;
    }
    return {};
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

QStringList stringsOf(AtspiAccessible* object, Clock::time_point deadline)
{
    QStringList result;
    GErrorHolder error;
    auto add = [&result](const QString& text) {
        if (!text.isEmpty())
            result.append(text);
    };
    add(takeString(atspi_accessible_get_name(object, &error)));
    error.failed();
    if (expired(deadline))
        return result;
    add(takeString(atspi_accessible_get_description(object, &error)));
    error.failed();
    if (expired(deadline))
        return result;
    if (Ref<AtspiText> text{atspi_accessible_get_text_iface(object)}) {
        const int count = atspi_text_get_character_count(text.get(), &error);
        if (!error.failed() && count > 0 && !expired(deadline))
            add(takeString(atspi_text_get_text(text.get(), 0, qMin(count, kMaxTextCharacters), &error)));
        error.failed();
    }
    // This AT-SPI has no help text call; the tooltip an application exposes is in the description.
    return result;
}

Ref<AtspiAccessible> activeWindowOf(AtspiAccessible* application, Clock::time_point deadline)
{
    GErrorHolder error;
    const int count = atspi_accessible_get_child_count(application, &error);
    if (error.failed())
        return {};
    for (int i = 0; i < count && !expired(deadline); ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(application, i, &error));
        if (error.failed() || !child)
            continue;
        if (hasState(child.get(), ATSPI_STATE_ACTIVE))
            return child;
    }
    return {};
}

Ref<AtspiAccessible> focusedElementOf(AtspiAccessible* root, Clock::time_point deadline)
{
    GErrorHolder error;
    if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(root)}) {
        GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
        AtspiStateType focused = ATSPI_STATE_FOCUSED;
        g_array_append_val(states, focused);
        Ref<AtspiStateSet> set(atspi_state_set_new(states));
        g_array_free(states, TRUE);
        Ref<AtspiMatchRule> rule(atspi_match_rule_new(set.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                      ATSPI_Collection_MATCH_ALL, nullptr,
                                                      ATSPI_Collection_MATCH_ALL, nullptr,
                                                      ATSPI_Collection_MATCH_ALL, FALSE));
        GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(),
                                                       ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE,
                                                       &error);
        Ref<AtspiAccessible> found;
        if (!error.failed() && matches) {
            for (guint i = 0; i < matches->len; ++i) {
                auto* match = g_array_index(matches, AtspiAccessible*, i);
                if (!found && match)
                    found = Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(match)));
                if (match)
                    g_object_unref(match);
            }
        }
        if (matches)
            g_array_free(matches, TRUE);
        if (found)
            return found;
    }
    // Without a collection interface: a bounded walk down the tree.
    QList<AtspiAccessible*> queue{static_cast<AtspiAccessible*>(g_object_ref(root))};
    Ref<AtspiAccessible> found;
    int visited = 0;
    while (!queue.isEmpty() && !found && visited < kMaxFocusSearchNodes && !expired(deadline)) {
        Ref<AtspiAccessible> node(queue.takeFirst());
        ++visited;
        if (hasState(node.get(), ATSPI_STATE_FOCUSED)) {
            found = std::move(node);
            break;
        }
        const int count = atspi_accessible_get_child_count(node.get(), &error);
        if (error.failed())
            continue;
        for (int i = 0; i < count && i < kMaxFocusSearchNodes; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node.get(), i, &error);
            if (error.failed() || !child)
                continue;
            queue.append(child);
        }
    }
    for (AtspiAccessible* left : queue)
        g_object_unref(left);
    return found;
}

// --- PRIMARY selection ---

std::optional<QString> primarySelectionOf(qint64 processId, Clock::time_point deadline)
{
    static thread_local x11::UniqueDisplay display = x11::openDisplay();
    Display* dpy = display.get();
    if (!dpy || processId <= 0)
        return std::nullopt;
    const Window owner = XGetSelectionOwner(dpy, XA_PRIMARY);
    if (owner == None || x11::clientOfWindow(dpy, owner).processId != processId || processId == getpid()) {
        qCDebug(lcAccessibility) << "PRIMARY is not held by" << processId;
        return std::nullopt;
    }

    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom property = XInternAtom(dpy, "ZELM_PRIMARY", False);
    const Atom incr = XInternAtom(dpy, "INCR", False);
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(dpy, XA_PRIMARY, utf8, property, window, CurrentTime);
    XFlush(dpy);

    std::optional<QString> result;
    bool answered = false;
    bool refused = false;
    while (!answered && !expired(deadline)) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == SelectionNotify && event.xselection.requestor == window) {
                answered = true;
                refused = event.xselection.property == None;
            }
        }
        if (answered)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, int(qMax<qint64>(1, left.count())));
    }
    if (answered && !refused) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        x11::ErrorTrap trap(dpy);
        if (XGetWindowProperty(dpy, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success
            && data && type != incr && format == 8) {
            result = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        }
        if (data)
            XFree(data);
    }
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    qCDebug(lcAccessibility) << "PRIMARY of" << processId << (answered ? (refused ? "refused" : "answered") : "timed out")
                             << "with" << (result ? result->size() : -1) << "characters";
    return result;
}

// The focused element of an application, as far as the deadline lets the search go.
// applicationFound, when given, tells whether the process is on the accessibility bus at all.
Ref<AtspiAccessible> focusedElementOfProcess(qint64 processId, Clock::time_point deadline,
                                             bool* applicationFound = nullptr)
{
    if (processId <= 0 || expired(deadline) || !atspiReady())
        return {};
    Ref<AtspiAccessible> app = findApplication(processId, deadline);
    if (applicationFound)
        *applicationFound = bool(app);
    if (!app)
        return {};
    Ref<AtspiAccessible> window = activeWindowOf(app.get(), deadline);
    if (expired(deadline))
        return {};
    return focusedElementOf(window ? window.get() : app.get(), deadline);
}

} // namespace

struct AtspiAccessibilityReader::Private {
    std::chrono::milliseconds budget;
    QThread thread;
    QObject* worker = nullptr;
    // PRIMARY is read on a thread of its own: a bus call that hangs on the accessibility thread
    // must not hold up this one quick X round trip.
    QThread primaryThread;
    QObject* primaryWorker = nullptr;

    void submit(std::function<void()> job)
    {
        if (!thread.isRunning())
            thread.start();
        QMetaObject::invokeMethod(worker, std::move(job), Qt::QueuedConnection);
    }
    void submitPrimary(std::function<void()> job)
    {
        if (!primaryThread.isRunning())
            primaryThread.start();
        QMetaObject::invokeMethod(primaryWorker, std::move(job), Qt::QueuedConnection);
    }
};

AtspiAccessibilityReader::AtspiAccessibilityReader(std::chrono::milliseconds budget, QObject* parent)
    : AccessibilityReader(parent)
    , d(std::make_unique<Private>())
{
    d->budget = budget;
    d->thread.setObjectName(QStringLiteral("zelm-accessibility"));
    d->worker = new QObject;
    d->worker->moveToThread(&d->thread);
    connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->primaryThread.setObjectName(QStringLiteral("zelm-primary-selection"));
    d->primaryWorker = new QObject;
    d->primaryWorker->moveToThread(&d->primaryThread);
    connect(&d->primaryThread, &QThread::finished, d->primaryWorker, &QObject::deleteLater);
}

AtspiAccessibilityReader::~AtspiAccessibilityReader()
{
    for (auto [thread, worker] : {std::pair{&d->thread, d->worker}, std::pair{&d->primaryThread, d->primaryWorker}}) {
        if (thread->isRunning()) {
            thread->quit();
            thread->wait();
        } else {
            delete worker;
        }
    }
}

namespace {

// Tells the main thread that a read has ended; called on the worker.
void announceFinished(QObject* reader, const std::shared_ptr<Completion>& completion)
{
    completion->done = true;
    QMetaObject::invokeMethod(reader, [completion] { completion->resume(); }, Qt::QueuedConnection);
}

} // namespace

QCoro::Task<AccessibilityTexts> AtspiAccessibilityReader::texts(qint64 processId)
{
    struct State {
        std::mutex mutex;
        AccessibilityTexts texts;
    };
    auto state = std::make_shared<State>();
    auto completion = std::make_shared<Completion>();
    const auto deadline = Clock::now() + d->budget;
    d->submit([this, state, completion, processId, deadline] {
        auto store = [&state](QStringList AccessibilityTexts::*field, QStringList strings) {
            std::lock_guard lock(state->mutex);
            state->texts.*field = std::move(strings);
        };
        if (processId > 0 && !expired(deadline) && atspiReady()) {
            if (Ref<AtspiAccessible> app = findApplication(processId, deadline)) {
                store(&AccessibilityTexts::application, stringsOf(app.get(), deadline));
                Ref<AtspiAccessible> window = activeWindowOf(app.get(), deadline);
                if (window && !expired(deadline))
                    store(&AccessibilityTexts::focusedWindow, stringsOf(window.get(), deadline));
                Ref<AtspiAccessible> focused =
                    expired(deadline) ? Ref<AtspiAccessible>()
                                      : focusedElementOf(window ? window.get() : app.get(), deadline);
                if (focused && !expired(deadline)) {
                    store(&AccessibilityTexts::focusedElement, stringsOf(focused.get(), deadline));
                    GErrorHolder error;
                    Ref<AtspiAccessible> parent(atspi_accessible_get_parent(focused.get(), &error));
                    if (!error.failed() && parent && !expired(deadline))
                        store(&AccessibilityTexts::focusedElementParent, stringsOf(parent.get(), deadline));
                }
            }
        }
        announceFinished(this, completion);
    });
    co_await CompletionAwaiter(completion, this, deadline);
    std::lock_guard lock(state->mutex);
    co_return state->texts;
}

QCoro::Task<std::optional<QString>> AtspiAccessibilityReader::selectedText(qint64 processId)
{
    struct State {
        std::mutex mutex;
        std::optional<QString> primary;
        std::optional<QString> selected;
        bool primaryDone = false;
        bool accessibilityDone = false;
    };
    auto state = std::make_shared<State>();
    const auto started = Clock::now();
    const auto deadline = started + d->budget;
    d->submitPrimary([state, processId, deadline] {
        std::optional<QString> primary = primarySelectionOf(processId, deadline);
        std::lock_guard lock(state->mutex);
        state->primary = std::move(primary);
        state->primaryDone = true;
    });
    d->submit([state, processId, deadline] {
        QElapsedTimer timer;
        timer.start();
        std::optional<QString> found;
        if (Ref<AtspiAccessible> focused = focusedElementOfProcess(processId, deadline)) {
            Ref<AtspiText> text{atspi_accessible_get_text_iface(focused.get())};
            GErrorHolder error;
            if (text && atspi_text_get_n_selections(text.get(), &error) > 0 && !expired(deadline)) {
                AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
                if (range && range->end_offset > range->start_offset)
                    found = takeString(atspi_text_get_text(text.get(), range->start_offset, range->end_offset, &error));
                g_free(range);
            }
            error.failed();
        }
        qCDebug(lcAccessibility) << "AT-SPI selection of" << processId << "gave" << (found ? found->size() : -1)
                                 << "characters in" << timer.elapsed() << "ms";
        std::lock_guard lock(state->mutex);
        state->selected = std::move(found);
        state->accessibilityDone = true;
    });

    // The accessible selection is preferred; PRIMARY stands in when the bus has none, or is slow.
    const auto primaryEnough = started + d->budget * kPrimaryEnoughPercent / 100;
    QPointer<AtspiAccessibilityReader> self(this);
    std::optional<QString> result;
    while (true) {
        {
            std::lock_guard lock(state->mutex);
            const bool selected = state->selected && !state->selected->trimmed().isEmpty();
            const bool primary = state->primary && !state->primary->trimmed().isEmpty();
            if (selected) {
                result = state->selected;
                break;
            }
            if ((state->accessibilityDone && state->primaryDone) || expired(deadline)
                || (primary && (state->accessibilityDone || Clock::now() >= primaryEnough))) {
                result = state->primary ? state->primary : state->selected;
                if (!state->accessibilityDone)
                    qCDebug(lcAccessibility) << "the AT-SPI selection was not read in time";
                break;
            }
        }
        co_await QCoro::sleepFor(kPollInterval);
        if (!self)
            co_return std::nullopt;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> AtspiAccessibilityReader::textBeforeCaret(qint64 processId,
                                                                               std::chrono::milliseconds budget)
{
    struct State {
        std::mutex mutex;
        std::optional<QString> text;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    const auto submitted = Clock::now();
    const auto deadline = submitted + std::max(budget, d->budget);
    d->submit([state, processId, submitted, deadline] {
        const auto started = Clock::now();
        std::optional<QString> before;
        int tries = 0;
        bool applicationFound = false;
        // Right after a paste a toolkit can be between two focus states for a moment, and its
        // tree shows no focused text: the read is tried again, for a while, where the
        // application is on the bus at all.
        for (; !before && !expired(deadline) && (tries == 0 || (applicationFound && Clock::now() - started < kReadRetryWindow));
             ++tries) {
            if (tries > 0)
                std::this_thread::sleep_for(kReadRetryPause);
            if (Ref<AtspiAccessible> focused = focusedElementOfProcess(processId, deadline, &applicationFound)) {
                Ref<AtspiText> text{atspi_accessible_get_text_iface(focused.get())};
                GErrorHolder error;
                int offset = text ? atspi_text_get_caret_offset(text.get(), &error) : -1;
                if (error.failed())
                    offset = -1;
                // A dictation replaces the selection: what precedes it is what the text joins.
                if (offset >= 0 && !expired(deadline) && atspi_text_get_n_selections(text.get(), &error) > 0) {
                    AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
                    if (range && range->end_offset > range->start_offset)
                        offset = qMin(offset, range->start_offset);
                    g_free(range);
                }
                error.failed();
                if (offset == 0) {
                    before = QString();
                } else if (offset > 0 && !expired(deadline)) {
                    gchar* chars = atspi_text_get_text(text.get(), qMax(0, offset - kBeforeCaretCharacters), offset, &error);
                    if (!error.failed())
                        before = takeString(chars);
                    else
                        g_free(chars);
                }
            }
        }
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        qCDebug(lcAccessibility) << "AT-SPI text before the caret of" << processId
                                 << (before ? "read" : "not readable") << "in" << tries << "tries after"
                                 << duration_cast<milliseconds>(started - submitted).count() << "ms in the queue and"
                                 << duration_cast<milliseconds>(Clock::now() - started).count() << "ms";
        std::lock_guard lock(state->mutex);
        state->text = std::move(before);
        state->done = true;
    });
    QPointer<AtspiAccessibilityReader> self(this);
    while (true) {
        {
            std::lock_guard lock(state->mutex);
            if (state->done)
                co_return state->text;
            if (expired(deadline))
                co_return std::nullopt;
        }
        co_await QCoro::sleepFor(kPollInterval);
        if (!self)
            co_return std::nullopt;
    }
}

} // namespace zelm

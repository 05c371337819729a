#include "platform/keys/x11_key_hub.h"

#include "platform/keys/key_map.h"
#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_display.h"
#include "platform/logging/logging.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSet>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <array>
#include <map>

namespace {
// X defines KeyPress and KeyRelease as macros.
constexpr QEvent::Type kQtKeyPress = QEvent::KeyPress;
constexpr QEvent::Type kQtKeyRelease = QEvent::KeyRelease;
} // namespace

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace zelm {

namespace {

// The X modifier bits that can stand for one of our flags; Option is either Alt (Mod1) or AltGr
// (Mod5).
QList<unsigned> alternativesOf(quint64 flag)
{
    switch (flag) {
    case ModifierFlags::kShift:
        return {ShiftMask};
    case ModifierFlags::kControl:
        return {ControlMask};
    case ModifierFlags::kOption:
        return {Mod1Mask, Mod5Mask, Mod1Mask | Mod5Mask};
    case ModifierFlags::kCommand:
        return {Mod4Mask};
    default:
        return {};
    }
}

unsigned bitsOf(quint64 flags)
{
    unsigned bits = 0;
    for (quint64 flag : {ModifierFlags::kShift, ModifierFlags::kControl, ModifierFlags::kOption,
                         ModifierFlags::kCommand}) {
        if (flags & flag) {
            for (unsigned alt : alternativesOf(flag))
                bits |= alt;
        }
    }
    return bits;
}

// Every subset of the bits of a mask.
QList<unsigned> subsetsOf(unsigned mask)
{
    QList<unsigned> bits;
    for (unsigned bit = 1; bit && bit <= mask; bit <<= 1) {
        if (mask & bit)
            bits.append(bit);
    }
    QList<unsigned> result;
    for (unsigned n = 0; n < (1u << bits.size()); ++n) {
        unsigned subset = 0;
        for (int i = 0; i < bits.size(); ++i) {
            if (n & (1u << i))
                subset |= bits[i];
        }
        result.append(subset);
    }
    return result;
}

} // namespace

struct X11KeyHub::Private {
    X11KeyHub* q = nullptr;
    SyntheticEchoes* echoes = nullptr;
    x11::UniqueDisplay display;
    Window root = 0;
    int xiOpcode = 0;
    int xkbEventBase = 0;
    bool available = false;
    std::unique_ptr<QSocketNotifier> notifier;
    int drainDepth = 0;

    QSet<int> held;              // X keycodes
    QSet<int> swallowedHeld;     // keys whose press a grab consumed, until their release
    // Keys whose release came to us as the grab's core event: the raw release, should the server
    // send one as well, is no second release.
    QSet<int> releasedByGrab;
    QSet<int> xtestDevices;
    unsigned lockedMods = 0;
    unsigned numLockMask = 0;
    std::array<QSet<int>, 8> modifierRows;

    QList<KeyShortcut> shortcuts;
    // X keycode (AnyKey for any) to the modifier states grabbed with it.
    std::map<int, QSet<unsigned>> grabs;

    quint64 flagOfKeyCode(int keyCode) const
    {
        const quint64 fixed = KeyMap::modifierFlagOfKeyCode(KeyMap::macKeyCode(keyCode));
        if (fixed)
            return fixed;
        if (modifierRows[ShiftMapIndex].contains(keyCode))
            return ModifierFlags::kShift;
        if (modifierRows[ControlMapIndex].contains(keyCode))
            return ModifierFlags::kControl;
        if (modifierRows[Mod1MapIndex].contains(keyCode) || modifierRows[Mod5MapIndex].contains(keyCode))
            return ModifierFlags::kOption;
        if (modifierRows[Mod4MapIndex].contains(keyCode))
            return ModifierFlags::kCommand;
        return 0;
    }

    quint64 flagsOf(const QSet<int>& keys) const
    {
        quint64 flags = (lockedMods & LockMask) ? ModifierFlags::kCapsLock : 0;
        for (int key : keys)
            flags |= flagOfKeyCode(key) & ~ModifierFlags::kCapsLock;
        return flags;
    }

    // The core modifier state the server sees with these keys held.
    unsigned stateOf(const QSet<int>& keys) const
    {
        unsigned state = lockedMods;
        for (int row = 0; row < 8; ++row) {
            for (int key : keys) {
                if (modifierRows[row].contains(key))
                    state |= 1u << row;
            }
        }
        return state;
    }

    void loadModifierMap()
    {
        for (auto& row : modifierRows)
            row.clear();
        numLockMask = 0;
        XModifierKeymap* map = XGetModifierMapping(display.get());
        if (!map)
            return;
        const KeyCode numLock = XKeysymToKeycode(display.get(), XK_Num_Lock);
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode key = map->modifiermap[row * map->max_keypermod + i];
                if (!key)
                    continue;
                modifierRows[row].insert(key);
                if (numLock && key == numLock)
                    numLockMask |= 1u << row;
            }
        }
        XFreeModifiermap(map);
    }

    void loadHeldKeys()
    {
        char keys[32] = {};
        XQueryKeymap(display.get(), keys);
        held.clear();
        for (int i = 0; i < 256; ++i) {
            if (keys[i / 8] & (1 << (i % 8)))
                held.insert(i);
        }
        XkbStateRec state{};
        if (XkbGetState(display.get(), XkbUseCoreKbd, &state) == Success)
            lockedMods = state.locked_mods;
    }

    void loadXtestDevices()
    {
        xtestDevices.clear();
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display.get(), XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            if (QByteArray(devices[i].name).contains("XTEST"))
                xtestDevices.insert(devices[i].deviceid);
        }
        if (devices)
            XIFreeDeviceInfo(devices);
    }

    bool grabAll()
    {
        Display* dpy = display.get();
        // The grabs that stay are taken again before the old ones go, so a key pressed meanwhile
        // (a new keyboard map comes with the user typing) never slips through to the focused window.
        std::map<int, QSet<unsigned>> previous;
        previous.swap(grabs);
        bool ok = true;
        const unsigned alwaysFree = LockMask | numLockMask;
        for (const KeyShortcut& shortcut : shortcuts) {
            QList<int> keys;
            if (shortcut.keyCode == KeyCodes::kUnknown) {
                keys.append(AnyKey);
                // The modifier that completes the chord goes down while the others are held.
                for (int key = 8; key < 256; ++key) {
                    if (flagOfKeyCode(key) & shortcut.requiredFlags)
                        keys.append(key);
                }
            } else {
                keys = KeyMap::x11KeyCodes(shortcut.keyCode);
            }
            if (keys.isEmpty()) {
                ok = false;
                continue;
            }
            for (int key : keys) {
                const quint64 own = key == AnyKey ? 0 : flagOfKeyCode(key);
                quint64 required = shortcut.requiredFlags & ~own & ~ModifierFlags::kCapsLock;
                if (required & ModifierFlags::kFunction) {
                    ok = false; // fn is no X modifier: it cannot take part in a grab
                    continue;
                }
                const unsigned freeBits =
                    (bitsOf(shortcut.freeFlags | own) | alwaysFree) & ~bitsOf(required);
                QList<unsigned> requiredCombos{0};
                for (quint64 flag : {ModifierFlags::kShift, ModifierFlags::kControl,
                                     ModifierFlags::kOption, ModifierFlags::kCommand}) {
                    if (!(required & flag))
                        continue;
                    QList<unsigned> next;
                    for (unsigned combo : requiredCombos) {
                        for (unsigned alt : alternativesOf(flag))
                            next.append(combo | alt);
                    }
                    requiredCombos = next;
                }
                for (unsigned combo : requiredCombos) {
                    for (unsigned extra : subsetsOf(freeBits & ~combo))
                        grabs[key].insert(combo | extra);
                }
            }
        }
        {
            x11::ErrorTrap trap(dpy);
            for (const auto& [key, masks] : grabs) {
                for (unsigned mask : masks)
                    XGrabKey(dpy, key, mask, root, False, GrabModeAsync, GrabModeAsync);
            }
            if (trap.sync() != 0) {
                qCWarning(lcKeys) << "a shortcut is held by another application";
                ok = false;
            }
        }
        x11::ErrorTrap trap(dpy);
        for (const auto& [key, masks] : previous) {
            const auto kept = grabs.find(key);
            for (unsigned mask : masks) {
                if (kept == grabs.end() || !kept->second.contains(mask))
                    XUngrabKey(dpy, key, mask, root);
            }
        }
        trap.sync();
        return ok;
    }

    bool swallows(int keyCode, const QSet<int>& heldBefore) const
    {
        QSet<int> others = heldBefore;
        others.remove(keyCode);
        const unsigned state = stateOf(others) & 0xFF;
        for (int key : {keyCode, int(AnyKey)}) {
            auto it = grabs.find(key);
            if (it != grabs.end() && it->second.contains(state))
                return true;
        }
        return false;
    }

    void handleRaw(XIRawEvent* raw)
    {
        const int keyCode = raw->detail;
        const bool press = raw->evtype == XI_RawKeyPress;
        if (!echoes->isEmpty() && xtestDevices.contains(raw->sourceid)
            && echoes->consume(keyCode, press, SyntheticEchoes::now())) {
            // Every one, grabbed or not: a user's key taken for an echo would vanish without trace.
            qCDebug(lcKeys) << "key" << keyCode << (press ? "press" : "release") << "taken for our own echo";
            return;
        }

        if (!press && releasedByGrab.remove(keyCode))
            return;
        if (press)
            releasedByGrab.remove(keyCode);
        const QSet<int> before = held;
        // Only the server knows a repeat: a release that a grab consumed never reaches this list,
        // and the next real press of that key would look like one.
        const bool repeat = press && (raw->flags & XIKeyRepeat);
        if (press)
            held.insert(keyCode);
        else
            held.remove(keyCode);

        KeyEvent event;
        event.nativeKeyCode = keyCode;
        event.keyCode = KeyMap::macKeyCode(keyCode);
        event.isRepeat = repeat;
        event.modifierFlags = flagsOf(held);
        const quint64 ownFlag = flagOfKeyCode(keyCode);
        if (ownFlag)
            event.type = KeyEvent::Type::flagsChanged;
        else
            event.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;

        if (press && swallows(keyCode, before)) {
            swallowedHeld.insert(keyCode);
            qCDebug(lcKeys) << "swallowed key" << keyCode << "repeat" << repeat << "flags" << Qt::hex
                            << event.modifierFlags;
            q->deliverSwallowed(event);
            return;
        }
        if (!press && swallowedHeld.remove(keyCode))
            return;
        // Only keys some shortcut takes are named: the log must not record what the user types.
        if (press && grabs.count(keyCode))
            qCDebug(lcKeys) << "key" << keyCode << "not swallowed: held" << held.values() << "state" << Qt::hex
                            << (stateOf(before) & 0xFF);
        // Keys typed into our own windows come through Qt, to the local monitors.
        if (ownApplicationFocused()) {
            if (grabs.count(keyCode))
                qCDebug(lcKeys) << "key" << keyCode << "left to Qt: our window has the focus";
            return;
        }
        // An auto-repeated modifier changes no flags.
        if (ownFlag && repeat)
            return;
        q->deliverGlobal(event);
    }

    void handleGrabbedRelease(int keyCode)
    {
        if (!held.contains(keyCode))
            return;
        qCDebug(lcKeys) << "release taken by the grab" << keyCode;
        held.remove(keyCode);
        swallowedHeld.remove(keyCode);
        releasedByGrab.insert(keyCode);
    }

    bool ownApplicationFocused() const
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::focusWindow() == nullptr)
            return false;
        // Qt hears of a focus change only once its own connection has read it, which may be after
        // this key: the server knows now. A key pressed right after the focus left our window
        // would otherwise reach neither Qt nor the global monitors.
        // A window that goes away meanwhile is an error for the trap, not the end of the process.
        x11::ErrorTrap trap(display.get());
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(display.get(), &focus, &revertTo);
        if (focus == None || focus == PointerRoot)
            return false;
        QSet<Window> ours;
        for (const QWindow* window : QGuiApplication::allWindows()) {
            if (window->handle())
                ours.insert(Window(window->winId()));
        }
        // The focus may sit on a native child of one of our windows.
        for (int depth = 0; depth < 8 && focus != 0; ++depth) {
            if (ours.contains(focus))
                return true;
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display.get(), focus, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (parent == root)
                return false;
            focus = parent;
        }
        return false;
    }

    void drain()
    {
        if (!display)
            return;
        Display* dpy = display.get();
        ++drainDepth;
        const auto done = qScopeGuard([this] { --drainDepth; });
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == GenericEvent && event.xcookie.extension == xiOpcode) {
                if (XGetEventData(dpy, &event.xcookie)) {
                    auto* raw = static_cast<XIRawEvent*>(event.xcookie.data);
                    if (raw->evtype == XI_RawKeyPress || raw->evtype == XI_RawKeyRelease)
                        handleRaw(raw);
                    else if (raw->evtype == XI_HierarchyChanged)
                        loadXtestDevices();
                    XFreeEventData(dpy, &event.xcookie);
                }
            } else if (event.type == KeyPress) {
                qCDebug(lcKeys) << "grab fired by" << event.xkey.keycode;
                // A passive grab fired: give the keyboard back at once, the hub has what it needs
                // from the raw event.
                XUngrabKeyboard(dpy, CurrentTime);
                XFlush(dpy);
            } else if (event.type == KeyRelease) {
                // Released before the grab was given back: the server sent the release to the
                // grab alone, and no raw release comes.
                handleGrabbedRelease(int(event.xkey.keycode));
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                if (event.xmapping.request != MappingPointer) {
                    loadModifierMap();
                    grabAll();
                }
            } else if (event.type == xkbEventBase) {
                auto* xkb = reinterpret_cast<XkbEvent*>(&event);
                if (xkb->any.xkb_type == XkbStateNotify)
                    lockedMods = xkb->state.locked_mods;
            }
        }
    }
};

X11KeyHub::X11KeyHub(SyntheticEchoes& echoes, QObject* parent)
    : KeyHub(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->echoes = &echoes;
    d->display = x11::openDisplay();
    if (!d->display)
        return;
    Display* dpy = d->display.get();
    d->root = DefaultRootWindow(dpy);
    int event = 0;
    int error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &d->xiOpcode, &event, &error))
        return;
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return;
    int xkbOpcode = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &xkbOpcode, &d->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy, True, &supported);
        XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask,
                              XkbModifierLockMask);
    } else {
        d->xkbEventBase = -1;
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(dpy, d->root, &mask, 1);
    unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyBits, XI_HierarchyChanged);
    XIEventMask hierarchy{XIAllDevices, int(sizeof(hierarchyBits)), hierarchyBits};
    XISelectEvents(dpy, d->root, &hierarchy, 1);

    d->loadModifierMap();
    d->loadXtestDevices();
    d->loadHeldKeys();
    XSync(dpy, False);
    d->available = true;

    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] { d->drain(); });
    // Round trips above may have queued events that the socket will not announce again.
    QTimer::singleShot(0, this, [this] { d->drain(); });
    // So may any later round trip on this connection: an event Xlib has already read leaves the
    // socket quiet, and would wait for the user's next key. Checking the queue costs no syscall.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (d->drainDepth == 0 && d->display && XEventsQueued(d->display.get(), QueuedAlready) > 0)
                d->drain();
        });
    }

    if (QGuiApplication::platformName() == QLatin1String("xcb") && qApp)
        qApp->installEventFilter(this);
}

X11KeyHub::~X11KeyHub()
{
    if (d->display && !d->grabs.empty()) {
        d->shortcuts.clear();
        d->grabAll();
    }
}

bool X11KeyHub::isAvailable() const
{
    return d->available;
}

bool X11KeyHub::setSwallowedShortcuts(const QList<KeyShortcut>& shortcuts)
{
    if (!d->available)
        return shortcuts.isEmpty();
    d->shortcuts = shortcuts;
    const bool ok = d->grabAll();
    QTimer::singleShot(0, this, [this] { d->drain(); });
    return ok;
}

QList<quint16> X11KeyHub::heldKeyCodes() const
{
    QList<quint16> result;
    for (int key : d->held) {
        const quint16 code = KeyMap::macKeyCode(key);
        if (code != KeyCodes::kUnknown && !result.contains(code))
            result.append(code);
    }
    std::sort(result.begin(), result.end());
    return result;
}

quint64 X11KeyHub::currentModifierFlags() const
{
    return d->flagsOf(d->held);
}

void X11KeyHub::processPendingEvents()
{
    if (d->display)
        XSync(d->display.get(), False);
    d->drain();
}

bool X11KeyHub::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() != kQtKeyPress && event->type() != kQtKeyRelease)
        || !watched->isWindowType())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int keyCode = int(keyEvent->nativeScanCode());
    const bool press = event->type() == kQtKeyPress;
    QSet<int> keys = d->held;
    if (press)
        keys.insert(keyCode);
    else
        keys.remove(keyCode);
    KeyEvent ours;
    ours.nativeKeyCode = keyCode;
    ours.keyCode = KeyMap::macKeyCode(keyCode);
    ours.isRepeat = keyEvent->isAutoRepeat();
    ours.modifierFlags = d->flagsOf(keys);
    if (d->flagOfKeyCode(keyCode))
        ours.type = KeyEvent::Type::flagsChanged;
    else
        ours.type = press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp;
    return !deliverLocal(ours);
}

} // namespace zelm

#include "platform/input_synthesis/xtest_synthetic_keys.h"

#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_display.h"
#include "platform/logging/logging.h"

#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zelm {

namespace {

// Where the keystroke goes: the server's input focus and the window manager's active window.
void logFocus(Display* dpy, int letter)
{
    if (!lcKeys().isDebugEnabled())
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    Window active = 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (count == 1)
            active = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    qCDebug(lcKeys).nospace() << "chord on key " << letter << " to focus 0x" << Qt::hex << focus
                                   << ", active window 0x" << active;
}

// X keycodes (evdev + 8) of the keys on a US keyboard.
constexpr int kUsV = 55;
constexpr int kUsC = 54;
constexpr int kUsInsert = 118;
constexpr int kUsControl = 37;
constexpr int kUsShift = 50;

bool isDown(const char keys[32], int keyCode)
{
    return keys[keyCode / 8] & (1 << (keyCode % 8));
}

// The symbol a key gives without Shift in a group; a group past the key's own ones wraps, as
// the server does by default.
KeySym levelZeroSymbol(XkbDescPtr xkb, int key, int group)
{
    const int groups = XkbKeyNumGroups(xkb, key);
    if (groups <= 0)
        return NoSymbol;
    return XkbKeySymEntry(xkb, key, 0, group % groups);
}

// The server's keymap as this connection last heard it. Xlib's own keysym lookup answers from a
// copy taken when the connection was opened; this one is read again after any change the server
// announces (the connection selects those notices and receives nothing else), so a layout
// switched a moment ago counts without a keymap transfer at every keystroke.
class KeymapCache {
public:
    ~KeymapCache() { forget(); }

    // Selects the notices that tell of a new keymap; false when the server cannot send them, and
    // the keymap is then read afresh each time.
    bool follow(Display* dpy)
    {
        int opcode = 0, eventBase = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(dpy, &opcode, &eventBase, &error, &major, &minor))
            return false;
        const unsigned long notices = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        m_following = XkbSelectEvents(dpy, XkbUseCoreKbd, notices, notices);
        return m_following;
    }

    XkbDescPtr current(Display* dpy)
    {
        // Any event here is a keymap notice (or a core mapping change): the copy is out of date.
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            forget();
        }
        if (!m_following)
            forget();
        if (!m_xkb)
            m_xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        return m_xkb;
    }

    void forget()
    {
        if (m_xkb)
            XkbFreeKeyboard(m_xkb, 0, True);
        m_xkb = nullptr;
    }

private:
    XkbDescPtr m_xkb = nullptr;
    bool m_following = false;
};

// The keymap and the active group, read once for every key of a chord; the group and the held
// modifiers are asked of the server each time.
class ServerKeymap {
public:
    ServerKeymap(Display* dpy, KeymapCache& cache)
        : m_xkb(cache.current(dpy))
    {
        XkbStateRec state{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) {
            m_activeGroup = state.group;
            m_heldModifiers = state.base_mods & ~LockMask;
        }
    }
    ServerKeymap(const ServerKeymap&) = delete;
    ServerKeymap& operator=(const ServerKeymap&) = delete;

    // The key that gives the symbol without Shift in the active group; 0 when none does.
    int keyCodeOf(unsigned long keysym) const
    {
        if (!m_xkb)
            return 0;
        for (int key = m_xkb->min_key_code; key <= m_xkb->max_key_code; ++key) {
            if (levelZeroSymbol(m_xkb, key, m_activeGroup) == KeySym(keysym))
                return key;
        }
        // A non-Latin layout beside a Latin one: the key that is this letter in the Latin group,
        // which is the key the user presses for the chord there.
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            for (int key = m_xkb->min_key_code; key <= m_xkb->max_key_code; ++key) {
                if (group < XkbKeyNumGroups(m_xkb, key) && XkbKeySymEntry(m_xkb, key, 0, group) == KeySym(keysym))
                    return key;
            }
        }
        return 0;
    }

    // Whether a modifier key other than Caps Lock is held on any keyboard (or the state could not
    // be read); locked ones (Num Lock) are not held.
    bool mayHoldModifiers() const { return m_heldModifiers != 0; }

private:
    XkbDescPtr m_xkb = nullptr;
    int m_activeGroup = 0;
    unsigned m_heldModifiers = ~0u;
};

} // namespace

// How long a spare key keeps a borrowed letter: applications read the new keymap when they
// handle the mapping change, which may come after our keystroke has been sent.
constexpr int kBorrowedKeyLifetimeMs = 1000;

struct XTestSyntheticKeys::Private {
    SyntheticEchoes* echoes = nullptr;
    x11::UniqueDisplay display;
    bool triedOpen = false;
    bool available = false;
    KeymapCache keymap;
    // A key without symbols that was given a letter the layout lacks, and that letter.
    int borrowedKey = 0;
    KeySym borrowedSymbol = NoSymbol;
    // Counts the keystrokes that used the borrowed key: only the last one's time gives it back.
    quint64 borrowUses = 0;
    QObject timerContext;

    ~Private()
    {
        giveBackBorrowedKey();
        keymap.forget();
    }

    void giveBackBorrowedKey()
    {
        if (!borrowedKey || !display)
            return;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display.get(), borrowedKey, 2, none, 1);
        XFlush(display.get());
        borrowedKey = 0;
        borrowedSymbol = NoSymbol;
    }

    // A layout without Latin letters (Russian alone) gives no key for "v", and toolkits read a
    // Control chord there by its symbol: a spare key is given the letter for a moment, as it
    // would be by a layout that has it. 0 when no key is spare.
    int borrowKeyFor(KeySym symbol)
    {
        Display* dpy = display.get();
        if (borrowedKey && borrowedSymbol == symbol)
            return borrowedKey;
        giveBackBorrowedKey();
        int minKey = 0, maxKey = 0, perKey = 0;
        XDisplayKeycodes(dpy, &minKey, &maxKey);
        KeySym* map = XGetKeyboardMapping(dpy, KeyCode(minKey), maxKey - minKey + 1, &perKey);
        if (!map)
            return 0;
        int spare = 0;
        for (int key = maxKey; key >= minKey && !spare; --key) {
            bool empty = true;
            for (int i = 0; i < perKey && empty; ++i)
                empty = map[(key - minKey) * perKey + i] == NoSymbol;
            if (empty)
                spare = key;
        }
        XFree(map);
        if (!spare)
            return 0;
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(symbol, &lower, &upper);
        KeySym symbols[2] = {lower, upper};
        XChangeKeyboardMapping(dpy, spare, 2, symbols, 1);
        XSync(dpy, False);
        borrowedKey = spare;
        borrowedSymbol = symbol;
        return spare;
    }

    void scheduleGiveBack()
    {
        const quint64 use = ++borrowUses;
        QTimer::singleShot(kBorrowedKeyLifetimeMs, &timerContext, [this, use] {
            if (use == borrowUses)
                giveBackBorrowedKey();
        });
    }

    Display* connection()
    {
        if (!triedOpen) {
            triedOpen = true;
            display = x11::openDisplay();
            int event = 0, error = 0, major = 0, minor = 0;
            available = display && XTestQueryExtension(display.get(), &event, &error, &major, &minor);
            if (available)
                keymap.follow(display.get());
        }
        return available ? display.get() : nullptr;
    }

    // The keys of the modifier map; those of Caps Lock and Num Lock (locks, not holds) only when
    // asked for.
    QList<int> modifierKeys(bool withLocks)
    {
        QList<int> result;
        XModifierKeymap* map = XGetModifierMapping(display.get());
        if (!map)
            return result;
        const KeyCode numLock = XKeysymToKeycode(display.get(), XK_Num_Lock);
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const int key = map->modifiermap[row * map->max_keypermod + i];
                const bool lock = row == LockMapIndex || key == numLock;
                if (key && (withLocks || !lock) && !result.contains(key))
                    result.append(key);
            }
        }
        XFreeModifiermap(map);
        return result;
    }

    // Modifier keys that are down now, locks aside.
    QList<int> heldModifiers(const char keys[32])
    {
        QList<int> result = modifierKeys(false);
        result.removeIf([keys](int key) { return !isDown(keys, key); });
        return result;
    }

    void send(int keyCode, bool press)
    {
        echoes->expect(keyCode, press, SyntheticEchoes::now());
        XTestFakeKeyEvent(display.get(), unsigned(keyCode), press ? True : False, CurrentTime);
    }
};

XTestSyntheticKeys::XTestSyntheticKeys(SyntheticEchoes& echoes)
    : d(std::make_unique<Private>())
{
    d->echoes = &echoes;
}

XTestSyntheticKeys::~XTestSyntheticKeys() = default;

bool XTestSyntheticKeys::isAvailable() const
{
    return d->connection() != nullptr;
}

int XTestSyntheticKeys::keyCodeOf(unsigned long keysym) const
{
    Display* dpy = d->connection();
    if (!dpy)
        return 0;
    const ServerKeymap keymap(dpy, d->keymap);
    return keymap.keyCodeOf(keysym);
}

bool XTestSyntheticKeys::isKeyHeld() const
{
    Display* dpy = d->connection();
    if (!dpy)
        return false;
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    const QList<int> modifiers = d->modifierKeys(true);
    for (int key = 8; key < 256; ++key) {
        if (isDown(keys, key) && !modifiers.contains(key))
            return true;
    }
    return false;
}

bool XTestSyntheticKeys::send(ClipboardKeystroke keystroke)
{
    switch (keystroke) {
    case ClipboardKeystroke::controlV:
        return sendChord({XK_Control_L}, XK_v, kUsV);
    case ClipboardKeystroke::controlC:
        return sendChord({XK_Control_L}, XK_c, kUsC);
    case ClipboardKeystroke::shiftInsert:
        return sendChord({XK_Shift_L}, XK_Insert, kUsInsert);
    case ClipboardKeystroke::controlShiftC:
        break;
    }
    return sendChord({XK_Control_L, XK_Shift_L}, XK_c, kUsC);
}

bool XTestSyntheticKeys::sendChord(const QList<unsigned long>& modifierKeysyms, unsigned long keysym,
                                   int usPositionKeyCode)
{
    Display* dpy = d->connection();
    if (!dpy)
        return false;
    x11::ErrorTrap trap(dpy);
    const ServerKeymap keymap(dpy, d->keymap);
    int letter = keymap.keyCodeOf(keysym);
    bool borrowed = false;
    if (!letter) {
        letter = d->borrowKeyFor(KeySym(keysym));
        borrowed = letter != 0;
    }
    if (!letter)
        letter = usPositionKeyCode;
    QList<int> modifiers;
    for (unsigned long modifier : modifierKeysyms) {
        const int key = keymap.keyCodeOf(modifier);
        modifiers.append(key ? key : modifier == XK_Shift_L ? kUsShift : kUsControl);
    }

    logFocus(dpy, letter);
    QList<int> held;
    if (keymap.mayHoldModifiers()) {
        char before[32] = {};
        XQueryKeymap(dpy, before);
        held = d->heldModifiers(before);
    }
    QList<int> restore;
    if (!held.isEmpty()) {
        for (int key : held)
            d->send(key, false);
        // A key held on another device (a physical keyboard) is not released by XTest: leave it
        // alone and do not press it again afterwards.
        char released[32] = {};
        XQueryKeymap(dpy, released);
        for (int key : held) {
            if (isDown(released, key))
                d->echoes->cancel(key, false);
            else
                restore.append(key);
        }
    }

    for (int key : modifiers)
        d->send(key, true);
    d->send(letter, true);
    d->send(letter, false);
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        d->send(*it, false);
    for (int key : restore)
        d->send(key, true);
    const bool sent = trap.sync() == 0;
    if (borrowed)
        d->scheduleGiveBack();
    return sent;
}

SyntheticKeys& SyntheticKeys::shared()
{
    static XTestSyntheticKeys keys(SyntheticEchoes::shared());
    return keys;
}

} // namespace zelm

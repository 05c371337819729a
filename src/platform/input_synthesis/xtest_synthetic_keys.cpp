#include "platform/input_synthesis/xtest_synthetic_keys.h"

#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_display.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zelm {

namespace {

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

} // namespace

// How long a spare key keeps a borrowed letter: applications read the new keymap when they
// handle the mapping change, which may come after our keystroke has been sent.
constexpr int kBorrowedKeyLifetimeMs = 1000;

struct XTestSyntheticKeys::Private {
    SyntheticEchoes* echoes = nullptr;
    x11::UniqueDisplay display;
    bool triedOpen = false;
    bool available = false;
    // A key without symbols that was given a letter the layout lacks, and that letter.
    int borrowedKey = 0;
    KeySym borrowedSymbol = NoSymbol;
    QObject timerContext;

    ~Private() { giveBackBorrowedKey(); }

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
        QTimer::singleShot(kBorrowedKeyLifetimeMs, &timerContext, [this] { giveBackBorrowedKey(); });
    }

    Display* connection()
    {
        if (!triedOpen) {
            triedOpen = true;
            display = x11::openDisplay();
            int event = 0, error = 0, major = 0, minor = 0;
            available = display && XTestQueryExtension(display.get(), &event, &error, &major, &minor);
        }
        return available ? display.get() : nullptr;
    }

    // Modifier keys that are down now, Caps Lock and Num Lock aside (they are locks, not holds).
    QList<int> heldModifiers(const char keys[32])
    {
        QList<int> result;
        XModifierKeymap* map = XGetModifierMapping(display.get());
        if (!map)
            return result;
        const KeyCode numLock = XKeysymToKeycode(display.get(), XK_Num_Lock);
        for (int row = 0; row < 8; ++row) {
            if (row == LockMapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const int key = map->modifiermap[row * map->max_keypermod + i];
                if (key && key != numLock && isDown(keys, key) && !result.contains(key))
                    result.append(key);
            }
        }
        XFreeModifiermap(map);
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
    // Xlib's own keysym lookup answers from a copy of the keymap taken when the connection was
    // opened, and this connection reads no events to hear of a change: ask the server each time.
    XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return 0;
    XkbStateRec state{};
    const int active = XkbGetState(dpy, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    int found = 0;
    for (int key = xkb->min_key_code; key <= xkb->max_key_code && !found; ++key) {
        if (levelZeroSymbol(xkb, key, active) == KeySym(keysym))
            found = key;
    }
    // A non-Latin layout beside a Latin one: the key that is this letter in the Latin group,
    // which is the key the user presses for the chord there.
    for (int group = 0; group < XkbNumKbdGroups && !found; ++group) {
        for (int key = xkb->min_key_code; key <= xkb->max_key_code && !found; ++key) {
            if (group < XkbKeyNumGroups(xkb, key) && XkbKeySymEntry(xkb, key, 0, group) == KeySym(keysym))
                found = key;
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found;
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
    int letter = keyCodeOf(keysym);
    bool borrowed = false;
    if (!letter) {
        letter = d->borrowKeyFor(KeySym(keysym));
        borrowed = letter != 0;
    }
    if (!letter)
        letter = usPositionKeyCode;
    QList<int> modifiers;
    for (unsigned long modifier : modifierKeysyms) {
        const int key = keyCodeOf(modifier);
        modifiers.append(key ? key : modifier == XK_Shift_L ? kUsShift : kUsControl);
    }

    char before[32] = {};
    XQueryKeymap(dpy, before);
    const QList<int> held = d->heldModifiers(before);
    for (int key : held)
        d->send(key, false);
    XSync(dpy, False);

    // A key held on another device (a physical keyboard) is not released by XTest: leave it
    // alone and do not press it again afterwards.
    char released[32] = {};
    XQueryKeymap(dpy, released);
    QList<int> restore;
    for (int key : held) {
        if (isDown(released, key))
            d->echoes->cancel(key, false);
        else
            restore.append(key);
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

#include "platform/input_synthesis/xtest_synthetic_keys.h"

#include "platform/keys/key_map.h"
#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_display.h"

#include <QList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zelm {

namespace {

constexpr int kPositionalV = 55;
constexpr int kPositionalC = 54;
constexpr int kPositionalControl = 37;

bool isDown(const char keys[32], int keyCode)
{
    return keys[keyCode / 8] & (1 << (keyCode % 8));
}

} // namespace

struct XTestSyntheticKeys::Private {
    SyntheticEchoes* echoes = nullptr;
    x11::UniqueDisplay display;
    bool triedOpen = false;
    bool available = false;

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

bool XTestSyntheticKeys::paste()
{
    return sendControlChord(XK_v, kPositionalV);
}

bool XTestSyntheticKeys::copy()
{
    return sendControlChord(XK_c, kPositionalC);
}

bool XTestSyntheticKeys::sendControlChord(unsigned long keysym, int positionalKeyCode)
{
    Display* dpy = d->connection();
    if (!dpy)
        return false;
    x11::ErrorTrap trap(dpy);
    // The key that gives the letter in the current layout; the position of the US key otherwise.
    int letter = XKeysymToKeycode(dpy, KeySym(keysym));
    if (letter == 0)
        letter = positionalKeyCode;
    int control = XKeysymToKeycode(dpy, XK_Control_L);
    if (control == 0)
        control = kPositionalControl;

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

    d->send(control, true);
    d->send(letter, true);
    d->send(letter, false);
    d->send(control, false);
    for (int key : restore)
        d->send(key, true);
    return trap.sync() == 0;
}

SyntheticKeys& SyntheticKeys::shared()
{
    static XTestSyntheticKeys keys(SyntheticEchoes::shared());
    return keys;
}

} // namespace zelm

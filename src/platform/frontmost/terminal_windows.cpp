/*
 * Sorts a window into one of three keystroke conventions by looking up its WM_CLASS names in two
 * fixed sets. Both names are lower-cased before the lookup, so the sets must hold lower-case
 * entries. A window with neither name in a set gets the standard convention.
 */
#include "platform/frontmost/terminal_windows.h"

#include <QSet>

namespace zelm {

namespace {

// Their own copy key is Control+Shift+C; their paste key Shift+Insert takes PRIMARY.
const QSet<QString>& terminalsWithCopyKey()
{
    // Built on the first call and shared by later ones. Names are matched whole, so a variant such
    // as gnome-terminal-server needs an entry of its own.
    static const QSet<QString> classes{
        QStringLiteral("lxterminal"),      QStringLiteral("xfce4-terminal"),
        QStringLiteral("gnome-terminal"),  QStringLiteral("gnome-terminal-server"),
        QStringLiteral("mate-terminal"),   QStringLiteral("tilix"),
        QStringLiteral("terminator"),      QStringLiteral("guake"),
        QStringLiteral("tilda"),           QStringLiteral("sakura"),
        QStringLiteral("roxterm"),         QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"), QStringLiteral("ptyxis"),
        QStringLiteral("org.gnome.ptyxis"), QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("io.elementary.terminal"), QStringLiteral("deepin-terminal"),
        QStringLiteral("konsole"),         QStringLiteral("yakuake"),
        QStringLiteral("qterminal"),       QStringLiteral("cool-retro-term"),
        QStringLiteral("kitty"),           QStringLiteral("alacritty"),
        QStringLiteral("wezterm"),         QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("terminology"),     QStringLiteral("foot"),
        QStringLiteral("footclient"),
    };
    return classes;
}

// No copy key at all (Control+Shift+C is an interrupt to the shell there): what is selected is
// PRIMARY already. Shift+Insert pastes PRIMARY.
const QSet<QString>& terminalsWithSelectionOnly()
{
    static const QSet<QString> classes{
        QStringLiteral("xterm"), QStringLiteral("uxterm"),  QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),  QStringLiteral("urxvt-unicode"), QStringLiteral("st"),
        QStringLiteral("st-256color"), QStringLiteral("eterm"), QStringLiteral("aterm"),
    };
    return classes;
}

} // namespace

KeystrokeConvention keystrokeConventionOfWindowClass(const QString& instance, const QString& windowClass)
{
    // The class is tried before the instance, and the first name found in either set decides:
    // class "XTerm" becomes "xterm" and gives selectionTerminal, whatever the instance is.
    for (const QString& name : {windowClass.toLower(), instance.toLower()}) {
        // A window without WM_CLASS has two empty names and so ends at standard.
        if (name.isEmpty())
            continue;
        if (terminalsWithSelectionOnly().contains(name))
            return KeystrokeConvention::selectionTerminal;
        if (terminalsWithCopyKey().contains(name))
            return KeystrokeConvention::terminal;
    }
    return KeystrokeConvention::standard;
}

} // namespace zelm

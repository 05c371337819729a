/*
 * Combines two signals, the portal's setting over D-Bus and the application palette, into one
 * cached dark flag. The constructor seeds the flag from the palette, subscribes to changes and
 * then sends a first read. Replies and change signals both pass through schemeFromVariant into
 * setScheme, while palette changes arrive through an event filter on the application. All of these
 * end in update, which recomputes the flag and emits only when it flips.
 */
#include "platform/appearance/portal_appearance_source.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace zelm {

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QString service, QObject* parent)
    : AppearanceSource(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{
    if (qApp)
        qApp->installEventFilter(this);
    m_dark = qGuiApp ? paletteIsDark(QGuiApplication::palette()) : false;
    if (!m_bus.isConnected())
        return;
    // QtDBus finds the slot's parameter types by their names, and QDBusVariant has no name
    // until something registers it: without this the subscription fails, silently, in any
    // process that has not used a QDBusVariant yet.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(m_service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qWarning("Appearance: cannot subscribe to the portal's SettingChanged; colour-scheme changes will not be followed");
    // Reading after subscribing means a change made in between still arrives as a signal.
    read(QStringLiteral("ReadOne"));
}

std::optional<uint> PortalAppearanceSource::schemeFromVariant(const QVariant& value)
{
    // Each pass peels one layer: a uint 1 inside two variants takes two passes, and the third
    // breaks out with the number. A value still wrapped after four passes falls to the default
    // case below and gives nullopt.
    QVariant v = value;
    // ReadOne answers v, the older Read answers v wrapped in another v.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>()) {
            v = qvariant_cast<QDBusVariant>(v).variant();
            continue;
        }
        if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
            if (arg.currentType() != QDBusArgument::VariantType)
                return std::nullopt;
            v = qdbus_cast<QDBusVariant>(arg).variant();
            continue;
        }
        break;
    }
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // The range check comes before the narrowing cast, which would otherwise wrap: -1 would
        // become 4294967295.
        if (!ok || n < 0 || n > 0xFFFFFFFFLL)
            return std::nullopt;
        return uint(n);
    }
    default:
        return std::nullopt;
    }
}

void PortalAppearanceSource::read(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, method);
    call << kNamespace << kKey;
    // The call waits at most 3000 ms without blocking. A timeout arrives as an error reply, which
    // leaves m_scheme as it was.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 have only Read.
            if (method == QLatin1String("ReadOne") && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                read(QStringLiteral("Read"));
            return;
        }
        if (!reply.arguments().isEmpty())
            setScheme(schemeFromVariant(reply.arguments().constFirst()));
    });
}

void PortalAppearanceSource::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    setScheme(schemeFromVariant(value.variant()));
}

void PortalAppearanceSource::setScheme(std::optional<uint> scheme)
{
    // An empty value is stored too, so an unreadable setting drops the earlier preference and
    // returns the choice to the palette.
    m_scheme = scheme;
    update();
}

bool PortalAppearanceSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return AppearanceSource::eventFilter(watched, event);
}

void PortalAppearanceSource::update()
{
    bool dark;
    // An empty optional equals neither number, so it reaches the palette branch along with 0 and
    // values above 2.
    if (m_scheme == 1u)
        dark = true;
    else if (m_scheme == 2u)
        dark = false;
    else
        dark = qGuiApp ? paletteIsDark(QGuiApplication::palette()) : false;
    if (dark == m_dark)
        return;
    // Stored before the signal, so a slot that calls prefersDark() sees the new value.
    m_dark = dark;
    Q_EMIT prefersDarkChanged(dark);
}

} // namespace zelm

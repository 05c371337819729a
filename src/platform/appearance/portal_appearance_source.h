#pragma once

#include "platform/appearance/appearance_source.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

#include <optional>

namespace zelm {

// The desktop portal's org.freedesktop.appearance color-scheme (1 prefers dark, 2 prefers
// light), followed through its SettingChanged signal. With no portal, or no preference, the
// application palette's lightness decides and palette changes are followed.
class PortalAppearanceSource final : public AppearanceSource {
    Q_OBJECT
public:
    static inline const QString kDefaultService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kKey = QStringLiteral("color-scheme");

    // The first answer arrives asynchronously; until then the palette decides.
    explicit PortalAppearanceSource(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QString service = kDefaultService, QObject* parent = nullptr);

    bool prefersDark() const override { return m_dark; }
    // The portal's last color-scheme value, if it gave one.
    std::optional<uint> colorScheme() const { return m_scheme; }

    // Reads a color-scheme from a portal reply, unwrapping nested variants; nullopt when the
    // reply holds no number.
    static std::optional<uint> schemeFromVariant(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void setScheme(std::optional<uint> scheme);
    void update();

    QDBusConnection m_bus;
    QString m_service;
    std::optional<uint> m_scheme;
    bool m_dark = false;
};

} // namespace zelm

#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QString>

namespace zelm::test {

// The signing key the sign-in tests use in place of the service token.
inline const QString kSignInTestKey = QStringLiteral("5f2b9c1d7e3a4b6c8d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e");

inline QString signCallback(const QString& d, const QString& key = kSignInTestKey)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(d.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

inline QString encodePayload(const QJsonObject& payload, bool padded = false)
{
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding |
                                             (padded ? QByteArray::KeepTrailingEquals : QByteArray::OmitTrailingEquals)));
}

// "d=...&sig=..." for a payload, signed as sent.
inline QString signedQuery(const QString& d)
{
    return QStringLiteral("d=") + d + QStringLiteral("&sig=") + signCallback(d);
}

} // namespace zelm::test

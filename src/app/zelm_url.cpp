/*
 * Finds the host by narrowing one view of the text, which is copied only for the result.
 */
#include "app/zelm_url.h"

namespace zelm {

std::optional<QString> zelmUrlHost(const QString& text)
{
    static const QString prefix = QStringLiteral("zelm://");
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(prefix.size());
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView authority = rest.left(end);
    // User info goes before the port because it may hold a ':' itself: "a:b@settings:80" becomes
    // "settings:80", then "settings".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
        authority = authority.left(colon);
    if (authority.isEmpty())
        return std::nullopt;
    return authority.toString();
}

} // namespace zelm

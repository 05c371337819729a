/*
 * Hands out the build-time service addresses and token as Qt values; each call parses its address
 * again, keeping nothing.
 */
#include "settings/service_config.h"

#include "zelm_config.h"

namespace zelm {

QUrl ServiceConfig::baseUrl()
{
    return QUrl(QStringLiteral(ZELM_SERVICE_URL));
}

QString ServiceConfig::accessToken()
{
    return QStringLiteral(ZELM_SERVICE_TOKEN);
}

QUrl ServiceConfig::webUrl()
{
    return QUrl(QStringLiteral(ZELM_WEB_URL));
}

QUrl ServiceConfig::updateFeedUrl()
{
    return QUrl(QStringLiteral(ZELM_UPDATE_FEED_URL));
}

} // namespace zelm

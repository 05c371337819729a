#pragma once

#include <QString>
#include <QUrl>

namespace zelm {

// The compiled-in addresses and token of the remote service (CMake cache variables
// ZELM_SERVICE_URL, ZELM_SERVICE_TOKEN, ZELM_WEB_URL, ZELM_UPDATE_FEED_URL).
struct ServiceConfig {
    // HTTPS base address of the transcription, polishing and translation endpoints.
    static QUrl baseUrl();
    // 64 lower-case hex characters; sent as "x-zelm-token" and the key of the sign-in signature.
    static QString accessToken();
    // HTTPS base address of the web sign-in pages.
    static QUrl webUrl();
    static QUrl updateFeedUrl();
};

} // namespace zelm

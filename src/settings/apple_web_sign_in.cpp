/*
 * Signs the user in through a browser session and turns the outcome into a WebSignInReply. signIn
 * draws a random state, puts it in the start address, opens the session and suspends until it
 * completes; the callback then goes to verifyCallback with that same state. Verification
 * authenticates the payload text before decoding it, and only then looks at reported errors,
 * required fields, state and age. The state lives in the coroutine, so each attempt is checked
 * against its own, while the object remembers just the latest session.
 */
#include "settings/apple_web_sign_in.h"

#include "platform/clock/clock.h"
#include "platform/logging/logging.h"
#include "platform/web_auth/browser_web_auth_session.h"
#include "settings/service_config.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cmath>
#include <cstring>

namespace zelm {

namespace {

// A multiple of three, so base64 comes out without padding: 24 / 3 * 4 = 32 characters.
constexpr qsizetype kStateBytes = 24;
// Applies in both directions: a timestamp this far in the future is refused as well.
constexpr double kMaxAgeSeconds = 300.0;

// Timing must not tell an attacker how many leading characters of a forged signature were right.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // Leaving early here gives away only the length, which for a hex SHA-256 value is always 64.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all positions, so the loop runs to the end wherever the first
    // difference lies.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// '=' is left out on purpose of the check: decodeBase64Url counts the padding at the end
// separately, so one in the middle fails.
bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// base64url with or without padding; anything outside the alphabet fails.
std::optional<QByteArray> decodeBase64Url(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Maps to the standard alphabet; text already using '+' and '/' is accepted too.
    bytes.replace('-', '+').replace('_', '/');
    // Fills up to a multiple of four: "YWI" becomes "YWI=". Five characters would need three
    // signs, a length base64 cannot produce, and the limit of two below rejects it.
    while (bytes.size() % 4 != 0)
        bytes.append('=');
    qsizetype padding = 0;
    while (padding < bytes.size() && bytes[bytes.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2)
        return std::nullopt;
    for (qsizetype i = 0; i < bytes.size() - padding; ++i) {
        if (!isBase64Character(bytes[i]))
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// Spaces of any kind and tabs come off both ends; line breaks stay. Blank gives nothing.
std::optional<QString> trimmedText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // The space category includes the no-break space, while a line feed is a control character and
    // stops the trimming. A tab, "ab", a space and a line feed thus become "ab", the space and the
    // line feed.
    const auto trimmable = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmable(text[begin]))
        ++begin;
    while (end > begin && trimmable(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

QString ageText(double difference)
{
    // NaN and infinity are handled first, since converting them to an integer is undefined. Other
    // values lose their fraction towards zero: 312.9 gives 312, -301.5 gives -301.
    if (std::isnan(difference))
        return QStringLiteral("nan");
    if (std::isinf(difference))
        return difference > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(static_cast<qint64>(std::trunc(difference)));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses address literals and does no name lookup, so a host name other than
    // localhost yields a null address and is refused, even if it would resolve to this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString signInErrorMessage(SignInError error)
{
    switch (error) {
    case SignInError::badURL:
        return QStringLiteral("Sign-in address is misconfigured.");
    case SignInError::cancelled:
        return QStringLiteral("Sign-in was cancelled.");
    case SignInError::invalidResponse:
        return QStringLiteral("Apple returned an unexpected response.");
    case SignInError::signatureMismatch:
        return QStringLiteral("Sign-in response failed verification.");
    case SignInError::stale:
        return QStringLiteral("Sign-in response expired. Please try again.");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new error lacks a message.
    return {};
}

// Each factory fills exactly one of the three optionals, and the accessors rely on that to tell
// the outcomes apart.
WebSignInReply WebSignInReply::success(WebSignInResult result)
{
    WebSignInReply reply;
    reply.m_result = std::move(result);
    return reply;
}

WebSignInReply WebSignInReply::failure(SignInError error)
{
    WebSignInReply reply;
    reply.m_error = error;
    return reply;
}

WebSignInReply WebSignInReply::failure(WebAuthError error)
{
    WebSignInReply reply;
    reply.m_otherError = std::move(error);
    return reply;
}

QString WebSignInReply::errorMessage() const
{
    if (m_error)
        return signInErrorMessage(*m_error);
    if (m_otherError)
        return m_otherError->description;
    return {};
}

AppleWebSignIn& AppleWebSignIn::shared()
{
    static AppleWebSignIn* instance = [] {
        BrowserWebAuthSession::Options options;
        // The same two names verifyCallback looks up; keep them in step.
        options.callbackItems = {QStringLiteral("d"), QStringLiteral("sig")};
        return new AppleWebSignIn(ServiceConfig::webUrl(), ServiceConfig::accessToken(), Clock::system(),
                                  BrowserWebAuthSession::factory(options));
    }();
    return *instance;
}

// The key is kept as UTF-8 bytes, ready for the HMAC. The clock is held by reference and must
// outlive this object.
AppleWebSignIn::AppleWebSignIn(QUrl siteUrl, QString signingKey, Clock& clock, WebAuthSessionFactory sessions,
                               RandomSource random, QObject* parent)
    : QObject(parent)
    , m_siteUrl(std::move(siteUrl))
    , m_key(signingKey.toUtf8())
    , m_clock(clock)
    , m_sessions(std::move(sessions))
    , m_random(std::move(random))
{
}

AppleWebSignIn::RandomSource AppleWebSignIn::systemRandom()
{
    return [](qsizetype size) -> std::optional<QByteArray> {
        if (size <= 0)
            return std::nullopt;
        // The generator fills whole 32-bit words, so the size is rounded up: 24 bytes take 6
        // words, and 5 bytes would take 2, of which the first 5 bytes are copied.
        std::vector<quint32> words(size_t((size + 3) / 4), 0);
        QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
        QByteArray bytes(size, '\0');
        std::memcpy(bytes.data(), words.data(), size_t(size));
        // A generator that wrote nothing leaves the zeroed buffer: a guessable state.
        if (bytes.count('\0') == bytes.size())
            return std::nullopt;
        return bytes;
    };
}

std::optional<QString> AppleWebSignIn::makeState(const RandomSource& random)
{
    // The source can be supplied from outside, so its result is checked again for length and for
    // all zeros. An empty function counts as a failure, since calling it would throw.
    const std::optional<QByteArray> bytes = random ? random(kStateBytes) : std::nullopt;
    if (!bytes || bytes->size() != kStateBytes || bytes->count('\0') == bytes->size())
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QUrl> AppleWebSignIn::startUrl(const QString& state) const
{
    if (!m_siteUrl.isValid() || m_siteUrl.host().isEmpty())
        return std::nullopt;
    const QString scheme = m_siteUrl.scheme().toLower();
    // Plain HTTP only for a site on this machine (development and tests).
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(m_siteUrl.host())))
        return std::nullopt;
    QUrl url = m_siteUrl;
    QString path = url.path();
    // Avoids a double slash: the path "/app/" becomes "/app/auth/apple/start", and "/" becomes
    // "/auth/apple/start". The query set below replaces one already present in the site address.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/auth/apple/start"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QCoro::Task<WebSignInReply> AppleWebSignIn::signIn()
{
    const std::optional<QString> state = makeState(m_random);
    if (!state) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("secure random generator failed");
        co_return WebSignInReply::failure(WebAuthError{QStringLiteral("app.Zelm.signin"), 1,
                                                       QStringLiteral("Sign-in could not be started securely.")});
    }
    const std::optional<QUrl> url = startUrl(*state);
    if (!url)
        co_return WebSignInReply::failure(SignInError::badURL);

    // This local pointer keeps the session alive across the suspension, even if another sign-in
    // replaces m_session or this object is destroyed.
    std::shared_ptr<WebAuthSession> session = m_sessions ? m_sessions() : nullptr;
    if (!session)
        co_return WebSignInReply::failure(WebAuthError::startFailed());
    m_session = session;
    // Taken before suspending, as the object may be gone on resumption. After the await, no member
    // may be used until this has been checked.
    QPointer<AppleWebSignIn> self(this);
    // Waiting begins only after start() returns, so the session has to emit completed later and
    // not from inside this call.
    session->start(*url, QString::fromLatin1(kCallbackScheme));
    const WebAuthCompletion completion = co_await qCoro(session.get(), &WebAuthSession::completed);
    if (!self)
        co_return WebSignInReply::failure(SignInError::cancelled);

    if (completion.error) {
        const WebAuthError& error = *completion.error;
        qCWarning(lcSignIn).noquote() << QStringLiteral("session failed: domain=%1 code=%2 desc=%3")
                                             .arg(error.domain)
                                             .arg(error.code)
                                             .arg(error.description);
        // Closing the browser becomes our own cancelled error, so isCancelled() covers it together
        // with a cancellation reported by the server. Other session errors keep their domain, code
        // and description.
        if (error.isCancellation())
            co_return WebSignInReply::failure(SignInError::cancelled);
        co_return WebSignInReply::failure(error);
    }
    if (!completion.url) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("session returned neither URL nor error");
        co_return WebSignInReply::failure(SignInError::invalidResponse);
    }
    // Only parameter names are logged, which keeps the signed payload and the signature out of the
    // log.
    QStringList names;
    if (completion.url->isValid()) {
        const auto items = QUrlQuery(*completion.url).queryItems(QUrl::FullyDecoded);
        for (const auto& item : items)
            names.append(item.first);
    }
    qCInfo(lcSignIn).noquote() << QStringLiteral("callback received, query params: %1")
                                      .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(',')));
    co_return verifyCallback(*completion.url, *state);
}

// The order of checks matters: nothing inside the payload is decoded or believed until its
// signature matches. The method changes no state and reads the time from the injected clock, so it
// can be run on a prepared callback.
WebSignInReply AppleWebSignIn::verifyCallback(const QUrl& callback, const QString& state) const
{
    if (!callback.isValid() || !callback.hasQuery())
        return WebSignInReply::failure(SignInError::invalidResponse);
    // Percent escapes are undone here, so %3D becomes '=' before the signature is computed over
    // the text.
    const auto items = QUrlQuery(callback).queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return WebSignInReply::failure(SignInError::invalidResponse);
    // The first item with the name decides. If it has no value, the search ends there and a later
    // duplicate is not considered.
    const auto firstValue = [&items](QLatin1String name) -> std::optional<QString> {
        for (const auto& item : items) {
            if (item.first == name)
                // "sig=" holds the empty text and counts; "sig" alone holds no value at all.
                return item.second.isNull() ? std::nullopt : std::optional<QString>(item.second);
        }
        return std::nullopt;
    };
    const std::optional<QString> payloadText = firstValue(QLatin1String("d"));
    if (!payloadText)
        return WebSignInReply::failure(SignInError::invalidResponse);
    const std::optional<QString> signature = firstValue(QLatin1String("sig"));
    if (!signature)
        return WebSignInReply::failure(SignInError::invalidResponse);

    // The signature covers the text of "d" exactly as received, padding or not.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(payloadText->toUtf8(), m_key, QCryptographicHash::Sha256).toHex();
    // toHex writes lowercase digits, so the same signature in uppercase counts as a mismatch.
    if (!constantTimeEquals(expected, signature->toUtf8())) {
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("HMAC mismatch — ZELM_APP_TOKEN po stronie serwera nie zgadza się z Secrets.appToken");
        return WebSignInReply::failure(SignInError::signatureMismatch);
    }

    const std::optional<QByteArray> json = decodeBase64Url(*payloadText);
    if (!json)
        return WebSignInReply::failure(SignInError::invalidResponse);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return WebSignInReply::failure(SignInError::invalidResponse);
    const QJsonObject payload = document.object();

    // Comes before the field checks, so an error answer lacking "sub" or "ts" is reported as the
    // server's error and not as missing fields. An "error" that is not text is ignored.
    if (const QJsonValue error = payload.value(QLatin1String("error")); error.isString()) {
        const QJsonValue reason = payload.value(QLatin1String("reason"));
        qCWarning(lcSignIn).noquote() << QStringLiteral("server reported: %1 %2")
                                             .arg(error.toString(), reason.isString() ? reason.toString() : QString());
        if (error.toString() == QLatin1String("user_cancelled_authorize"))
            return WebSignInReply::failure(SignInError::cancelled);
        return WebSignInReply::failure(SignInError::invalidResponse);
    }

    const QJsonValue sub = payload.value(QLatin1String("sub"));
    const QJsonValue payloadState = payload.value(QLatin1String("state"));
    const QJsonValue ts = payload.value(QLatin1String("ts"));
    // "ts" must be a JSON number; digits in quotes are refused. An empty "state" gets past this
    // test and is left to the comparison below.
    if (!sub.isString() || sub.toString().isEmpty() || !payloadState.isString() || !ts.isDouble()) {
        QStringList keys = payload.keys();
        std::sort(keys.begin(), keys.end());
        qCWarning(lcSignIn).noquote() << QStringLiteral("payload missing fields, keys: %1").arg(keys.join(QLatin1Char(',')));
        return WebSignInReply::failure(SignInError::invalidResponse);
    }

    // A valid signature shows only who made the answer; the state ties it to this attempt. Without
    // this check a signed answer from another sign-in would pass while still fresh.
    if (payloadState.toString() != state) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("state mismatch — odpowiedź nie należy do tej próby logowania");
        return WebSignInReply::failure(SignInError::signatureMismatch);
    }

    // "ts" counts seconds, so the milliseconds are divided as a double to keep the fraction.
    const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
    const double difference = now - ts.toDouble();
    // With ts = 1000, a clock at 1300 gives 300 and passes, 1300.5 is stale, and 699 gives -301
    // and is stale too. Writing the test as a negated "within range" also refuses NaN, for which
    // every ordered comparison is false.
    if (!(std::fabs(difference) <= kMaxAgeSeconds)) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("response too old: %1s").arg(ageText(difference));
        return WebSignInReply::failure(SignInError::stale);
    }

    qCInfo(lcSignIn).noquote() << QStringLiteral("sign-in verified successfully");
    // The values go by position: user ID, full name, email. A missing, blank or non-text name or
    // email becomes nothing and does not fail the sign-in, while the user ID is passed on
    // untrimmed.
    return WebSignInReply::success(
        {sub.toString(), trimmedText(payload.value(QLatin1String("name"))), trimmedText(payload.value(QLatin1String("email")))});
}

} // namespace zelm

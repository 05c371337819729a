#pragma once

#include "platform/web_auth/web_auth_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelm {

class Clock;

struct WebSignInResult {
    QString userID;
    std::optional<QString> fullName;
    std::optional<QString> email;

    bool operator==(const WebSignInResult&) const = default;
};

enum class SignInError { badURL, cancelled, invalidResponse, signatureMismatch, stale };

// The message the user sees for the error.
QString signInErrorMessage(SignInError error);

// The end of a sign-in: its result, one of our errors, or the browser session's own error
// passed on unchanged.
class WebSignInReply {
public:
    static WebSignInReply success(WebSignInResult result);
    static WebSignInReply failure(SignInError error);
    static WebSignInReply failure(WebAuthError error);

    bool succeeded() const { return m_result.has_value(); }
    const std::optional<WebSignInResult>& result() const { return m_result; }
    std::optional<SignInError> error() const { return m_error; }
    const std::optional<WebAuthError>& otherError() const { return m_otherError; }
    bool isCancelled() const { return m_error == SignInError::cancelled; }
    // What the user is shown for a failure; empty on success.
    QString errorMessage() const;

private:
    std::optional<WebSignInResult> m_result;
    std::optional<SignInError> m_error;
    std::optional<WebAuthError> m_otherError;
};

// The browser sign-in: opens the sign-in site with a fresh random state, waits for the signed
// answer through the "zelm" URL scheme and verifies it (signature, state, age).
class AppleWebSignIn : public QObject {
    Q_OBJECT
public:
    // Fills `size` bytes from a secure generator; nothing when it fails.
    using RandomSource = std::function<std::optional<QByteArray>(qsizetype size)>;

    static AppleWebSignIn& shared();

    // `siteUrl`: base address of the sign-in site; `signingKey`: the text of the service token.
    AppleWebSignIn(QUrl siteUrl, QString signingKey, Clock& clock, WebAuthSessionFactory sessions,
                   RandomSource random = systemRandom(), QObject* parent = nullptr);

    QCoro::Task<WebSignInReply> signIn();

    // The session of the latest sign-in (kept until the next one replaces it).
    std::shared_ptr<WebAuthSession> session() const { return m_session; }

    static RandomSource systemRandom();
    // 24 random bytes as unpadded base64url: 32 characters. Nothing when the source fails.
    static std::optional<QString> makeState(const RandomSource& random);
    // The start page for `state`, or nothing when the site address is unusable.
    std::optional<QUrl> startUrl(const QString& state) const;
    // Checks a callback URL against the state of its sign-in.
    WebSignInReply verifyCallback(const QUrl& callback, const QString& state) const;

    static constexpr const char* kCallbackScheme = "zelm";

private:
    QUrl m_siteUrl;
    QByteArray m_key;
    Clock& m_clock;
    WebAuthSessionFactory m_sessions;
    RandomSource m_random;
    std::shared_ptr<WebAuthSession> m_session;
};

} // namespace zelm

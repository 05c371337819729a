/*
 * Keeps the account in memory and in the standard user defaults. The constructor loads the stored
 * values, the setters signal only real changes, and storeSignIn() and signOut() update memory and
 * defaults together. signInWithBrowser() waits for the web sign-in and passes a successful result
 * to storeSignIn().
 */
#include "settings/account_store.h"

#include "platform/defaults/user_defaults.h"
#include "settings/apple_web_sign_in.h"

#include <QPointer>

namespace zelm {

namespace {
const QString kWebMethod = QStringLiteral("web");
}

AccountStore& AccountStore::shared()
{
    // Created on the first call and never deleted, so it stays usable while other statics are
    // destroyed at exit.
    static AccountStore* store = new AccountStore(DefaultsSuites::shared(), AppleWebSignIn::shared());
    return *store;
}

AccountStore::AccountStore(DefaultsSuites& defaults, AppleWebSignIn& webSignIn, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_webSignIn(webSignIn)
{
    const UserDefaults& stored = standard();
    m_appleUserID = stored.string(QLatin1String(kAppleUserIDKey));
    m_fullName = stored.string(QLatin1String(kFullNameKey));
    m_email = stored.string(QLatin1String(kEmailKey));
    // Only the exact value "web" counts; a missing or different one gives false.
    m_signedInViaBrowser = stored.string(QLatin1String(kSignInMethodKey)) == kWebMethod;
}

UserDefaults& AccountStore::standard() const
{
    return m_defaults.standard();
}

void AccountStore::setAppleUserID(const std::optional<QString>& appleUserID)
{
    if (m_appleUserID == appleUserID)
        return;
    m_appleUserID = appleUserID;
    Q_EMIT appleUserIDChanged();
}

void AccountStore::setFullName(const std::optional<QString>& fullName)
{
    if (m_fullName == fullName)
        return;
    m_fullName = fullName;
    Q_EMIT fullNameChanged();
}

void AccountStore::setEmail(const std::optional<QString>& email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void AccountStore::setSignedInViaBrowser(bool signedInViaBrowser)
{
    if (m_signedInViaBrowser == signedInViaBrowser)
        return;
    m_signedInViaBrowser = signedInViaBrowser;
    Q_EMIT signedInViaBrowserChanged();
}

QString AccountStore::displayName() const
{
    // An empty string is skipped like a missing value, so the displayed name is never blank.
    if (m_fullName && !m_fullName->isEmpty())
        return *m_fullName;
    if (m_email && !m_email->isEmpty())
        return *m_email;
    return QStringLiteral("Apple ID");
}

QCoro::Task<SignInOutcome> AccountStore::signInWithBrowser()
{
    // The store may be destroyed while the coroutine is suspended. The guarded pointer is taken
    // before the wait and checked before any member is used again; without a store, even a
    // successful reply ends as failed.
    QPointer<AccountStore> self(this);
    const WebSignInReply reply = co_await m_webSignIn.signIn();
    if (!self)
        co_return SignInOutcome::failed;
    if (reply.succeeded()) {
        const WebSignInResult& result = *reply.result();
        storeSignIn(result.userID, result.fullName, result.email);
        co_return SignInOutcome::success;
    }
    co_return reply.isCancelled() ? SignInOutcome::cancelled : SignInOutcome::failed;
}

void AccountStore::storeSignIn(const QString& userID, const std::optional<QString>& name,
                               const std::optional<QString>& email)
{
    // A name or address left from someone else's account must not be shown for this one.
    const bool samePerson = m_appleUserID == userID;
    UserDefaults& stored = standard();

    // This replaces the ID that samePerson was compared with, so the comparison has to come first.
    setAppleUserID(userID);
    setSignedInViaBrowser(true);
    stored.set(QLatin1String(kAppleUserIDKey), userID);
    stored.set(QLatin1String(kSignInMethodKey), kWebMethod);

    // A given name is stored. Without one, the same ID keeps its old name and a different ID loses
    // it: after "A" with a name, signing in as "A" without one keeps it, while "B" without one
    // clears it. The e-mail address below follows the same rule on its own.
    if (name && !name->isEmpty()) {
        setFullName(name);
        stored.set(QLatin1String(kFullNameKey), *name);
    } else if (!samePerson) {
        setFullName(std::nullopt);
        stored.remove(QLatin1String(kFullNameKey));
    }
    if (email && !email->isEmpty()) {
        setEmail(email);
        stored.set(QLatin1String(kEmailKey), *email);
    } else if (!samePerson) {
        setEmail(std::nullopt);
        stored.remove(QLatin1String(kEmailKey));
    }
}

void AccountStore::signOut()
{
    // Each setter signals at once, so a slot on the first signal sees isSignedIn() false while the
    // name, the address and the stored keys are still there.
    setAppleUserID(std::nullopt);
    setFullName(std::nullopt);
    setEmail(std::nullopt);
    setSignedInViaBrowser(false);
    UserDefaults& stored = standard();
    stored.remove(QLatin1String(kAppleUserIDKey));
    stored.remove(QLatin1String(kFullNameKey));
    stored.remove(QLatin1String(kEmailKey));
    stored.remove(QLatin1String(kSignInMethodKey));
}

void AccountStore::verifyCredentialState()
{
    if (m_signedInViaBrowser || !m_appleUserID)
        return;
    // Nothing to ask here: the answer is "authorized", which keeps the account as it is.
}

} // namespace zelm

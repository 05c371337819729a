#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelm {

class AppleWebSignIn;
class DefaultsSuites;
class UserDefaults;

enum class SignInOutcome { success, cancelled, failed };

// The account the user signed in with, kept in the standard user defaults. Only a stored sign-in
// and a sign-out write the keys; the setters change memory alone.
class AccountStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAppleUserIDKey = "account.appleUserID";
    static constexpr const char* kFullNameKey = "account.fullName";
    static constexpr const char* kEmailKey = "account.email";
    static constexpr const char* kSignInMethodKey = "account.signInMethod";

    static AccountStore& shared();
    AccountStore(DefaultsSuites& defaults, AppleWebSignIn& webSignIn, QObject* parent = nullptr);

    std::optional<QString> appleUserID() const { return m_appleUserID; }
    std::optional<QString> fullName() const { return m_fullName; }
    std::optional<QString> email() const { return m_email; }
    bool signedInViaBrowser() const { return m_signedInViaBrowser; }
    bool isSignedIn() const { return m_appleUserID.has_value(); }

    void setAppleUserID(const std::optional<QString>& appleUserID);
    void setFullName(const std::optional<QString>& fullName);
    void setEmail(const std::optional<QString>& email);
    void setSignedInViaBrowser(bool signedInViaBrowser);

    // The name, else the e-mail address, else "Apple ID".
    QString displayName() const;

    // Runs the browser sign-in and stores what it returns; other failures change nothing.
    QCoro::Task<SignInOutcome> signInWithBrowser();
    void storeSignIn(const QString& userID, const std::optional<QString>& name, const std::optional<QString>& email);
    void signOut();
    // The launch check of a stored Apple ID. This platform has no credential-state service, so
    // every stored account counts as authorized and stays signed in.
    void verifyCredentialState();

Q_SIGNALS:
    void appleUserIDChanged();
    void fullNameChanged();
    void emailChanged();
    void signedInViaBrowserChanged();

private:
    UserDefaults& standard() const;

    DefaultsSuites& m_defaults;
    AppleWebSignIn& m_webSignIn;
    std::optional<QString> m_appleUserID;
    std::optional<QString> m_fullName;
    std::optional<QString> m_email;
    bool m_signedInViaBrowser = false;
};

} // namespace zelm

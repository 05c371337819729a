/*
 * Tests how the account is loaded, changed, signed in and signed out, using in-memory defaults, a
 * fake clock and a fake browser session. In a browser sign-in the fake session answers the start
 * URL with a callback URL, AppleWebSignIn turns that into a result, and AccountStore updates its
 * properties and the stored keys. Loading and the plain setters must write nothing, which the
 * write count of the defaults reveals. Several tests build another AccountStore over the same
 * suites to see what a later launch would read.
 */
#include "common/run_task.h"
#include "settings/sign_in_test_support.h"

#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/web_auth/fake_web_auth_session.h"
#include "settings/account_store.h"
#include "settings/apple_web_sign_in.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrlQuery>

using namespace zelm;
using namespace zelm::test;

namespace {

// These keys are the stored format. If AccountStore alone changed one, accounts saved under the
// old key would read as absent, and the tests that seed or read it here would fail.
const QString kId = QStringLiteral("account.appleUserID");
const QString kName = QStringLiteral("account.fullName");
const QString kEmail = QStringLiteral("account.email");
const QString kMethod = QStringLiteral("account.signInMethod");

class AccountStoreTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so suites has to precede the reference taken
    // from it, and clock and sessions have to precede webSignIn, which is built from them.
    MemoryDefaultsSuites suites;
    MemoryDefaults& stored = suites.standardMemory();
    FakeClock clock;
    FakeWebAuthSessions sessions;
    AppleWebSignIn webSignIn{QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory()};

    // The site answers with this payload (state and time filled in).
    void siteAnswers(QJsonObject payload)
    {
        // The state is known only once a sign-in has produced its start URL, so the payload is
        // completed inside the responder. Signing comes last because the signature is made over
        // the encoded payload, state and time included. The lambda is mutable because it fills in
        // its own copy, and insert replaces the values of an earlier call.
        sessions.responder = [this, payload](const QUrl& start) mutable -> WebAuthCompletion {
            payload.insert("state", QUrlQuery(start).queryItemValue("state"));
            payload.insert("ts", double(clock.now().toSecsSinceEpoch()));
            return {QUrl("zelm://auth?" + signedQuery(encodePayload(payload))), std::nullopt};
        };
    }
    void storeAccount(const QString& id, const QString& name, const QString& email, const QString& method)
    {
        stored.set(kId, id);
        stored.set(kName, name);
        stored.set(kEmail, email);
        stored.set(kMethod, method);
        // Forgets the seeding writes, so a later count of 0 means that the code under test wrote
        // nothing.
        stored.clearWriteLog();
    }
};

TEST_F(AccountStoreTest, LoadsTheStoredAccountWithoutWriting)
{
    storeAccount("u1", "Ada", "ada@example.org", "web");
    AccountStore store(suites, webSignIn);
    EXPECT_EQ(store.appleUserID(), "u1");
    EXPECT_EQ(store.fullName(), "Ada");
    EXPECT_EQ(store.email(), "ada@example.org");
    EXPECT_TRUE(store.signedInViaBrowser());
    EXPECT_TRUE(store.isSignedIn());
    EXPECT_EQ(stored.writeCount(), 0);

    // Only the exact string "web" counts as a browser sign-in: other text, different case, a
    // number and a missing key all read as false. The invalid QVariant stands for the missing key.
    for (const QVariant& method : {QVariant("native"), QVariant("WEB"), QVariant(qint64(1)), QVariant()}) {
        if (method.isValid())
            stored.set(kMethod, method);
        else
            stored.remove(kMethod);
        EXPECT_FALSE(AccountStore(suites, webSignIn).signedInViaBrowser()) << method.toString().toStdString();
    }
    // A value of another kind reads as absent.
    stored.set(kName, qint64(5));
    EXPECT_FALSE(AccountStore(suites, webSignIn).fullName().has_value());
}

TEST_F(AccountStoreTest, DisplayNamePrefersNameThenEmail)
{
    struct Case {
        std::optional<QString> name, email;
        QString shown;
    };
    // An empty string falls through just like an absent value: name "" with an email shows the
    // email, and two empty strings show "Apple ID".
    const Case cases[] = {
        {"Ada", "ada@example.org", "Ada"},
        {"", "ada@example.org", "ada@example.org"},
        {std::nullopt, "ada@example.org", "ada@example.org"},
        {"", "", "Apple ID"},
        {std::nullopt, std::nullopt, "Apple ID"},
    };
    AccountStore store(suites, webSignIn);
    // One store serves all the cases, so setting std::nullopt must really clear the value left by
    // the case before.
    for (const Case& c : cases) {
        store.setFullName(c.name);
        store.setEmail(c.email);
        EXPECT_EQ(store.displayName(), c.shown);
    }
    EXPECT_EQ(stored.writeCount(), 0) << "setters write nothing";
}

TEST_F(AccountStoreTest, SettersNotifyOnlyOnRealChanges)
{
    AccountStore store(suites, webSignIn);
    QSignalSpy idSpy(&store, &AccountStore::appleUserIDChanged);
    QSignalSpy browserSpy(&store, &AccountStore::signedInViaBrowserChanged);
    // The store starts empty, so the first "u1" is a change and the second is not. The browser
    // flag starts as false, so setting false is silent and only the first true notifies.
    store.setAppleUserID("u1");
    store.setAppleUserID("u1");
    store.setSignedInViaBrowser(false);
    store.setSignedInViaBrowser(true);
    store.setSignedInViaBrowser(true);
    EXPECT_EQ(idSpy.count(), 1);
    EXPECT_EQ(browserSpy.count(), 1);
}

TEST_F(AccountStoreTest, BrowserSignInStoresTheFourKeys)
{
    // The spaces around the name must be gone from both the property and the stored value.
    siteAnswers({{"sub", "u1"}, {"name", " Ada Lovelace "}, {"email", "ada@example.org"}});
    AccountStore store(suites, webSignIn);
    EXPECT_EQ(runTask(store.signInWithBrowser()), SignInOutcome::success);
    EXPECT_EQ(store.appleUserID(), "u1");
    EXPECT_EQ(store.displayName(), "Ada Lovelace");
    EXPECT_EQ(stored.object(kId), QVariant("u1"));
    EXPECT_EQ(stored.object(kName), QVariant("Ada Lovelace"));
    EXPECT_EQ(stored.object(kEmail), QVariant("ada@example.org"));
    EXPECT_EQ(stored.object(kMethod), QVariant("web"));
    EXPECT_EQ(suites.groupMemory().writeCount(), 0) << "the account stays out of the group suite";
}

TEST_F(AccountStoreTest, CancelledAndFailedSignInsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        SignInOutcome outcome;
    };
    // Closing the browser and the site's own cancel code both count as cancelled. Another site
    // error, a session that cannot start and a callback with an invalid signature count as failed.
    const Case cases[] = {
        {"closed", [this] { sessions.responder = [](const QUrl&) { return WebAuthCompletion{std::nullopt, WebAuthError::cancelled()}; }; },
         SignInOutcome::cancelled},
        {"site cancel", [this] { siteAnswers({{"error", "user_cancelled_authorize"}}); }, SignInOutcome::cancelled},
        {"site error", [this] { siteAnswers({{"error", "server_error"}}); }, SignInOutcome::failed},
        {"browser error",
         [this] { sessions.responder = [](const QUrl&) { return WebAuthCompletion{std::nullopt, WebAuthError::startFailed()}; }; },
         SignInOutcome::failed},
        {"forged",
         [this] {
             sessions.responder = [](const QUrl&) {
                 return WebAuthCompletion{QUrl("zelm://auth?d=eyJ9&sig=" + QString(64, '0')), std::nullopt};
             };
         },
         SignInOutcome::failed},
    };
    // The signed-out pass has to run first, because the accounts seeded by the other pass stay in
    // the defaults.
    for (bool signedIn : {false, true}) {
        for (const Case& c : cases) {
            if (signedIn)
                storeAccount("u0", "Old", "old@example.org", "web");
            AccountStore store(suites, webSignIn);
            // The snapshot shows whether the content changed, and the write count also catches a
            // write that stores the same value again.
            const auto before = stored.dictionaryRepresentation();
            c.arrange();
            EXPECT_EQ(runTask(store.signInWithBrowser()), c.outcome) << c.what;
            EXPECT_EQ(stored.writeCount(), 0) << c.what;
            EXPECT_EQ(stored.dictionaryRepresentation(), before) << c.what;
            EXPECT_EQ(store.isSignedIn(), signedIn) << c.what;
        }
    }
}

TEST_F(AccountStoreTest, ASignInWithoutNameOrEmailKeepsThemOnlyForTheSamePerson)
{
    AccountStore store(suites, webSignIn);
    store.storeSignIn("u1", "Ada", "ada@example.org");

    // std::nullopt and an empty string both mean that no value was supplied. The id is still "u1",
    // so the known name and email stay.
    store.storeSignIn("u1", std::nullopt, QString());
    EXPECT_EQ(store.fullName(), "Ada");
    EXPECT_EQ(store.email(), "ada@example.org");
    EXPECT_EQ(stored.object(kName), QVariant("Ada"));
    EXPECT_EQ(stored.object(kEmail), QVariant("ada@example.org"));

    // Someone else signing in on this machine must not be shown as Ada.
    QSignalSpy nameSpy(&store, &AccountStore::fullNameChanged);
    // A new id drops whatever the new sign-in lacks, from the property and from the defaults. The
    // spy was created just before, so its single signal is the name being cleared.
    store.storeSignIn("u2", std::nullopt, "bob@example.org");
    EXPECT_EQ(store.appleUserID(), "u2");
    EXPECT_FALSE(store.fullName().has_value());
    EXPECT_FALSE(stored.contains(kName));
    EXPECT_EQ(store.email(), "bob@example.org");
    EXPECT_EQ(store.displayName(), "bob@example.org");
    EXPECT_EQ(nameSpy.count(), 1);

    store.storeSignIn("u3", std::nullopt, std::nullopt);
    EXPECT_FALSE(store.email().has_value());
    EXPECT_FALSE(stored.contains(kEmail));
    EXPECT_EQ(store.displayName(), "Apple ID");
    // A fresh store reads only the defaults, so this shows that the old name and email are gone
    // there and not just in memory.
    EXPECT_EQ(AccountStore(suites, webSignIn).displayName(), "Apple ID");
}

TEST_F(AccountStoreTest, SignOutForgetsEverythingAndNotifiesOnlyChanges)
{
    storeAccount("u1", "Ada", "ada@example.org", "web");
    AccountStore store(suites, webSignIn);
    QSignalSpy idSpy(&store, &AccountStore::appleUserIDChanged);
    QSignalSpy nameSpy(&store, &AccountStore::fullNameChanged);
    QSignalSpy emailSpy(&store, &AccountStore::emailChanged);
    QSignalSpy browserSpy(&store, &AccountStore::signedInViaBrowserChanged);
    store.signOut();
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_TRUE(stored.dictionaryRepresentation().isEmpty());
    // All four properties held a value, so each one changes once.
    EXPECT_EQ(idSpy.count() + nameSpy.count() + emailSpy.count() + browserSpy.count(), 4);

    // With nothing left to clear, a repeated sign-out is harmless and the total stays at 4.
    store.signOut();
    EXPECT_EQ(idSpy.count() + nameSpy.count() + emailSpy.count() + browserSpy.count(), 4);
    EXPECT_TRUE(stored.dictionaryRepresentation().isEmpty());
}

TEST_F(AccountStoreTest, TheLaunchCheckNeverSignsAnyoneOut)
{
    for (const QString& method : {QStringLiteral("web"), QStringLiteral("native")}) {
        storeAccount("u1", "Ada", "ada@example.org", method);
        AccountStore store(suites, webSignIn);
        store.verifyCredentialState();
        // Gives a result delivered through the event loop the chance to arrive before the account
        // is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(store.appleUserID(), "u1");
        EXPECT_EQ(stored.writeCount(), 0);
    }
}

} // namespace

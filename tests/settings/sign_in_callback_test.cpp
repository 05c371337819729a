/*
 * Runs the web sign-in against a fake browser session and a fake clock, and checks the outcome for
 * good, altered and incomplete callbacks. A responder set on the fake sessions receives the start
 * URL, takes the state from it and answers with a callback URL or an error; signIn then turns that
 * into a result or an error. The parameterized test covers the callback's query item by item. The
 * others cover the start URL, the random source, the site address, session errors, the log and the
 * messages.
 */
#include "common/run_task.h"
#include "settings/sign_in_test_support.h"

#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/web_auth/fake_web_auth_session.h"
#include "settings/apple_web_sign_in.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUrlQuery>

#include <functional>
#include <mutex>

using namespace zelm;
using namespace zelm::test;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'741'348'800, Qt::UTC);
// Reads kNow, so it must stay below it: constants at this level are initialized in the order they
// are written.
const qint64 kNowSecs = kNow.toSecsSinceEpoch();

// The time is a QJsonValue so that a case can send a fraction or a string in its place. The name
// is wrapped in a no-break space and a tab, which have to be gone from the result.
QJsonObject goodPayload(const QString& state, QJsonValue ts = QJsonValue(double(kNowSecs)))
{
    return {{"sub", "001234.abcdef"},
            {"state", state},
            {"ts", ts},
            {"name", QStringLiteral("\u00a0 Ada Lovelace\t")},
            {"email", "ada@example.org"}};
}

// What a payload from goodPayload must yield, with the name trimmed at both ends.
const WebSignInResult kGoodResult{"001234.abcdef", QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org")};

// A payload whose base64 text ends in padding, so padded and unpadded forms differ.
QJsonObject paddablePayload(const QString& state)
{
    QJsonObject payload = goodPayload(state);
    QString filler;
    // Base64 pads when the byte count is not a multiple of 3. If it is one, the added ,"note":"x"
    // brings 11 bytes, which leaves a remainder of 2 and so one "=" at the end.
    while (QJsonDocument(payload).toJson(QJsonDocument::Compact).size() % 3 == 0) {
        filler += QLatin1Char('x');
        payload.insert("note", filler);
    }
    return payload;
}

// A payload whose standard base64 text holds a "+", sent as base64 with that "+" in place.
QString payloadWithPlus(const QString& state)
{
    QJsonObject payload = goodPayload(state);
    for (int i = 0; i < 1500; ++i) {
        // Tries 500 characters from U+E000 on, each behind zero, one and two x's. The x's shift
        // the character against the 3-byte groups of base64, so its bits fall into the output
        // digits differently each time.
        payload.insert("note", QString(QString(i % 3, QLatin1Char('x')) + QChar(0xe000 + i / 3)));
        const QString text = QString::fromLatin1(QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64());
        if (text.contains(QLatin1Char('+')))
            return text;
    }
    // Reached only if no try gave a "+". The cases using this expect success, so they would fail
    // on the empty d instead of passing without having tested a "+".
    return {};
}

struct CallbackCase {
    const char* name;
    std::function<QString(const QString& state)> query;
    std::optional<SignInError> error; // nothing: the sign-in succeeds with kGoodResult
};

// Takes the signature as given, so a case can pair d with one that is altered, cut short or made
// for another text.
QString withSig(const QString& d, const QString& sig)
{
    return QStringLiteral("d=") + d + QStringLiteral("&sig=") + sig;
}

// Carries no sub, state or ts: a signed error is acted on without them.
QString errorQuery(const QJsonValue& error)
{
    return signedQuery(encodePayload({{"error", error}, {"reason", "closed the window"}}));
}

// Each query is a function because the state is not known until the sign-in has started. The
// expected errors also fix an order: the signature is judged before the content of d, so an empty
// d is an invalid response under its own signature but a mismatch under another's. The age limit
// includes 300 seconds in both directions and counts fractions, so 300.5 is already stale.
const std::vector<CallbackCase> kCases = {
    {"valid", [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s))); }, std::nullopt},
    {"valid with padding kept", [](const QString& s) -> QString { return signedQuery(encodePayload(paddablePayload(s), true)); },
     std::nullopt},
    {"upper-case signature",
     [](const QString& s) -> QString {
         // The signature is compared as text, so the same digits in upper case do not count as
         // equal.
         const QString d = encodePayload(goodPayload(s));
         return withSig(d, signCallback(d).toUpper());
     },
     SignInError::signatureMismatch},
    {"63-character signature",
     [](const QString& s) -> QString {
         // One character short of 64: a correct beginning is not enough.
         const QString d = encodePayload(goodPayload(s));
         return withSig(d, signCallback(d).left(63));
     },
     SignInError::signatureMismatch},
    {"signature over padded d, d sent unpadded",
     [](const QString& s) -> QString {
         // Both forms decode to the same payload, but the signature covers the text of d as it was
         // sent, so dropping the padding breaks it.
         const QString padded = encodePayload(paddablePayload(s), true);
         QString unpadded = padded;
         while (unpadded.endsWith(QLatin1Char('=')))
             unpadded.chop(1);
         return withSig(unpadded, signCallback(padded));
     },
     SignInError::signatureMismatch},
    {"bad signature on an error payload",
     [](const QString&) -> QString {
         // The error text would mean a cancelled sign-in if it were read, so the expected mismatch
         // shows that the signature is checked first.
         const QString d = encodePayload({{"error", "user_cancelled_authorize"}});
         return withSig(d, QString(64, QLatin1Char('0')));
     },
     SignInError::signatureMismatch},
    {"user_cancelled_authorize", [](const QString&) -> QString { return errorQuery("user_cancelled_authorize"); },
     SignInError::cancelled},
    {"other error text", [](const QString&) -> QString { return errorQuery("invalid_grant"); }, SignInError::invalidResponse},
    {"error text differing in case", [](const QString&) -> QString { return errorQuery("User_Cancelled_Authorize"); },
     SignInError::invalidResponse},
    {"numeric error is ignored",
     [](const QString& s) -> QString {
         // An error counts only as a string. With a number there, the rest of the payload is
         // judged as usual, and here it is good.
         QJsonObject payload = goodPayload(s);
         payload.insert("error", 7);
         return signedQuery(encodePayload(payload));
     },
     std::nullopt},
    {"ts 300 s in the past", [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s, double(kNowSecs - 300)))); },
     std::nullopt},
    {"ts 300 s in the future",
     [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s, double(kNowSecs + 300)))); }, std::nullopt},
    {"ts 300.5 s in the past",
     [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s, double(kNowSecs) - 300.5))); },
     SignInError::stale},
    {"ts 301 s in the future",
     [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s, double(kNowSecs + 301)))); },
     SignInError::stale},
    {"ts as a string",
     [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s, QString::number(kNowSecs)))); },
     SignInError::invalidResponse},
    {"wrong state",
     [](const QString& s) -> QString { return signedQuery(encodePayload(goodPayload(s + QStringLiteral("x")))); },
     SignInError::signatureMismatch},
    {"empty sub",
     [](const QString& s) -> QString {
         // The key is present and a string, but an empty user id is treated like a missing one.
         QJsonObject payload = goodPayload(s);
         payload.insert("sub", "");
         return signedQuery(encodePayload(payload));
     },
     SignInError::invalidResponse},
    {"two d items, the first signed",
     [](const QString& s) -> QString {
         // With a repeated item the first one is used, so the second d changes nothing.
         const QString d = encodePayload(goodPayload(s));
         return signedQuery(d) + QStringLiteral("&d=") + encodePayload({{"sub", "intruder"}});
     },
     std::nullopt},
    {"two d items, the second signed",
     [](const QString& s) -> QString {
         // The same two payloads the other way round: the first d is again the one used, and the
         // signature belongs to the second.
         const QString d = encodePayload(goodPayload(s));
         return QStringLiteral("d=") + encodePayload({{"sub", "intruder"}}) + QStringLiteral("&") + signedQuery(d);
     },
     SignInError::signatureMismatch},
    {"a + inside d stays a +", [](const QString& s) -> QString { return signedQuery(payloadWithPlus(s)); }, std::nullopt},
    {"a %2B inside d is a +",
     [](const QString& s) -> QString {
         // Signed with the plain "+" but sent as "%2B": the signature is checked against the
         // percent-decoded value.
         const QString d = payloadWithPlus(s);
         QString sent = d;
         sent.replace(QLatin1Char('+'), QStringLiteral("%2B"));
         return withSig(sent, signCallback(d));
     },
     std::nullopt},
    {"no sig", [](const QString& s) -> QString { return QStringLiteral("d=") + encodePayload(goodPayload(s)); },
     SignInError::invalidResponse},
    {"empty d", [](const QString&) -> QString { return withSig(QString(), signCallback(QString())); }, SignInError::invalidResponse},
    // An item with an empty value is there, and goes on to the signature check; only an item
    // without any value ("sig" rather than "sig=") is missing.
    {"empty sig", [](const QString& s) -> QString { return withSig(encodePayload(goodPayload(s)), QString()); },
     SignInError::signatureMismatch},
    {"empty d under the signature of another",
     [](const QString& s) -> QString { return withSig(QString(), signCallback(encodePayload(goodPayload(s)))); },
     SignInError::signatureMismatch},
    {"sig without a value", [](const QString& s) -> QString { return QStringLiteral("d=") + encodePayload(goodPayload(s)) + "&sig"; },
     SignInError::invalidResponse},
    {"d without a value",
     [](const QString& s) -> QString { return QStringLiteral("d&sig=") + signCallback(encodePayload(goodPayload(s))); },
     SignInError::invalidResponse},
    {"d outside the alphabet", [](const QString&) -> QString { return signedQuery(QStringLiteral("eyJ*In0")); },
     SignInError::invalidResponse},
    {"d is not JSON", [](const QString&) -> QString { return signedQuery(QStringLiteral("bm90IGpzb24")); },
     SignInError::invalidResponse},
    {"d is a JSON array",
     [](const QString&) -> QString {
         // Correctly signed, decodable and valid JSON, but not an object, so there are no fields
         // to read.
         return signedQuery(QString::fromLatin1(QJsonDocument(QJsonArray{1, 2}).toJson().toBase64(QByteArray::Base64UrlEncoding)));
     },
     SignInError::invalidResponse},
    {"no query at all", [](const QString&) -> QString { return QString(); }, SignInError::invalidResponse},
};

class SignInCallbackTest : public ::testing::TestWithParam<CallbackCase> {
protected:
    FakeClock clock{kNow};
    FakeWebAuthSessions sessions;
    // Declared last because it is built from the clock and the sessions; members are constructed
    // in order of declaration and destroyed in reverse.
    AppleWebSignIn signIn{QUrl("https://web.example.org/"), kSignInTestKey, clock, sessions.factory()};
};

TEST_P(SignInCallbackTest, GivesItsExactOutcome)
{
    const CallbackCase& c = GetParam();
    // Plays the browser: the state is created inside signIn, so the start URL is the one place to
    // learn it before building the callback. Capturing c by reference is fine, as the parameter
    // outlives the call.
    sessions.responder = [&c](const QUrl& start) -> WebAuthCompletion {
        const QString state = QUrlQuery(start).queryItemValue("state");
        const QString query = c.query(state);
        // The "?" is added only when there is a query, so the "no query at all" case sends a URL
        // without one rather than with an empty one.
        return {QUrl(QStringLiteral("zelm://auth/callback") + (query.isEmpty() ? QString() : "?" + query)), std::nullopt};
    };
    const WebSignInReply reply = runTask(signIn.signIn());
    if (c.error) {
        EXPECT_FALSE(reply.succeeded());
        // Both sides are optionals, so a reply that failed without one of these errors is reported
        // as a mismatch.
        EXPECT_EQ(reply.error(), c.error);
    } else {
        ASSERT_TRUE(reply.succeeded()) << reply.errorMessage().toStdString();
        EXPECT_EQ(*reply.result(), kGoodResult);
    }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, SignInCallbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CallbackCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. "no sig" becomes "no_sig", so two
                             // case names that differ in punctuation alone would collide.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Collects what the sign-in logs.
class LogCapture {
public:
    // Qt takes a plain function as message handler, so the lambda cannot capture this object and
    // reaches the list through a static pointer. For that reason one capture at a time may exist.
    // The pointer is set before the handler is installed, so the first message is already kept.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // Messages of other categories are dropped while the capture lives; they are not
            // passed on to the previous handler.
            if (s_lines && QByteArray(context.category) == "app.Zelm.signin")
                s_lines->append(message);
        });
    }
    ~LogCapture()
    {
        // The old handler goes back in before the pointer is cleared and the list is destroyed.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// Holds no AppleWebSignIn, since the tests need different site addresses and random sources.
class SignInTest : public ::testing::Test {
protected:
    FakeClock clock{kNow};
    FakeWebAuthSessions sessions;
};

TEST_F(SignInTest, OpensTheStartPageWithAFreshUrlSafeState)
{
    AppleWebSignIn signIn(QUrl("https://web.example.org/base/"), kSignInTestKey, clock, sessions.factory());
    // Cancelling ends the sign-in at once; this test looks only at how the sessions were started.
    sessions.responder = [](const QUrl&) { return WebAuthCompletion{std::nullopt, WebAuthError::cancelled()}; };
    runTask(signIn.signIn());
    runTask(signIn.signIn());
    // Asserted, because the lines below index both sessions.
    ASSERT_EQ(sessions.made.size(), 2u);
    const QUrl start = sessions.made[0]->startUrl();
    EXPECT_EQ(start.scheme(), "https");
    EXPECT_EQ(start.host(), "web.example.org");
    // The base path is kept, and its closing slash is not doubled.
    EXPECT_EQ(start.path(), "/base/auth/apple/start");
    EXPECT_EQ(sessions.made[0]->callbackScheme(), "zelm");
    const QUrlQuery query(start);
    ASSERT_EQ(query.queryItems().size(), 1);
    const QString state = query.queryItemValue("state");
    EXPECT_EQ(state.size(), 32);
    // These characters need no escaping in a query, so the state comes back from the callback
    // exactly as it was sent.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{32}$").match(state).hasMatch()) << state.toStdString();
    EXPECT_NE(QUrlQuery(sessions.made[1]->startUrl()).queryItemValue("state"), state);
    // After two sign-ins, session() refers to the later one.
    EXPECT_EQ(signIn.session().get(), sessions.made[1].get());
}

TEST_F(SignInTest, ARandomSourceThatFailsStopsTheSignInBeforeTheBrowser)
{
    // Three ways to fail: no bytes at all, the requested number but all zero, and too few. The
    // second shows that the content is checked as well as the size.
    const std::vector<AppleWebSignIn::RandomSource> failing = {
        [](qsizetype) { return std::optional<QByteArray>(); },
        [](qsizetype size) { return std::optional<QByteArray>(QByteArray(size, '\0')); },
        [](qsizetype) { return std::optional<QByteArray>(QByteArray(8, 'x')); },
    };
    for (const auto& random : failing) {
        AppleWebSignIn signIn(QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory(), random);
        const WebSignInReply reply = runTask(signIn.signIn());
        EXPECT_FALSE(reply.succeeded());
        // Must not look like a cancelled sign-in: the user did nothing, so the reply has to carry
        // a message.
        EXPECT_FALSE(reply.isCancelled());
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
    EXPECT_TRUE(sessions.made.empty());
}

TEST_F(SignInTest, AnUnusableSiteAddressIsBadUrl)
{
    // Covers an empty address, text that is no URL, a wrong scheme, plain http to a remote host,
    // and https without a host.
    for (const char* site : {"", "not a url", "ftp://web.example.org", "http://web.example.org", "https://"}) {
        AppleWebSignIn signIn(QUrl(site), kSignInTestKey, clock, sessions.factory());
        EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::badURL) << site;
    }
    EXPECT_TRUE(sessions.made.empty());
    // Plain http is accepted for the loopback address. The cancelled result proves it, because
    // that error comes from the session, which a refused address never reaches.
    AppleWebSignIn loopback(QUrl("http://127.0.0.1:8080"), kSignInTestKey, clock, sessions.factory());
    sessions.responder = [](const QUrl&) { return WebAuthCompletion{std::nullopt, WebAuthError::cancelled()}; };
    EXPECT_EQ(runTask(loopback.signIn()).error(), SignInError::cancelled);
}

TEST_F(SignInTest, SessionEndingsMapToTheirErrors)
{
    AppleWebSignIn signIn(QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory());
    LogCapture logs;

    sessions.responder = [](const QUrl&) { return WebAuthCompletion{std::nullopt, WebAuthError::cancelled()}; };
    EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::cancelled);
    // Looks for part of the joined log, as the description after "desc=" is left open. The checks
    // on lines() below need a whole line to match.
    EXPECT_TRUE(logs.all().contains("session failed: domain=app.Zelm.WebAuthSession code=1 desc=")) << logs.all().toStdString();

    const WebAuthError other{"org.example.Browser", 42, "The browser crashed."};
    sessions.responder = [&other](const QUrl&) { return WebAuthCompletion{std::nullopt, other}; };
    const WebSignInReply passedOn = runTask(signIn.signIn());
    // An error from another domain has no counterpart in SignInError, so it is handed on whole
    // through otherError().
    EXPECT_FALSE(passedOn.error().has_value());
    EXPECT_EQ(passedOn.otherError(), other);

    // A completion with neither URL nor error still has to end the sign-in, as an invalid
    // response.
    sessions.responder = [](const QUrl&) { return WebAuthCompletion{}; };
    EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::invalidResponse);
    EXPECT_TRUE(logs.lines().contains("session returned neither URL nor error"));

    sessions.responder = [](const QUrl&) { return WebAuthCompletion{QUrl("zelm://auth"), std::nullopt}; };
    EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::invalidResponse);
    EXPECT_TRUE(logs.lines().contains("callback received, query params: none"));
}

TEST_F(SignInTest, LogsNameItemsAndKeysButNeverTheSecretValues)
{
    AppleWebSignIn signIn(QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory());
    QString sentD;
    QString sentSig;
    QString sentState;
    sessions.responder = [&](const QUrl& start) -> WebAuthCompletion {
        // Keeps what is sent, so that the end of the test can search the log for it.
        sentState = QUrlQuery(start).queryItemValue("state");
        sentD = encodePayload(goodPayload(sentState));
        sentSig = signCallback(sentD);
        return {QUrl("zelm://auth?d=" + sentD + "&sig=" + sentSig + "&extra=1"), std::nullopt};
    };
    LogCapture logs;
    ASSERT_TRUE(runTask(signIn.signIn()).succeeded());
    // Compares the complete log, so one extra line during a successful sign-in fails the test.
    EXPECT_EQ(logs.lines(), QStringList({"callback received, query params: d,sig,extra", "sign-in verified successfully"}));

    // A payload missing its fields logs its keys, sorted, and nothing of their values.
    sessions.responder = [&](const QUrl&) -> WebAuthCompletion {
        // Lacks ts and also carries a wrong state. The expected error is the one for missing
        // fields, so that check comes before the state is compared.
        sentD = encodePayload({{"state", "s"}, {"email", "ada@example.org"}, {"sub", "001234.abcdef"}});
        return {QUrl("zelm://auth?" + signedQuery(sentD)), std::nullopt};
    };
    EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::invalidResponse);
    EXPECT_TRUE(logs.lines().contains("payload missing fields, keys: email,state,sub")) << logs.all().toStdString();

    // goodPayload still stamps kNow, so moving the clock makes the answer 1,000 seconds old,
    // beyond the 300 allowed.
    clock.setNow(kNow.addSecs(1000));
    sessions.responder = [&](const QUrl& start) -> WebAuthCompletion {
        sentD = encodePayload(goodPayload(QUrlQuery(start).queryItemValue("state")));
        return {QUrl("zelm://auth?" + signedQuery(sentD)), std::nullopt};
    };
    EXPECT_EQ(runTask(signIn.signIn()).error(), SignInError::stale);
    EXPECT_TRUE(logs.lines().contains("response too old: 1000s")) << logs.all().toStdString();

    // The log has gathered lines since the first sign-in, so this searches the successful and the
    // failing runs together. sentD holds the last payload sent, sentSig and sentState the values
    // of the first run.
    for (const QString& secret : {sentD, sentSig, sentState, QString("ada@example.org"), kSignInTestKey})
        EXPECT_FALSE(logs.all().contains(secret)) << secret.toStdString();
}

// Compares the full texts, so any change of wording has to be made here as well.
TEST(SignInErrorTest, MessagesAreTheOnesUsersSee)
{
    EXPECT_EQ(signInErrorMessage(SignInError::badURL), "Sign-in address is misconfigured.");
    EXPECT_EQ(signInErrorMessage(SignInError::cancelled), "Sign-in was cancelled.");
    EXPECT_EQ(signInErrorMessage(SignInError::invalidResponse), "Apple returned an unexpected response.");
    EXPECT_EQ(signInErrorMessage(SignInError::signatureMismatch), "Sign-in response failed verification.");
    EXPECT_EQ(signInErrorMessage(SignInError::stale), "Sign-in response expired. Please try again.");
}

} // namespace

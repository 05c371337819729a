/*
 * Drives the dictation cleanup client against a fake HTTPS service and checks both sides of each
 * call: the bytes the service received and the result or error the caller gets. Most tests script
 * one or more answers, run a transcription or a polish to its end, and then read the recorded
 * requests. Pauses between attempts are recorded and compared as a list, except in the test that
 * measures real time. Answers must be queued before the call that uses them; a fallback serves
 * calls whose number of requests is not known. The last tests need no call at all: they check the
 * decision to upload and the built-in endpoint.
 */
#include "dictation/dictation_cleanup_service.h"

#include "settings/service_config.h"

#include "common/fake_service_client.h"
#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

using namespace std::chrono_literals;

namespace zelm {
namespace {

using test::FakeService;
using test::ScriptedAnswer;

// The base class brings the fake service, the token and the client factory with its recorded
// pauses. This class adds a small recording on disk and shorthands that run one call to
// completion.
class CleanupServiceTest : public test::FakeServiceClientTest<DictationCleanupService> {
protected:
    // The base set-up comes first, and its failure has to be looked for by hand: a fatal assertion
    // in it returns from that function but not from this one.
    void SetUp() override
    {
        FakeServiceClientTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_recording = m_dir.filePath(QStringLiteral("5A0C.m4a"));
        // The file is closed when it goes out of scope at the end of the set-up, which flushes the
        // bytes before a test body reads the recording.
        QFile file(m_recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kAudio);
    }

    // Blocks until the coroutine is done, with 20 seconds as the limit. The defaults fill the
    // language field and leave the dictionary out of the form.
    CleanupResult transcribe(const DictationCleanupService& client, QString language = QStringLiteral("en-US"),
                             QStringList words = {})
    {
        return test::runTask(client.transcribe(QUrl::fromLocalFile(m_recording), language, words), 20s);
    }

    // Style, languages and host context are fixed here, and PolishingPostsTheSixMembers expects
    // exactly these values in the body. Changing one means changing that test.
    CleanupResult polish(const DictationCleanupService& client, QString text = QStringLiteral("hello"),
                         QString preceding = {}, QStringList words = {})
    {
        return test::runTask(client.polish(text, preceding, DictationStyle::formal, QStringLiteral("pl, en"), words,
                                           HostAppContext::email),
                             20s);
    }

    // Bytes that are not text, including CR LF and "--", so the file part is checked verbatim.
    inline static const QByteArray kAudio = QByteArray("\x00\x00\x00\x18" "ftypM4A \r\n--zelm-\xff\xfe", 22);

    // Removes the folder when the fixture goes, so each test has its own recording and nothing
    // stays behind.
    QTemporaryDir m_dir;
    QString m_recording;
};

// Null when the failure is of another kind, such as a transport or JSON error, so the tests assert
// on the pointer before reading through it.
const CleanupError* cleanupErrorOf(const CleanupResult& result)
{
    return result.cleanupError();
}

// Compares the whole body at once, so the order of the parts, every line break and the closing
// boundary are all fixed by this test.
TEST_F(CleanupServiceTest, TranscriptionSendsTheMultipartFormByteForByte)
{
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Dzień dobry")));
    const CleanupResult result =
        transcribe(client(), QStringLiteral("pl-PL, en-US"), {QStringLiteral("Zelm"), QStringLiteral("Łódź")});
    ASSERT_TRUE(result.ok()) << describe(*result.failure).toStdString();
    EXPECT_EQ(result.text, QStringLiteral("Dzień dobry"));

    ASSERT_EQ(m_service.requestCount(), 1);
    const test::RecordedRequest& request = m_service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/transcribe");
    EXPECT_EQ(request.header("x-zelm-token"), kToken.toUtf8());
    EXPECT_EQ(request.headerCount("x-zelm-token"), 1);

    const QByteArray contentType = request.header("content-type");
    // The boundary is captured from the header because it differs from call to call; the expected
    // body is then built around it.
    const QRegularExpression form(QStringLiteral("^multipart/form-data; boundary=(zelm-[0-9A-F]{8}-[0-9A-F]{4}-"
                                                 "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    // 5 characters for "zelm-" and 36 for the identifier: 32 hex digits and 4 hyphens.
    EXPECT_EQ(boundary.size(), 41);

    // Language, dictionary and file, in that order, with the words joined by a comma and a space.
    // Neighbouring literals are merged before the + is applied, so each header block follows its
    // boundary line directly. The last boundary ends in two more hyphens, which closes the form.
    const QByteArray expected = "--" + boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                                "pl-PL, en-US\r\n"
                                "--" + boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"dictionary\"\r\n\r\n"
                                + QStringLiteral("Zelm, Łódź").toUtf8() + "\r\n"
                                "--" + boundary + "\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"audio.m4a\"\r\n"
                                "Content-Type: audio/mp4\r\n\r\n"
                                + kAudio + "\r\n"
                                "--" + boundary + "--\r\n";
    EXPECT_EQ(request.body, expected);
    // The length counts bytes, not characters: "Zelm, Łódź" has 10 characters but takes 13 bytes
    // in UTF-8.
    EXPECT_EQ(request.header("content-length"), QByteArray::number(expected.size()));
}

// A missing language or an empty word list drops its part altogether instead of sending it empty.
// The file part is there in all three cases.
TEST_F(CleanupServiceTest, EmptyFieldsAreLeftOutOfTheForm)
{
    struct Case {
        QString language;
        QStringList words;
        QList<QByteArray> fieldNames;
    };
    const std::vector<Case> cases{
        {QStringLiteral("en-US"), {}, {"language"}},
        {QString(), {QStringLiteral("Zelm")}, {"dictionary"}},
        {QString(), {}, {}},
    };
    for (const Case& c : cases) {
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("ok")));
        ASSERT_TRUE(transcribe(client(), c.language, c.words).ok());
        const QByteArray body = m_service.requests().last().body;
        // Latin-1 maps each byte to one character, so the binary audio cannot upset the search.
        // The pattern also meets the end of filename="audio.m4a", but the dot is not in [a-z], so
        // that one does not match.
        const QRegularExpression names(QStringLiteral("name=\"([a-z]+)\""));
        QList<QByteArray> found;
        for (const auto& m : names.globalMatch(QString::fromLatin1(body)))
            found.append(m.captured(1).toLatin1());
        // Order counts too. With neither language nor words the list is just "file".
        EXPECT_EQ(found, c.fieldNames + QList<QByteArray>{"file"}) << c.language.toStdString();
    }
    // Every form has its own boundary.
    EXPECT_NE(m_service.requests().at(0).header("content-type"), m_service.requests().at(1).header("content-type"));
}

TEST_F(CleanupServiceTest, PolishingPostsTheSixMembers)
{
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Hello.")));
    // 1000 user-perceived characters, many of them several code units long.
    QString preceding;
    // Each round adds 4 user-perceived characters in 11 code units: 2 for the accented a, 4 for
    // the thumb with its skin tone, 4 for the flag and 1 for the x. 250 rounds make 1000
    // characters in 2750 code units.
    for (int i = 0; i < 250; ++i)
        preceding += QStringLiteral("a\u0301") + QStringLiteral("👍🏽") + QStringLiteral("🇵🇱") + QStringLiteral("x");
    const CleanupResult result =
        polish(client(), QStringLiteral("  hello "), preceding, {QStringLiteral("Zelm"), QStringLiteral("Kraków")});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text, QStringLiteral("Hello."));

    ASSERT_EQ(m_service.requestCount(), 1);
    const test::RecordedRequest& request = m_service.requests().first();
    EXPECT_EQ(request.path, "/polish");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("x-zelm-token"), kToken.toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // keys() returns the names sorted, so this fixes the set of members, not their order in the
    // body. An additional member fails it as much as a missing one.
    EXPECT_EQ(body.keys(), (QStringList{"context", "dictionary", "language", "preceding", "style", "text"}));
    // The spaces around the text are sent as they are; the client does not trim what it is given.
    EXPECT_EQ(body.value("text").toString(), QStringLiteral("  hello "));
    // The last 300 characters are expected, counted as a reader sees them. 2750 * 300 / 1000 is
    // 825 code units, which is 75 full rounds of 4 characters. A cut after 300 code units would
    // keep far less and could split an emoji.
    EXPECT_EQ(body.value("preceding").toString(), preceding.right(preceding.size() * 300 / 1000));
    EXPECT_EQ(body.value("style").toString(), "formal");
    EXPECT_EQ(body.value("language").toString(), "pl, en");
    EXPECT_EQ(body.value("dictionary").toArray(), (QJsonArray{"Zelm", QStringLiteral("Kraków")}));
    EXPECT_EQ(body.value("context").toString(), "email");
}

// Text below the 300-character limit is not cut, and an empty one is still sent as a member.
TEST_F(CleanupServiceTest, PolishingSendsShortAndEmptyPrecedingTextWhole)
{
    for (const QString& preceding : {QStringLiteral("twenty characters ok"), QString()}) {
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("ok")));
        ASSERT_TRUE(polish(client(), QStringLiteral("x"), preceding).ok());
        const QJsonObject body = QJsonDocument::fromJson(m_service.requests().last().body).object();
        // toString() gives an empty string for a missing member as well, so the type is checked
        // first to tell "" from nothing.
        EXPECT_TRUE(body.value("preceding").isString());
        EXPECT_EQ(body.value("preceding").toString(), preceding);
        EXPECT_EQ(body.value("dictionary").toArray(), QJsonArray());
    }
}

// Which answers are retried, how often and after which pauses.
TEST_F(CleanupServiceTest, RetriesOnlyTransportFailuresAndServerErrors)
{
    // The two calls differ in patience: a transcription makes at most 2 attempts, a polish at most
    // 3.
    enum class Op { transcribe, polish };
    struct Case {
        const char* name;
        Op op;
        std::vector<ScriptedAnswer> answers;
        // Counts all requests, the first one included, so a row has one pause fewer than attempts.
        int attempts;
        std::vector<std::chrono::milliseconds> pauses;
        std::optional<int> badStatus; // else success or a transport failure
        bool transport = false;
    };
    // The statuses 500 to 504 and broken connections are tried again; 505, 429, the other 4xx,
    // redirects and a 2xx other than 200 end the call at once. When the attempts run out, the last
    // one decides the result: 500 followed by 504 reports 504, and a 500 between two truncated
    // answers still ends as a transport failure.
    const std::vector<Case> cases{
        {"503 then 200", Op::transcribe, {ScriptedAnswer::withStatus(503), ScriptedAnswer::text("fine")}, 2, {500ms}, {}},
        {"transcription gives up after 2", Op::transcribe,
         {ScriptedAnswer::withStatus(500), ScriptedAnswer::withStatus(504, "busy")}, 2, {500ms}, 504},
        {"502 three times", Op::polish,
         {ScriptedAnswer::withStatus(502), ScriptedAnswer::withStatus(502), ScriptedAnswer::withStatus(502)}, 3,
         {500ms, 1000ms}, 502},
        {"501 then 200", Op::polish, {ScriptedAnswer::withStatus(501), ScriptedAnswer::text("fine")}, 2, {500ms}, {}},
        {"400 at once", Op::polish, {ScriptedAnswer::withStatus(400, "bad")}, 1, {}, 400},
        {"505 at once", Op::polish, {ScriptedAnswer::withStatus(505)}, 1, {}, 505},
        {"429 at once", Op::transcribe, {ScriptedAnswer::withStatus(429)}, 1, {}, 429},
        {"other 2xx at once", Op::transcribe, {ScriptedAnswer::withStatus(201, R"({"text":"x"})")}, 1, {}, 201},
        {"redirect not followed", Op::polish, {ScriptedAnswer::withStatus(302)}, 1, {}, 302},
        {"truncated then 200", Op::polish, {ScriptedAnswer::truncated(), ScriptedAnswer::text("fine")}, 2, {500ms}, {}},
        {"truncated twice", Op::transcribe, {ScriptedAnswer::truncated(), ScriptedAnswer::truncated()}, 2, {500ms}, {},
         true},
        {"truncated, 500, truncated", Op::polish,
         {ScriptedAnswer::truncated(), ScriptedAnswer::withStatus(500), ScriptedAnswer::truncated()}, 3,
         {500ms, 1000ms}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service for each row keeps its request count at zero to begin with and leaves no
        // unused answer for the next row.
        FakeService service;
        ASSERT_TRUE(service.start());
        for (const ScriptedAnswer& answer : c.answers)
            service.enqueue(answer);
        // The list of pauses belongs to the fixture and outlives a row, so it has to be emptied
        // before the next client writes to it.
        m_pauses->clear();
        DictationCleanupService client(ServiceEndpoint{service.baseUrl(), kToken,
                                                       ServiceEndpoint::trusting(FakeService::caCertificates())});
        recordPausesOf(client);
        // One call covers all the attempts. The comparison of bodies at the end therefore also
        // demands that a retried transcription keeps its multipart boundary, since a new one would
        // change the bytes.
        const CleanupResult result = c.op == Op::transcribe ? transcribe(client) : polish(client);

        EXPECT_EQ(service.requestCount(), c.attempts);
        EXPECT_EQ(pauses(), c.pauses);
        // A row names at most one kind of failure. With neither a status nor the transport flag
        // set, the call has to succeed with "fine".
        if (c.badStatus) {
            const CleanupError* error = cleanupErrorOf(result);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind, CleanupError::Kind::badResponse);
            EXPECT_EQ(error->status, *c.badStatus);
        } else if (c.transport) {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(std::holds_alternative<TransportError>(*result.failure));
        } else {
            ASSERT_TRUE(result.ok()) << describe(*result.failure).toStdString();
            EXPECT_EQ(result.text, "fine");
        }
        // Every attempt resends the same bytes.
        for (const test::RecordedRequest& request : service.requests())
            EXPECT_EQ(request.body, service.requests().first().body);
    }
}

TEST_F(CleanupServiceTest, WaitsHalfASecondThenASecondForReal)
{
    for (int i = 0; i < 3; ++i)
        m_service.enqueue(ScriptedAnswer::withStatus(503, "later"));
    // The one call here that sits out its pauses, so this test takes at least a second and a half.
    const CleanupResult result = polish(client(/*recordPauses=*/false));
    ASSERT_NE(cleanupErrorOf(result), nullptr);
    EXPECT_EQ(cleanupErrorOf(result)->status, 503);
    ASSERT_EQ(m_service.requestCount(), 3);
    // The gap between two arrivals is the pause plus the time of the round trip. The lower bounds
    // prove the 500 ms and the 1000 ms; the upper ones leave half a second for a slow machine and
    // still tell the first pause from the second.
    const qint64 first = m_service.requests().at(1).receivedAtMs - m_service.requests().at(0).receivedAtMs;
    const qint64 second = m_service.requests().at(2).receivedAtMs - m_service.requests().at(1).receivedAtMs;
    EXPECT_GE(first, 500);
    EXPECT_LT(first, 1000);
    EXPECT_GE(second, 1000);
    EXPECT_LT(second, 1500);
}

TEST_F(CleanupServiceTest, TransportFailuresEndInTheLastOne)
{
    // A closed port: nothing answers either attempt.
    quint16 closedPort = 0;
    {
        // Started just to learn a port number. Leaving the block closes the listener, so a
        // connection to that port is refused.
        FakeService gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.baseUrl().port();
    }
    // The address still uses https, because an insecure one would be turned down before any
    // connection was tried.
    DictationCleanupService refused(ServiceEndpoint{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closedPort)), kToken,
                                                    ServiceEndpoint::trusting(FakeService::caCertificates())});
    recordPausesOf(refused);
    const CleanupResult result = transcribe(refused);
    ASSERT_FALSE(result.ok());
    const auto* error = std::get_if<TransportError>(&*result.failure);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QNetworkReply::ConnectionRefusedError);
    // Two attempts at a transcription have one pause between them; the polish below makes three
    // attempts and so has two.
    EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{500ms}));

    // Every connection closed without a byte of answer (the HTTP stack may resend on its own first).
    m_pauses->clear();
    // A fallback rather than queued answers, since the number of connections is not known in
    // advance. For the same reason the request count below is a lower bound, while the pauses can
    // be compared exactly.
    m_service.setFallback(ScriptedAnswer::dropped());
    const CleanupResult dropped = polish(client());
    ASSERT_FALSE(dropped.ok());
    ASSERT_TRUE(std::holds_alternative<TransportError>(*dropped.failure));
    EXPECT_EQ(std::get<TransportError>(*dropped.failure).code, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
    EXPECT_GE(m_service.requestCount(), 3);
}

// A timeout counts as a failed attempt and is followed by the usual pause and retry, so a slow
// first answer does not fail the call.
TEST_F(CleanupServiceTest, AnAttemptThatWaitsTooLongIsATransportFailure)
{
    m_service.enqueue(ScriptedAnswer::neverAnswered());
    // The 50 ms stay well below the 500 ms limit set below, so the second attempt is in time.
    m_service.enqueue(ScriptedAnswer::text("late but fine").after(50ms));
    // this-> is needed: inside its own initialiser the new variable already hides the member
    // function of the same name.
    DictationCleanupService client = this->client();
    // Shortens the limit for this client alone, so the unanswered attempt ends after half a
    // second.
    client.transport().setTimeoutOverride(500ms);
    const CleanupResult result = polish(client);
    ASSERT_TRUE(result.ok()) << describe(*result.failure).toStdString();
    EXPECT_EQ(result.text, "late but fine");
    EXPECT_EQ(m_service.requestCount(), 2);
    // This is the pause before the retry. It equals the time limit by chance of the numbers; the
    // wait for the answer itself is not recorded.
    EXPECT_EQ(pauses(), (std::vector<std::chrono::milliseconds>{500ms}));
}

// Each body is given to both calls, which share the rules for what counts as an error but trim
// differently.
TEST_F(CleanupServiceTest, AnswerRules)
{
    enum class Expect { text, emptyResult, jsonError };
    struct Case {
        const char* name;
        QByteArray body;
        Expect expect;
        // A transcription loses all white space at both ends. A polish loses spaces and tabs there
        // but keeps line breaks and no-break spaces: "  Hello\n" becomes "Hello" for the first and
        // "Hello\n" for the second.
        QString transcribed;
        QString polished;
    };
    // An empty string is a valid text, even if nothing is left after trimming. Valid JSON without
    // a string under "text" is an empty result, and a body that does not parse, the empty one
    // included, is a JSON error.
    const std::vector<Case> cases{
        {"plain", R"({"text":"Hello"})", Expect::text, "Hello", "Hello"},
        {"padded", R"({"text":"  Hello\n"})", Expect::text, "Hello", "Hello\n"},
        {"tabs and breaks", "{\"text\":\"\\t\\nHi\\u00a0\\t\"}", Expect::text, "Hi", "\nHi\u00a0"},
        {"empty text", R"({"text":""})", Expect::text, "", ""},
        {"blank text", R"({"text":"  \n "})", Expect::text, "", "\n"},
        {"other members ignored", R"({"text":"a","extra":1})", Expect::text, "a", "a"},
        {"number", R"({"text":42})", Expect::emptyResult, {}, {}},
        {"null", R"({"text":null})", Expect::emptyResult, {}, {}},
        {"no text member", R"({"result":"Hello"})", Expect::emptyResult, {}, {}},
        {"top-level array", R"(["Hello"])", Expect::emptyResult, {}, {}},
        {"not JSON", "Hello", Expect::jsonError, {}, {}},
        {"empty body", "", Expect::jsonError, {}, {}},
        {"invalid UTF-8", "{\"text\":\"caf\xc3\x28\"}", Expect::jsonError, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool polishing : {false, true}) {
            m_service.enqueue(ScriptedAnswer::json(c.body));
            // The service is shared by all the rows, so the count is compared with its value just
            // before the call.
            const int before = m_service.requestCount();
            const CleanupResult result = polishing ? polish(client()) : transcribe(client());
            EXPECT_EQ(m_service.requestCount(), before + 1) << "a 200 answer is never retried";
            switch (c.expect) {
            case Expect::text:
                ASSERT_TRUE(result.ok()) << describe(*result.failure).toStdString();
                EXPECT_EQ(result.text, polishing ? c.polished : c.transcribed);
                break;
            case Expect::emptyResult:
                ASSERT_NE(cleanupErrorOf(result), nullptr);
                EXPECT_EQ(cleanupErrorOf(result)->kind, CleanupError::Kind::emptyResult);
                break;
            case Expect::jsonError:
                ASSERT_FALSE(result.ok());
                EXPECT_TRUE(std::holds_alternative<JsonError>(*result.failure));
                break;
            }
        }
    }
}

// The limit is measured in user-perceived characters, so the kept prefix may be much longer in
// code units and must not end inside an emoji.
TEST_F(CleanupServiceTest, BadResponseCarriesTheFirst300UserPerceivedCharacters)
{
    // A family emoji is 11 code units and one user-perceived character; flags are two regional indicators.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    const QString flag = QStringLiteral("🇩🇪");
    const QString decomposed = QStringLiteral("e\u0301");
    QString longBody;
    // Each round is 3 characters in 17 code units: 11 for the family, 4 for the flag and 2 for the
    // accented e. 100 rounds give exactly 300 characters in 1700 units. The long body is this text
    // twice, so the expected prefix is its first half.
    for (int i = 0; i < 100; ++i)
        longBody += family + flag + decomposed;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString prefix;
    };
    // A body of exactly 300 characters is kept whole. One that is not valid UTF-8 gives an empty
    // prefix, not a partly decoded one.
    const std::vector<Case> cases{
        {"long body", 500, (longBody + longBody).toUtf8(), longBody},
        {"short body", 404, "not here", "not here"},
        {"exactly 300", 403, QString(300, u'x').toUtf8(), QString(300, u'x')},
        {"invalid UTF-8", 400, "bad \xff\xfe bytes", QString()},
        {"empty", 401, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fallback, because the row with status 500 is retried and asks three times while the
        // others ask once.
        m_service.setFallback(ScriptedAnswer::withStatus(c.status, c.body));
        const CleanupResult result = polish(client());
        const CleanupError* error = cleanupErrorOf(result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(*error, CleanupError::badResponse(c.status, c.prefix));
    }
}

// The address is checked before anything else happens, and a refused one gives "not configured"
// instead of a transport failure.
TEST_F(CleanupServiceTest, AnInsecureBaseSendsNothing)
{
    // Plain http, no scheme, another scheme and an empty address. The first three carry the port
    // of the running service, so a request sent in spite of the check could arrive and be counted.
    for (const QString& base : {QStringLiteral("http://127.0.0.1:%1"), QStringLiteral("127.0.0.1:%1"),
                                QStringLiteral("ftp://127.0.0.1:%1"), QStringLiteral("")}) {
        SCOPED_TRACE(base.toStdString());
        DictationCleanupService insecure(ServiceEndpoint{QUrl(base.arg(m_service.baseUrl().port())), kToken,
                                                         ServiceEndpoint::trusting(FakeService::caCertificates())});
        EXPECT_FALSE(insecure.endpoint().isSecure());
        // The third call names a recording that does not exist. It must fail in the same way as
        // the other two, which shows that the address is checked before the file is read.
        for (const CleanupResult& result :
             {transcribe(insecure), polish(insecure),
              test::runTask(insecure.transcribe(QUrl::fromLocalFile(m_dir.filePath("missing.m4a")), "en", {}))}) {
            ASSERT_NE(cleanupErrorOf(result), nullptr);
            EXPECT_EQ(cleanupErrorOf(result)->kind, CleanupError::Kind::notConfigured);
        }
    }
    EXPECT_EQ(m_service.requestCount(), 0);
}

// The counterpart with a good address: now the missing file itself is the failure, and the error
// names its path.
TEST_F(CleanupServiceTest, AnUnreadableRecordingSendsNothing)
{
    const CleanupResult result = test::runTask(client().transcribe(QUrl::fromLocalFile(m_dir.filePath("missing.m4a")), "en", {}));
    ASSERT_FALSE(result.ok());
    const auto* error = std::get_if<FileReadError>(&*result.failure);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->path, m_dir.filePath("missing.m4a"));
    EXPECT_EQ(m_service.requestCount(), 0);
}

TEST_F(CleanupServiceTest, TlsFailsWithoutTheTestCa)
{
    // If the handshake went through, the call would succeed with this text and the test would fail
    // at once.
    m_service.setFallback(ScriptedAnswer::text("must not be reached"));
    DictationCleanupService untrusting(
        ServiceEndpoint{m_service.baseUrl(), kToken, QSslConfiguration::defaultConfiguration()});
    // Returns at once, so that any retries of the failing handshake cost no time.
    untrusting.transport().setPauseFunction([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
    const CleanupResult result = polish(untrusting);
    ASSERT_FALSE(result.ok());
    const auto* error = std::get_if<TransportError>(&*result.failure);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, QNetworkReply::SslHandshakeFailedError);
    // The handshake comes before any HTTP, so the token and the text have not left the client. The
    // failed handshakes are counted from one up, because a retried call may make several.
    EXPECT_EQ(m_service.requestCount(), 0);
    EXPECT_GE(m_service.failedHandshakes(), 1);

    // The same server is fine for a client that trusts the test CA on top of the system roots.
    m_service.setFallback(ScriptedAnswer::text("trusted"));
    const CleanupResult trusted = polish(client());
    ASSERT_TRUE(trusted.ok()) << describe(*trusted.failure).toStdString();
    EXPECT_EQ(trusted.text, "trusted");
}

// Both calls are started on a client that is destroyed before either has been waited for. The
// tasks have to keep alive whatever they still need.
TEST_F(CleanupServiceTest, CallsInFlightDoNotInteractAndOutliveTheClient)
{
    m_service.enqueue(ScriptedAnswer::text("first").after(200ms));
    m_service.enqueue(ScriptedAnswer::text("second"));
    // Declared outside the block so that they outlive the client.
    QCoro::Task<CleanupResult> first;
    QCoro::Task<CleanupResult> second;
    {
        const DictationCleanupService shortLived = client();
        // The arguments are temporaries that are gone at the end of the statement, so the call
        // cannot rely on references to them either.
        first = shortLived.polish("a", {}, DictationStyle::casual, "en", {}, HostAppContext::generic);
        second = shortLived.transcribe(QUrl::fromLocalFile(m_recording), "en", {});
    }
    // Waiting for the second call also lets the first make progress, as both run on the same event
    // loop. Comparing the texts as a set allows either order but fails if both calls received the
    // same answer.
    const CleanupResult secondResult = test::runTask(std::move(second));
    const CleanupResult firstResult = test::runTask(std::move(first));
    // Either may reach the fake first; each gets a whole answer of its own.
    EXPECT_EQ((QSet<QString>{firstResult.text, secondResult.text}), (QSet<QString>{"first", "second"}));
}

// Opened at the key press, the connection must be the one the requests after the release use:
// one made with another TLS configuration or HTTP/2 offer sits unused beside theirs.
TEST_F(CleanupServiceTest, AConnectionOpenedAheadServesTheRequestsThatFollow)
{
    m_service.setKeepAlive(0ms);
    m_service.setFallback(ScriptedAnswer::text("done"));
    const DictationCleanupService warm = client();
    warm.connectAhead();
    // The service counts connections apart from requests, so the early connection is visible
    // before anything has been sent over it.
    ASSERT_TRUE(test::waitUntil([&] { return m_service.connectionCount() == 1; }, 20s));
    EXPECT_EQ(m_service.requestCount(), 0);

    const CleanupResult transcript = transcribe(warm);
    ASSERT_TRUE(transcript.ok()) << describe(*transcript.failure).toStdString();
    const CleanupResult polished = polish(warm);
    ASSERT_TRUE(polished.ok()) << describe(*polished.failure).toStdString();
    // The next dictation's press finds the connection still there and opens no other.
    warm.connectAhead();
    ASSERT_TRUE(polish(warm).ok());
    EXPECT_EQ(m_service.requestCount(), 3);
    // Three requests and two calls to connectAhead() share one connection. A second one would mean
    // that the early connection was made in a way the requests could not use.
    EXPECT_EQ(m_service.connectionCount(), 1);
}

TEST_F(CleanupServiceTest, NothingIsOpenedAheadForAnInsecureBase)
{
    // Same host and port, so a connection opened by mistake would reach the service and be
    // counted.
    DictationCleanupService insecure(ServiceEndpoint{QUrl(m_service.baseUrl().toString().replace("https", "http")),
                                                     kToken, ServiceEndpoint::trusting(FakeService::caCertificates())});
    insecure.connectAhead();
    // The absence of a connection can be seen only after giving it time to arrive.
    zelm::test::spin(300ms);
    EXPECT_EQ(m_service.connectionCount(), 0);
}

TEST(CleanupServiceUpload, ShouldUpload)
{
    struct Case {
        QString text;
        // Empty when there is no recording at all, which is different from a recording with 0.0
        // seconds of voice.
        std::optional<double> voicedSeconds;
        bool upload;
        bool onDevice = true;
    };
    // Without a recording there is nothing to upload, whatever the text. A recording with
    // recognised text goes up even at 0.0 seconds. If the text is blank, the voice must last
    // longer than 0.6 seconds: 0.6 stays, 0.61 goes. White space counts as blank, the em space
    // U+2003 included.
    const std::vector<Case> cases{
        {QStringLiteral("hello"), std::nullopt, false},
        {QString(), std::nullopt, false},
        {QString(), 0.6, false},
        {QStringLiteral(" \t\n\u2003"), 0.6, false},
        {QString(), 0.61, true},
        {QStringLiteral("  \n"), 5.0, true},
        {QStringLiteral("ok"), 0.0, true},
        {QStringLiteral("\nok\n"), 0.0, true},
        // No recogniser on the device: any voice goes up, silence does not.
        {QString(), 0.2, true, false},
        {QString(), 0.0, false, false},
        {QString(), std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        std::optional<DictationAudioRecorder::Recording> recording;
        // No file is created at this path; the rows differ in the length of voice alone.
        if (c.voicedSeconds)
            recording = DictationAudioRecorder::Recording{QUrl::fromLocalFile("/tmp/x.m4a"), *c.voicedSeconds};
        EXPECT_EQ(DictationCleanupService::shouldUpload(c.text, recording, c.onDevice), c.upload)
            << c.text.toStdString() << " / " << c.voicedSeconds.value_or(-1);
    }
}

TEST(CleanupServiceEndpoint, CompiledInDefaults)
{
    // Built without arguments, so the endpoint has to come from ServiceConfig.
    const DictationCleanupService production;
    EXPECT_TRUE(production.endpoint().isSecure());
    EXPECT_EQ(production.endpoint().baseUrl, ServiceConfig::baseUrl());
    EXPECT_EQ(production.endpoint().accessToken, ServiceConfig::accessToken());
    EXPECT_EQ(production.endpoint().url("/polish").toString(), ServiceConfig::baseUrl().toString() + "/polish");
    // Extra CAs come on top of the system roots, never in their place.
    const QSslConfiguration trusting = ServiceEndpoint::trusting(FakeService::caCertificates());
    const QList<QSslCertificate> system = QSslConfiguration::defaultConfiguration().caCertificates();
    // The test list holds one certificate, so the total is the system's plus one. Together with
    // the check below, this shows that it was added and that it did not push a system root out.
    EXPECT_EQ(trusting.caCertificates().size(), system.size() + 1);
    EXPECT_TRUE(trusting.caCertificates().contains(FakeService::caCertificates().first()));
}

} // namespace
} // namespace zelm

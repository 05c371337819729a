/*
 * Runs TranslationClient against a scripted local service and checks what it sends, what it
 * returns and when it tries again. Each test queues answers, drives one or more translation
 * coroutines to their end through translate(), then compares the result with the requests the
 * service recorded. Clients from client() leave their pauses in m_pauses, where they can be
 * compared exactly; client(false) waits for real and is judged by arrival times at the service.
 */
#include "desktop/translation_client.h"

#include "common/fake_service_client.h"
#include "common/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace zelm {
namespace {

using test::FakeService;
using test::ScriptedAnswer;

class TranslationClientTest : public test::FakeServiceClientTest<TranslationClient> {
protected:
    // The 30s handed to runTask lies far above the 1.5 s of pauses that three attempts can take.
    // The default text and target serve tests that look only at the answer.
    std::optional<QString> translate(const TranslationClient& client, QString text = QStringLiteral("Dzień dobry"),
                                     QString target = QStringLiteral("en"))
    {
        return test::runTask(client.requestTranslation(std::move(text), std::move(target)), 30s);
    }

};

TEST_F(TranslationClientTest, PostsTextAndTargetUntrimmedAndReturnsTheAnswerUntrimmed)
{
    // The extra "model" member has to be ignored, and the blanks around the text have to survive.
    m_service.enqueue(ScriptedAnswer::json(R"({"text":"  Good morning  ","model":"x"})"));
    const QString text = QStringLiteral("  Zażółć gęślą \n");
    EXPECT_EQ(translate(client(), text, QStringLiteral("en")), std::optional<QString>(QStringLiteral("  Good morning  ")));

    ASSERT_EQ(m_service.requestCount(), 1);
    const test::RecordedRequest& request = m_service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/translate");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("x-zelm-token"), kToken.toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // QJsonObject::keys() is sorted, so the check does not depend on the order of writing, and it
    // fails on an extra member.
    EXPECT_EQ(body.keys(), (QStringList{"target", "text"}));
    EXPECT_EQ(body.value("text").toString(), text);
    EXPECT_EQ(body.value("target").toString(), "en");
}

// Which answers are sent again, how often and after which pauses.
TEST_F(TranslationClientTest, RetriesByTheKindOfAnswer)
{
    // pauses holds the waits between attempts, so three attempts have at most two. An empty list
    // beside three requests means they were repeated without a pause.
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        std::optional<QString> result;
        int requests;
        std::vector<std::chrono::milliseconds> pauses;
    };
    // A 502 or 503 is repeated after a pause, while 401, 429 and 505 are repeated without one, up
    // to three attempts in all. A 200 whose body yields no usable text ends the call after one
    // request.
    const std::vector<Case> cases{
        {"three 503", {ScriptedAnswer::withStatus(503), ScriptedAnswer::withStatus(503), ScriptedAnswer::withStatus(503)},
         std::nullopt, 3, {500ms, 1000ms}},
        {"502 then 200", {ScriptedAnswer::withStatus(502), ScriptedAnswer::text(QStringLiteral("Hi"))},
         QStringLiteral("Hi"), 2, {500ms}},
        {"three 401", {ScriptedAnswer::withStatus(401), ScriptedAnswer::withStatus(401), ScriptedAnswer::withStatus(401)},
         std::nullopt, 3, {}},
        {"429 then 200", {ScriptedAnswer::withStatus(429), ScriptedAnswer::text(QStringLiteral("Hi"))},
         QStringLiteral("Hi"), 2, {}},
        {"505 is not a server hiccup", {ScriptedAnswer::withStatus(505), ScriptedAnswer::withStatus(505), ScriptedAnswer::withStatus(505)},
         std::nullopt, 3, {}},
        {"empty text", {ScriptedAnswer::json(R"({"text":""})")}, std::nullopt, 1, {}},
        {"not JSON", {ScriptedAnswer::withStatus(200, "Hello")}, std::nullopt, 1, {}},
        {"an array", {ScriptedAnswer::json(R"(["text"])")}, std::nullopt, 1, {}},
        {"text not a string", {ScriptedAnswer::json(R"({"text":5})")}, std::nullopt, 1, {}},
    };
    for (const Case& c : cases) {
        // The fixture lives through the whole loop: pauses are cleared for each case, whereas
        // requests keep adding up and are counted from "before".
        m_pauses->clear();
        const int before = m_service.requestCount();
        for (const ScriptedAnswer& answer : c.answers)
            m_service.enqueue(answer);
        EXPECT_EQ(translate(client()), c.result) << c.name;
        EXPECT_EQ(m_service.requestCount() - before, c.requests) << c.name;
        EXPECT_EQ(*m_pauses, c.pauses) << c.name;
        // Every attempt sends the very same request.
        for (int i = before + 1; i < m_service.requestCount(); ++i)
            EXPECT_EQ(m_service.requests().at(i).body, m_service.requests().at(before).body) << c.name;
    }
}

TEST_F(TranslationClientTest, RealPausesAreHalfASecondThenOneSecond)
{
    for (int i = 0; i < 3; ++i)
        m_service.enqueue(ScriptedAnswer::withStatus(503));
    EXPECT_EQ(translate(client(false)), std::nullopt);
    ASSERT_EQ(m_service.requestCount(), 3);
    const auto& requests = m_service.requests();
    // These are lower bounds only, since a busy machine may deliver a request later but must not
    // deliver it earlier.
    EXPECT_GE(requests[1].receivedAtMs - requests[0].receivedAtMs, 500);
    EXPECT_GE(requests[2].receivedAtMs - requests[1].receivedAtMs, 1000);
}

TEST_F(TranslationClientTest, TransportFailuresArePausedAndEndInNothing)
{
    // Nothing is queued, so each attempt meets the fallback and loses its connection.
    m_service.setFallback(ScriptedAnswer::dropped());
    EXPECT_EQ(translate(client()), std::nullopt);
    EXPECT_EQ(*m_pauses, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
}

// An answer no user would paste is refused as it arrives, without being sent for again; one
// just under the limit is taken.
TEST_F(TranslationClientTest, AnAnswerOverOneMegabyteIsRefused)
{
    // The 64 bytes leave room for the JSON around the text. The letter is one byte in UTF-8 and
    // needs no escape, so characters and bytes count the same.
    const QString under(TranslationClient::kMaximumAnswerBytes - 64, QLatin1Char('a'));
    m_service.enqueue(ScriptedAnswer::text(under));
    EXPECT_EQ(translate(client()), std::optional<QString>(under));

    m_service.enqueue(ScriptedAnswer::text(QString(20 * TranslationClient::kMaximumAnswerBytes, QLatin1Char('b'))));
    // If the refused answer were asked for again, this text would come back and the result would
    // not be empty.
    m_service.setFallback(ScriptedAnswer::text(QStringLiteral("resent")));
    EXPECT_EQ(translate(client()), std::nullopt);
    EXPECT_EQ(m_service.requestCount(), 2);
}

TEST_F(TranslationClientTest, AnInsecureBaseSendsNothing)
{
    TranslationClient plain(ServiceEndpoint{QUrl(QStringLiteral("http://127.0.0.1:1")), kToken});
    EXPECT_EQ(test::runTask(plain.requestTranslation(QStringLiteral("x"), QStringLiteral("de"))), std::nullopt);
    EXPECT_EQ(m_service.requestCount(), 0);
}

} // namespace
} // namespace zelm

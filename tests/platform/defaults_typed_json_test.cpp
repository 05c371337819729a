/*
 * Pins down the typed JSON text in which defaults values are written, where every value is an
 * object with one member naming its kind. The tests check the exact text that encode() gives, that
 * decode() brings back the same kinds and values, and which input is refused with which reason.
 * The two directions share limits on nesting and dates, so what can be written can also be read.
 * sameTyped() does the strict comparison, because == on QVariant is too lenient about number
 * types.
 */
#include "platform/defaults/typed_json.h"
#include "platform/defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>

using namespace zelm;

namespace {

// The failed check is not fatal: an invalid value is still returned, and the caller's own
// comparison then fails as well, with the decoder's reason already in the log.
QVariant decodeOk(const QByteArray& json)
{
    QString error;
    const QVariant value = TypedJson::decode(json, &error);
    EXPECT_TRUE(value.isValid()) << json.constData() << ": " << error.toStdString();
    return value;
}

// Equal values of the same kinds, all the way down (QVariant's == would let 1 equal 1.0).
bool sameTyped(const QVariant& a, const QVariant& b)
{
    // Types are compared before values, so qint64(1) against 1.0 ends here.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN is not equal to itself and -0.0 == 0.0 is true, so both need a rule of their own:
        // two NaNs count as the same, and zeros must agree in sign.
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList l = a.toList(), m = b.toList();
        if (l.size() != m.size())
            return false;
        for (qsizetype i = 0; i < l.size(); ++i)
            if (!sameTyped(l[i], m[i]))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap l = a.toMap(), m = b.toMap();
        // Map keys come sorted, so equal key lists mean equal key sets, and the lookup by key in
        // the loop below cannot miss.
        if (l.keys() != m.keys())
            return false;
        for (auto it = l.cbegin(); it != l.cend(); ++it)
            if (!sameTyped(it.value(), m.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

TEST(TypedJson, WritesTheDocumentedTextForEveryKind)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC);
    // Exact text is compared, down to details a parser would not notice: whole reals keep a ".0"
    // that sets them apart from integers, and dictionary keys come out sorted, "a" before "b"
    // though "b" is given first.
    const struct {
        QVariant value;
        const char* json;
    } cases[] = {
        {true, R"({"bool":true})"},
        {5, R"({"int":5})"},
        {std::numeric_limits<qint64>::min(), R"({"int":-9223372036854775808})"},
        {0.5, R"({"real":0.5})"},
        {2.0, R"({"real":2.0})"},
        {-3.0, R"({"real":-3.0})"},
        {1e300, R"({"real":1e+300})"},
        {std::numeric_limits<double>::quiet_NaN(), R"({"real":"nan"})"},
        {-std::numeric_limits<double>::infinity(), R"({"real":"-inf"})"},
        {QStringLiteral("a\"b\\c\n\x01é"), R"({"string":"a\"b\\c\n\u0001é"})"},
        {QByteArray("\x00\x01\xff", 3), R"({"data":"AAH/"})"},
        {date, R"({"date":1700000000.5})"},
        {QStringList{QStringLiteral("x")}, R"({"array":[{"string":"x"}]})"},
        {QVariantMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QVariantList{}}},
         R"({"dict":{"a":{"array":[]},"b":{"int":1}}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedJson::encode(c.value), QByteArray(c.json)) << c.json;

    EXPECT_TRUE(TypedJson::encode(QDateTime()).isEmpty()) << "an invalid date has no kind";
    // The limit itself is already too far. WritesOnlyWhatItCanReadBack takes the date one
    // millisecond nearer and expects it to work.
    EXPECT_TRUE(TypedJson::encode(QDateTime::fromMSecsSinceEpoch(-TypedJson::kMaxDateMSecs, Qt::UTC)).isEmpty());
    // An item without a kind makes the whole list fail; it is not dropped from the output.
    EXPECT_TRUE(TypedJson::encode(QVariantList{QVariant::fromValue(QPoint(1, 2))}).isEmpty());
}

TEST(TypedJson, RoundTripKeepsKindsAndValues)
{
    const QString surrogates = QStringLiteral("emoji \U0001F600 lone ") + QChar(char16_t(0xD800)) + QStringLiteral(" nul ")
        + QChar(u'\0');
    const QVariantMap nested{
        {QStringLiteral("flag"), false},
        {QStringLiteral("count"), qint64(7)},
        {QStringLiteral("ratio"), 1.0},
        {QStringLiteral("tiny"), 4.9406564584124654e-324},
        {QStringLiteral("negZero"), -0.0},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("text"), surrogates},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("blob"), QByteArray()},
        {QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(-86400123, Qt::UTC)},
        {QStringLiteral("inf"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("list"), QVariantList{QVariantList{QVariantMap{{QStringLiteral(""), true}}}, 0.1}},
    };
    const QVariant back = decodeOk(TypedJson::encode(nested));
    EXPECT_TRUE(sameTyped(back, nested)) << TypedJson::encode(back).constData();
    // Names the expected types outright, so this does not rest on sameTyped() alone: a whole real
    // such as 1.0 must not come back as an integer.
    EXPECT_EQ(back.toMap().value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.toMap().value(QStringLiteral("ratio")).typeId(), QMetaType::Double);

    // The body form leaves out the outer {"array":...}; the items keep their kinds, and the int
    // comes back as a 64-bit integer.
    EXPECT_TRUE(sameTyped(TypedJson::decodeArrayBody(TypedJson::encodeArrayBody({1, QStringLiteral("x")})),
                          QVariantList{qint64(1), QStringLiteral("x")}));
}

TEST(TypedJson, WritesOnlyWhatItCanReadBack)
{
    // Nesting: what encode accepts, decode accepts; one level more is refused when writing.
    // Levels count from the suite, so a value holds one level fewer and the suite round it fits.
    QVariant nested = 1;
    // The plain 1 is level 1 and the loop adds kMaxDepth - 2 lists, which makes kMaxDepth - 1
    // levels, the most a single value may have.
    for (int level = 2; level < TypedJson::kMaxDepth; ++level)
        nested = QVariantList{nested};
    const QByteArray deepest = TypedJson::encode(nested);
    ASSERT_FALSE(deepest.isEmpty());
    EXPECT_TRUE(TypedJson::decode(deepest).isValid());
    // The text that is too deep is put together by hand, because encode() refuses to produce it,
    // as the next check shows.
    EXPECT_FALSE(TypedJson::decode(QByteArray(R"({"array":[)" + deepest + "]}")).isValid());
    EXPECT_TRUE(TypedJson::encode(QVariantList{nested}).isEmpty());
    // The suite adds the one level still free, so a value at its own limit fits exactly.
    EXPECT_FALSE(TypedJson::encodeSuite({{QStringLiteral("k"), nested}}).isEmpty());
    // A suite keeps arrays and dictionaries as bare bodies; the body is the value's first level
    // there too, so one limit holds for reading and writing and whatever is read can be written.
    const QByteArray deepestBody = TypedJson::encodeArrayBody(nested.toList());
    ASSERT_FALSE(deepestBody.isEmpty());
    EXPECT_EQ(TypedJson::decodeArrayBody(deepestBody), nested);
    // Here deepest becomes an item inside a new body, one level below where it stood, and that
    // goes over the limit. The dictionary checks do the same with a member.
    EXPECT_FALSE(TypedJson::decodeArrayBody(QByteArray("[" + deepest + "]")).isValid());
    EXPECT_FALSE(TypedJson::decodeDictBody(QByteArray("{\"k\":" + deepest + "}")).isValid());
    EXPECT_TRUE(TypedJson::encodeDictBody({{QStringLiteral("k"), nested}}).isEmpty());

    // One millisecond inside the limit: the earliest date that has to survive the trip.
    const QDateTime farPast = QDateTime::fromMSecsSinceEpoch(-TypedJson::kMaxDateMSecs + 1, Qt::UTC);
    EXPECT_EQ(decodeOk(TypedJson::encode(farPast)).toDateTime(), farPast);
}

TEST(TypedJson, AcceptsWhiteSpaceAndEscapes)
{
    // Integers have no negative zero, so -0 reads as plain 0. The white space around and inside
    // the object does not matter.
    EXPECT_EQ(decodeOk(" \n{ \"int\" : -0 }\t"), QVariant(qint64(0)));
    EXPECT_EQ(decodeOk(R"({"string":"\u00e9\ud83d\ude00\/"})"), QVariant(QStringLiteral("é\U0001F600/")));
    // The kind decides the type, not the look of the number: a 3 without a fraction is still a
    // double when it is marked "real".
    EXPECT_TRUE(sameTyped(decodeOk(R"({"real":3})"), 3.0));
    EXPECT_TRUE(sameTyped(decodeOk(R"({"real":1E-2})"), 0.01));
    EXPECT_EQ(decodeOk(R"({"date":0})").toDateTime(), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(decodeOk(R"({"data":""})"), QVariant(QByteArray()));
}

TEST(TypedJson, RefusesMalformedInputWithAReason)
{
    // 5000 open arrays, about 50,000 bytes, with nothing closed. The depth limit has to stop the
    // decoder on the way down, before it reaches the missing end; the expected reason is the
    // nesting and not the cut-off text.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += R"({"array":[)";
    // Each reason is a fragment of the expected message. Similar inputs can fail at different
    // points: 05 starts like a number and is then malformed, while +5, .5 and NaN do not start as
    // one at all.
    const struct {
        QByteArray json;
        const char* reason;
    } cases[] = {
        {"", "expected a typed value"},
        {"5", "expected a typed value"},
        {"{}", "needs a kind"},
        {R"({"color":"red"})", "unknown kind \"color\""},
        {R"({"int":5,"real":5})", "exactly one member"},
        {R"({"int":5} x)", "unexpected text"},
        {R"({"int":5)", "expected '}'"},
        {R"({"int":1.5})", "no fraction"},
        {R"({"int":1e3})", "no fraction"},
        {R"({"int":99999999999999999999})", "64-bit range"},
        {R"({"int":"5"})", "expected a number"},
        {R"({"int":05})", "malformed number"},
        {R"({"int":+5})", "expected a number"},
        {R"({"real":1e400})", "out of range"},
        {R"({"real":NaN})", "expected a number"},
        {R"({"real":"NaN"})", "\"nan\""},
        {R"({"real":.5})", "expected a number"},
        {R"({"bool":1})", "true or false"},
        {R"({"string":"a)", "unterminated string"},
        {"{\"string\":\"a\nb\"}", "control character"},
        {R"({"string":"\x"})", "unknown escape"},
        {R"({"string":"\u12"})", "bad \\u escape"},
        {R"({"data":"!!!"})", "base64"},
        {R"({"date":1e300})", "date out of range"},
        {R"({"date":"2024-01-01"})", "expected a number"},
        {R"({"array":[{"int":1},]})", "expected a typed value"},
        {R"({"array":[5]})", "expected a typed value"},
        {R"({"array":{}})", "expected '['"},
        {R"({"dict":{"a":{"int":1},"a":{"int":2}}})", "duplicate key \"a\""},
        {R"({"dict":{"a":5}})", "expected a typed value"},
        {"{\"string\":\"\xff\"}", "not valid UTF-8"},
        {deep, "nested too deeply"},
    };
    for (const auto& c : cases) {
        QString error;
        const QVariant value = TypedJson::decode(c.json, &error);
        // Only the first 60 bytes are printed, or the deeply nested case would flood the log.
        EXPECT_FALSE(value.isValid()) << c.json.left(60).constData();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.json.left(60).constData() << " gave: " << error.toStdString();
    }
}

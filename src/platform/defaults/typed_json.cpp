/*
 * Turns QVariant values into JSON text in which each value is an object with one member naming its
 * kind, such as {"int":5}, and reads that text back. Writing normalizes the value, then
 * appendTyped and the two body writers recurse into each other, adding to one shared buffer that
 * is thrown away when any part fails. Reading goes through a Parser used for a single run, whose
 * methods share one position and keep the first error. Both directions count nesting against the
 * same limit, so callers must pass the same enclosing level to encode and decode.
 */
#include "platform/defaults/typed_json.h"

#include "platform/defaults/user_defaults.h"

#include <QDateTime>
#include <QStringDecoder>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zelm {

namespace {

// ---------------------------------------------------------------------------------------------
// Writing

void appendString(QByteArray& out, QStringView text)
{
    // Text that needs no escape is copied in runs; flush converts the pending run to UTF-8 in one
    // go. For a"b the quote at index 1 flushes "a", the next run starts at 2, and the last flush
    // adds "b".
    out.append('"');
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(text.mid(runStart, end - runStart).toUtf8());
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i; // a proper pair stays in the run
            continue;
        }
        const char16_t u = c.unicode();
        const bool plain = u >= 0x20 && u != u'"' && u != u'\\' && !c.isSurrogate();
        if (plain)
            continue;
        flush(i);
        runStart = i + 1;
        switch (u) {
        case u'"': out.append("\\\""); break;
        case u'\\': out.append("\\\\"); break;
        case u'\b': out.append("\\b"); break;
        case u'\f': out.append("\\f"); break;
        case u'\n': out.append("\\n"); break;
        case u'\r': out.append("\\r"); break;
        case u'\t': out.append("\\t"); break;
        default: {
            // Control characters, and lone surrogates, which UTF-8 cannot carry.
            char buffer[8];
            // A UTF-16 unit has at most four hex digits, so the escape takes six characters and a
            // terminating zero, which fits the eight bytes.
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(u));
            out.append(buffer);
        }
        }
    }
    flush(n);
    out.append('"');
}

QByteArray shortestDouble(double value)
{
    // to_chars without a precision gives the shortest text that reads back as the same double (0.1
    // stays "0.1") and ignores the locale. It writes no terminating zero, so the length comes from
    // result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

// Declared ahead because the body writers below and appendTyped call each other.
bool appendTyped(QByteArray& out, const QVariant& value, int depth);

// Writes the bare brackets without the {"array":...} wrapper, which appendTyped adds. `depth` is
// the level of the array itself, so elements are one deeper. After a false return `out` holds half
// a value and has to be discarded.
bool appendArrayBody(QByteArray& out, const QVariantList& list, int depth)
{
    out.append('[');
    bool first = true;
    for (const QVariant& element : list) {
        if (!first)
            out.append(',');
        first = false;
        if (!appendTyped(out, element, depth + 1))
            return false;
    }
    out.append(']');
    return true;
}

bool appendDictBody(QByteArray& out, const QVariantMap& map, int depth)
{
    out.append('{');
    bool first = true;
    // QVariantMap iterates in key order, so equal maps give the same text whatever order they were
    // filled in.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, it.key());
        out.append(':');
        if (!appendTyped(out, it.value(), depth + 1))
            return false;
    }
    out.append('}');
    return true;
}

// `depth` is the number of typed values around this one: 0 for the outermost, 1 for an element of
// it, 2 for an element of that. Scalars count as a level too. One value that cannot be written
// makes the entire encoding fail; it is not skipped.
bool appendTyped(QByteArray& out, const QVariant& value, int depth)
{
    if (depth >= TypedJson::kMaxDepth)
        return false;
    if (UserDefaults::isBool(value)) {
        out.append(value.toBool() ? "{\"bool\":true}" : "{\"bool\":false}");
        return true;
    }
    if (UserDefaults::isInteger(value)) {
        out.append("{\"int\":").append(QByteArray::number(value.toLongLong())).append('}');
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        out.append("{\"real\":");
        // JSON has no number for NaN or the infinities, so these go out as quoted words, which
        // parseTyped accepts under "real".
        if (std::isfinite(d))
            out.append(TypedJson::realText(d));
        else
            out.append('"').append(TypedJson::realText(d)).append('"');
        out.append('}');
        return true;
    }
    case QMetaType::QString:
        out.append("{\"string\":");
        appendString(out, value.toString());
        out.append('}');
        return true;
    case QMetaType::QByteArray:
        // The base64 alphabet contains nothing that JSON escapes, so the text can go between the
        // quotes without appendString.
        out.append("{\"data\":\"").append(value.toByteArray().toBase64()).append("\"}");
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // An invalid date has no moment to store, and the limit is the one the reader applies, so
        // no date is written that parseTyped would refuse.
        if (!date.isValid() || std::abs(date.toMSecsSinceEpoch()) >= TypedJson::kMaxDateMSecs)
            return false;
        // Dates are seconds since the epoch with milliseconds as the fraction: 1500 ms becomes
        // 1.5. The time zone is not stored.
        out.append("{\"date\":").append(shortestDouble(double(date.toMSecsSinceEpoch()) / 1000.0)).append('}');
        return true;
    }
    case QMetaType::QVariantList:
        out.append("{\"array\":");
        if (!appendArrayBody(out, value.toList(), depth))
            return false;
        out.append('}');
        return true;
    case QMetaType::QVariantMap:
        out.append("{\"dict\":");
        if (!appendDictBody(out, value.toMap(), depth))
            return false;
        out.append('}');
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

class Parser {
public:
    // Keeps a view of the text, not a copy, so the text must outlive the parser.
    explicit Parser(QByteArrayView input)
        : m_s(input.data())
        , m_n(input.size())
    {
    }

    enum class Body { Typed, Array, Dict };

    // Reads one whole text and is meant to be called once per parser, since position and error are
    // not reset. Failure returns an invalid QVariant, even if part of the value was read. `error`
    // may be null; on success it is cleared.
    QVariant run(Body body, int enclosing, QString* error)
    {
        QVariant result;
        // Checked before anything is consumed, so bad UTF-8 is reported at offset 0, not at the
        // offending byte.
        bool ok = validUtf8();
        if (ok) {
            skipSpace();
            // A bare array or dictionary body is the value's own first level, as when it is
            // written, so whatever is read can be written back.
            m_depth = body == Body::Typed ? enclosing : enclosing + 1;
            switch (body) {
            case Body::Typed:
                ok = parseTyped(result);
                break;
            case Body::Array: {
                QVariantList list;
                ok = parseArrayBody(list);
                result = list;
                break;
            }
            case Body::Dict: {
                QVariantMap map;
                ok = parseDictBody(map);
                result = map;
                break;
            }
            }
        }
        // A complete value followed by more text is an error too: {"int":5} x fails at the x.
        if (ok) {
            skipSpace();
            if (m_pos < m_n)
                ok = fail(QStringLiteral("unexpected text after the value"));
        }
        if (!ok) {
            if (error)
                *error = m_error;
            return {};
        }
        if (error)
            error->clear();
        return result;
    }

private:
    bool validUtf8()
    {
        // Stateless makes a sequence cut off at the end of the input an error; otherwise the
        // decoder would hold it back and wait for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString ignored = decoder.decode(QByteArrayView(m_s, m_n));
        if (decoder.hasError())
            return fail(QStringLiteral("the text is not valid UTF-8"));
        return true;
    }

    // Records the message with the current byte offset and returns false, so callers can return
    // its result directly. Callers move m_pos back to the offending token first. Only the first
    // message is kept, so a failure passed up through outer values keeps its precise place.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty()) {
            if (m_pos >= m_n)
                m_error = QStringLiteral("at the end of the text: %1").arg(message);
            else
                m_error = QStringLiteral("at offset %1: %2").arg(m_pos).arg(message);
        }
        return false;
    }

    void skipSpace()
    {
        // Just the four whitespace characters of JSON; isspace would also let vertical tab and
        // form feed through.
        while (m_pos < m_n && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\n' || m_s[m_pos] == '\r'))
            ++m_pos;
    }

    // False at the end of the text, so callers need no bounds check of their own.
    bool peek(char c) const { return m_pos < m_n && m_s[m_pos] == c; }

    bool expect(char c, const char* what)
    {
        if (!peek(c))
            return fail(QStringLiteral("expected %1").arg(QLatin1String(what)));
        ++m_pos;
        return true;
    }

    // Leaves the position alone and records no error on a mismatch, so the caller can try another
    // word. What follows the word is not looked at: in {"bool":truex} the x is caught when the
    // closing brace is expected.
    bool literal(const char* word)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_n - m_pos < length || std::memcmp(m_s + m_pos, word, size_t(length)) != 0)
            return false;
        m_pos += length;
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool parseString(QString& out)
    {
        if (!expect('"', "a string"))
            return false;
        out.clear();
        qsizetype runStart = m_pos;
        // Runs end only at ASCII bytes, so each run is whole UTF-8 (checked up front).
        auto flush = [&] {
            if (m_pos > runStart)
                out.append(QString::fromUtf8(m_s + runStart, m_pos - runStart));
        };
        while (true) {
            if (m_pos >= m_n)
                return fail(QStringLiteral("unterminated string"));
            // Unsigned, because bytes of multi-byte UTF-8 characters would be negative in a signed
            // char and fail the control character test below.
            const auto c = static_cast<unsigned char>(m_s[m_pos]);
            if (c == '"') {
                flush();
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return fail(QStringLiteral("control character in a string (escape it)"));
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            // The run has to be copied before the position moves past the backslash, or the
            // backslash would become part of the string.
            flush();
            ++m_pos;
            if (m_pos >= m_n)
                return fail(QStringLiteral("unterminated string"));
            const char e = m_s[m_pos++];
            switch (e) {
            case '"': out.append(QLatin1Char('"')); break;
            case '\\': out.append(QLatin1Char('\\')); break;
            case '/': out.append(QLatin1Char('/')); break;
            case 'b': out.append(QLatin1Char('\b')); break;
            case 'f': out.append(QLatin1Char('\f')); break;
            case 'n': out.append(QLatin1Char('\n')); break;
            case 'r': out.append(QLatin1Char('\r')); break;
            case 't': out.append(QLatin1Char('\t')); break;
            case 'u': {
                // The position is just after the u here, so stepping back two puts the error on
                // the backslash. The digits are read by index and the position moves only once all
                // four are good, which keeps that step right inside the loop as well.
                if (m_n - m_pos < 4) {
                    m_pos -= 2;
                    return fail(QStringLiteral("bad \\u escape"));
                }
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(m_s[m_pos + i]);
                    if (digit < 0) {
                        m_pos -= 2;
                        return fail(QStringLiteral("bad \\u escape"));
                    }
                    code = code * 16 + digit;
                }
                m_pos += 4;
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                m_pos -= 2;
                return fail(QStringLiteral("unknown escape in a string"));
            }
            runStart = m_pos;
        }
    }

    // A JSON number, strictly by the grammar; isInteger when it has no fraction or exponent.
    bool numberToken(QByteArrayView& token, bool& isInteger)
    {
        const qsizetype start = m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (m_pos < m_n && m_s[m_pos] >= '0' && m_s[m_pos] <= '9')
                ++m_pos;
            return m_pos - from;
        };
        if (peek('-'))
            ++m_pos;
        // A leading zero stands alone: for 012 only the 0 is taken here, and the check for
        // trailing characters then refuses the number.
        if (peek('0')) {
            ++m_pos;
        } else if (digits() == 0) {
            m_pos = start;
            return fail(QStringLiteral("expected a number"));
        }
        isInteger = true;
        if (peek('.')) {
            ++m_pos;
            isInteger = false;
            if (digits() == 0)
                return fail(QStringLiteral("expected digits after the decimal point"));
        }
        if (peek('e') || peek('E')) {
            ++m_pos;
            isInteger = false;
            if (peek('+') || peek('-'))
                ++m_pos;
            if (digits() == 0)
                return fail(QStringLiteral("expected digits in the exponent"));
        }
        // Catches text stuck to the number, such as 012, 0x10 or 1.5.2, and reports it at the
        // start of the number.
        if (m_pos < m_n && (std::isalnum(static_cast<unsigned char>(m_s[m_pos])) || m_s[m_pos] == '.')) {
            m_pos = start;
            return fail(QStringLiteral("malformed number"));
        }
        token = QByteArrayView(m_s + start, m_pos - start);
        return true;
    }

    bool parseDouble(double& out)
    {
        const qsizetype start = m_pos;
        QByteArrayView token;
        bool isInteger = false;
        if (!numberToken(token, isInteger))
            return false;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), out);
        // from_chars reports 1e999 and 1e-999 with the same code and leaves `out` unset; strtod
        // tells them apart, giving infinity for the first and zero for the second.
        if (result.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest value (zero or a subnormal); overflow is refused.
            errno = 0;
            // The token is a view into the text with no terminating zero, which strtod needs,
            // hence the copy.
            const double value = std::strtod(token.toByteArray().constData(), nullptr);
            if (std::isinf(value)) {
                m_pos = start;
                return fail(QStringLiteral("number out of range"));
            }
            out = value;
            return true;
        }
        if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
            m_pos = start;
            return fail(QStringLiteral("malformed number"));
        }
        return true;
    }

    bool parseTyped(QVariant& out)
    {
        // Counts this value itself, so the outermost one with nothing enclosing it has m_depth 1
        // where appendTyped has depth 0. Comparing with > here and >= there puts the limit at the
        // same nesting.
        if (++m_depth > TypedJson::kMaxDepth)
            return fail(QStringLiteral("values nested too deeply"));
        if (!expect('{', "a typed value such as {\"int\":5}"))
            return false;
        skipSpace();
        if (peek('}'))
            return fail(QStringLiteral("a typed value needs a kind, such as {\"int\":5}"));
        // kindAt and valueAt are kept so that an error found after reading a token can point at
        // its start.
        const qsizetype kindAt = m_pos;
        QString kind;
        if (!parseString(kind))
            return false;
        skipSpace();
        if (!expect(':', "':'"))
            return false;
        skipSpace();
        const qsizetype valueAt = m_pos;
        if (kind == QLatin1String("bool")) {
            if (literal("true"))
                out = true;
            else if (literal("false"))
                out = false;
            else
                return fail(QStringLiteral("a bool is true or false"));
        } else if (kind == QLatin1String("int")) {
            QByteArrayView token;
            bool isInteger = false;
            if (!numberToken(token, isInteger))
                return false;
            // The form decides, not the value: 5.0 and 1e3 are refused although both are whole
            // numbers.
            if (!isInteger) {
                m_pos = valueAt;
                return fail(QStringLiteral("an int has no fraction or exponent (use \"real\")"));
            }
            qint64 n = 0;
            const auto result = std::from_chars(token.data(), token.data() + token.size(), n);
            // 9223372036854775807 is the largest int accepted; one more is refused instead of
            // wrapping or turning into a real.
            if (result.ec != std::errc()) {
                m_pos = valueAt;
                return fail(QStringLiteral("int out of the 64-bit range"));
            }
            out = QVariant(n);
        } else if (kind == QLatin1String("real")) {
            if (peek('"')) {
                QString word;
                if (!parseString(word))
                    return false;
                if (word == QLatin1String("nan")) {
                    out = std::numeric_limits<double>::quiet_NaN();
                } else if (word == QLatin1String("inf")) {
                    out = std::numeric_limits<double>::infinity();
                } else if (word == QLatin1String("-inf")) {
                    out = -std::numeric_limits<double>::infinity();
                } else {
                    m_pos = valueAt;
                    return fail(QStringLiteral("a real is a number, \"nan\", \"inf\" or \"-inf\""));
                }
            } else {
                // A number without a fraction is fine here: {"real":2} gives the double 2.0, since
                // the kind sets the type.
                double d = 0;
                if (!parseDouble(d))
                    return false;
                out = d;
            }
        } else if (kind == QLatin1String("string")) {
            QString s;
            if (!parseString(s))
                return false;
            out = s;
        } else if (kind == QLatin1String("data")) {
            QString text;
            if (!parseString(text))
                return false;
            // The abort option makes a stray character an error, where the default would skip it.
            // The ASCII test looks at the original text because toLatin1 replaces characters it
            // cannot represent.
            const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            bool ascii = true;
            for (QChar c : std::as_const(text))
                ascii = ascii && c.unicode() < 0x80;
            if (!decoded || !ascii) {
                m_pos = valueAt;
                return fail(QStringLiteral("data is not valid base64"));
            }
            out = *decoded;
        } else if (kind == QLatin1String("date")) {
            double seconds = 0;
            if (!parseDouble(seconds))
                return false;
            // QDateTime's range is far wider; this keeps milliseconds exact in a double.
            if (!(std::abs(seconds) * 1000.0 < double(TypedJson::kMaxDateMSecs))) {
                m_pos = valueAt;
                return fail(QStringLiteral("date out of range"));
            }
            // Rounded, not truncated: 1.005 * 1000.0 comes out just below 1005, and cutting it off
            // would lose a millisecond. The result is in UTC whatever zone the written date had.
            out = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
        } else if (kind == QLatin1String("array")) {
            QVariantList list;
            if (!parseArrayBody(list))
                return false;
            out = list;
        } else if (kind == QLatin1String("dict")) {
            QVariantMap map;
            if (!parseDictBody(map))
                return false;
            out = map;
        } else {
            m_pos = kindAt;
            return fail(QStringLiteral("unknown kind \"%1\" (expected bool, int, real, string, data, date, array or dict)")
                            .arg(kind));
        }
        skipSpace();
        if (peek(','))
            return fail(QStringLiteral("a typed value has exactly one member"));
        if (!expect('}', "'}'"))
            return false;
        // Leaves the level again so that the next sibling starts from the same count. Failing
        // paths skip this, which is harmless because the first failure ends the run.
        --m_depth;
        return true;
    }

    bool parseArrayBody(QVariantList& out)
    {
        if (!expect('[', "'['"))
            return false;
        skipSpace();
        // The empty array is handled before the loop, which requires an element after each comma;
        // so [] is accepted and a trailing comma is refused.
        if (peek(']')) {
            ++m_pos;
            return true;
        }
        while (true) {
            skipSpace();
            QVariant element;
            if (!parseTyped(element))
                return false;
            out.append(element);
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            return expect(']', "',' or ']'");
        }
    }

    bool parseDictBody(QVariantMap& out)
    {
        if (!expect('{', "'{'"))
            return false;
        skipSpace();
        if (peek('}')) {
            ++m_pos;
            return true;
        }
        while (true) {
            skipSpace();
            const qsizetype keyAt = m_pos;
            QString key;
            if (!parseString(key))
                return false;
            if (out.contains(key)) {
                m_pos = keyAt;
                return fail(QStringLiteral("duplicate key \"%1\"").arg(key));
            }
            skipSpace();
            if (!expect(':', "':'"))
                return false;
            skipSpace();
            QVariant value;
            if (!parseTyped(value))
                return false;
            out.insert(key, value);
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            return expect('}', "',' or '}'");
        }
    }

    const char* m_s;
    qsizetype m_n;
    // A byte offset into the UTF-8 text, not a character index; error messages quote it as it is.
    qsizetype m_pos = 0;
    // Typed values currently open, including the enclosing levels that run was given.
    int m_depth = 0;
    QString m_error;
};

} // namespace

// `enclosing` is how many levels will surround the value where it is stored. An empty result means
// failure; it cannot be mistaken for a value, as even the shortest one has its braces and kind.
QByteArray TypedJson::encode(const QVariant& value, int enclosing)
{
    QByteArray out;
    if (!appendTyped(out, UserDefaults::normalized(value), enclosing))
        return {};
    return out;
}

QByteArray TypedJson::encodeSuite(const QVariantMap& values)
{
    // The suite is the outermost dictionary at level 0, which puts its values at level 1, the
    // level the body encoders start from.
    return encode(values, 0);
}

// A body stored in a suite is its value's own level, one inside the suite.
QByteArray TypedJson::encodeArrayBody(const QVariantList& list)
{
    const QVariant normal = UserDefaults::normalized(list);
    QByteArray out;
    // The validity check has to come first: toList() of an invalid QVariant is an empty list, so a
    // failed normalization would be stored as [].
    if (!normal.isValid() || !appendArrayBody(out, normal.toList(), 1))
        return {};
    return out;
}

QByteArray TypedJson::encodeDictBody(const QVariantMap& map)
{
    const QVariant normal = UserDefaults::normalized(map);
    QByteArray out;
    // As for arrays, a failed normalization must not pass for an empty dictionary.
    if (!normal.isValid() || !appendDictBody(out, normal.toMap(), 1))
        return {};
    return out;
}

// The parser lives for this one expression, so `json` need only stay valid during the call.
QVariant TypedJson::decode(QByteArrayView json, QString* error, int enclosing)
{
    return Parser(json).run(Parser::Body::Typed, enclosing, error);
}

QVariant TypedJson::decodeArrayBody(QByteArrayView json, QString* error)
{
    // The text [] gives a valid QVariant holding an empty list, which callers can tell from the
    // invalid one of a failure.
    return Parser(json).run(Parser::Body::Array, 1, error);
}

QVariant TypedJson::decodeDictBody(QByteArrayView json, QString* error)
{
    return Parser(json).run(Parser::Body::Dict, 1, error);
}

// Gives the words for non-finite values without quotes; appendTyped adds them where JSON needs
// them.
QByteArray TypedJson::realText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("inf") : QByteArrayLiteral("-inf");
    QByteArray text = shortestDouble(value);
    // "2.0" rather than "2", so a plain JSON reader also sees a real.
    bool integral = true;
    for (char c : std::as_const(text))
        integral = integral && (c == '-' || (c >= '0' && c <= '9'));
    // Text with an exponent is left alone: 1e+23 already reads as a real, and 1e+23.0 would not be
    // a JSON number. Negative zero becomes -0.0 and keeps its sign.
    if (integral)
        text.append(".0");
    return text;
}

} // namespace zelm

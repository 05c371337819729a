#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace zelm {

// Typed JSON: a value of user defaults written as JSON that keeps its kind, one object with a
// single member naming the kind:
//   {"bool":true} {"int":5} {"real":0.5} {"string":"x"} {"data":"<base64>"}
//   {"date":<seconds since 1970-01-01 UTC>} {"array":[<typed>,...]} {"dict":{"key":<typed>,...}}
// A real that JSON cannot hold is written as the string "nan", "inf" or "-inf".
// docs/defaults-format.md is the reference; other programs depend on it.
class TypedJson {
public:
    // Nesting deeper than this is refused, so hostile input cannot exhaust the stack. Levels count
    // from the suite, its first level, so a value holds at most kMaxDepth - 1 and a whole suite
    // of values that were accepted can always be written out.
    static constexpr int kMaxDepth = 256;
    // Dates are kept within ±1e15 ms of 1970 (about 31,700 years), where a double of seconds
    // still holds every millisecond.
    static constexpr qint64 kMaxDateMSecs = 1'000'000'000'000'000;

    // The compact typed JSON of a value of the stored kinds (see UserDefaults::normalized), or
    // an empty array for a value of no storable kind (an invalid date among them). `enclosing`:
    // the levels around the value, 1 for a value of a suite, 2 for a member of one of its
    // dictionaries.
    static QByteArray encode(const QVariant& value, int enclosing = 1);
    // A whole suite as {"dict":{"key":<typed>,...}}.
    static QByteArray encodeSuite(const QVariantMap& values);
    // The untagged bodies used for arrays and dictionaries inside a suite file:
    // "[<typed>,...]" and "{"key":<typed>,...}".
    static QByteArray encodeArrayBody(const QVariantList& list);
    static QByteArray encodeDictBody(const QVariantMap& map);

    // Strict parsers: UTF-8, exactly one value with nothing but white space after it.
    // On failure they return an invalid QVariant and, when error is given, a one-line reason.
    static QVariant decode(QByteArrayView json, QString* error = nullptr, int enclosing = 1);
    static QVariant decodeArrayBody(QByteArrayView json, QString* error = nullptr);
    static QVariant decodeDictBody(QByteArrayView json, QString* error = nullptr);

    // The shortest text that reads back as exactly this double; "nan", "inf", "-inf" otherwise.
    static QByteArray realText(double value);
};

} // namespace zelm

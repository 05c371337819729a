// zelm-defaults: reads and writes Zelm's user defaults from the shell.
//
//   zelm-defaults read DOMAIN [KEY]       typed JSON of KEY, or of the whole suite as {"dict":{...}}
//   zelm-defaults write DOMAIN KEY VALUE  VALUE is typed JSON
//   zelm-defaults delete DOMAIN KEY
//
// Exit status: 0 done; 1 the key is absent (read), the suite cannot be read or written, or what
// was read cannot be printed;
// 2 wrong usage, a wrong DOMAIN or a VALUE that is not typed JSON (nothing is written).

#include "platform/defaults/sqlite_defaults.h"
#include "platform/defaults/typed_json.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

using namespace zelm;

namespace {

constexpr int kDone = 0;
constexpr int kAbsent = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: zelm-defaults read DOMAIN [KEY]\n"
    "       zelm-defaults write DOMAIN KEY VALUE\n"
    "       zelm-defaults delete DOMAIN KEY\n"
    "DOMAIN is \"standard\" or \"group.app.Zelm\".\n"
    "VALUE is typed JSON: {\"bool\":true} {\"int\":5} {\"real\":0.5} {\"string\":\"x\"} {\"data\":\"<base64>\"}\n"
    "  {\"date\":<seconds since 1970-01-01 UTC>} {\"array\":[<typed>,...]} {\"dict\":{\"key\":<typed>,...}}\n";

void printError(const QString& message)
{
    std::fprintf(stderr, "zelm-defaults: %s\n", message.toUtf8().constData());
}

int usageError(const QString& message)
{
    printError(message);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Library warnings (a suite that cannot be opened, a stored value that cannot be read) are the
// user's answer here, so they go out plainly.
void messageHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    printError(message);
}

bool decodeArgument(const char* argument, QString& out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(argument, qsizetype(std::strlen(argument))));
    return !decoder.hasError();
}

// False, with a message, for a value typed JSON cannot hold (one stored before values were
// limited to the depth a whole suite can print).
bool printJson(const QByteArray& json)
{
    if (json.isEmpty()) {
        printError(QStringLiteral("the value cannot be printed as typed JSON (nested more than %1 levels deep)")
                       .arg(TypedJson::kMaxDepth));
        return false;
    }
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return true;
}

bool printValue(const QVariant& value)
{
    return printJson(TypedJson::encode(value));
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(messageHandler);

    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsageText, stdout);
        return kDone;
    }
    if (argc < 3)
        return usageError(QStringLiteral("missing arguments"));

    QStringList args;
    for (int i = 1; i < argc; ++i) {
        QString text;
        if (!decodeArgument(argv[i], text))
            return usageError(QStringLiteral("argument %1 is not valid UTF-8").arg(i));
        args.append(text);
    }
    const QString command = args.at(0);
    const QString domain = args.at(1);

    int expected = 0;
    if (command == QLatin1String("read")) {
        if (args.size() != 2 && args.size() != 3)
            return usageError(QStringLiteral("read takes DOMAIN and an optional KEY"));
        expected = args.size();
    } else if (command == QLatin1String("write")) {
        expected = 4;
    } else if (command == QLatin1String("delete")) {
        expected = 3;
    } else {
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    }
    if (args.size() != expected)
        return usageError(QStringLiteral("%1 takes %2").arg(command, command == QLatin1String("write") ? QStringLiteral("DOMAIN KEY VALUE")
                                                                                                     : QStringLiteral("DOMAIN KEY")));
    if (domain != QLatin1String(SqliteDefaultsSuites::kStandardSuiteName)
        && domain != QLatin1String(DefaultsSuites::kGroupSuiteName)) {
        return usageError(QStringLiteral("unknown DOMAIN \"%1\"").arg(domain));
    }
    const QString key = args.size() > 2 ? args.at(2) : QString();
    if (args.size() > 2 && key.isEmpty())
        return usageError(QStringLiteral("KEY must not be empty"));

    QVariant value;
    if (command == QLatin1String("write")) {
        QString error;
        value = TypedJson::decode(QByteArrayView(argv[4], qsizetype(std::strlen(argv[4]))), &error);
        if (!value.isValid()) {
            printError(QStringLiteral("VALUE is not typed JSON: %1").arg(error));
            return kUsage;
        }
    }

    const QString path = SqliteDefaultsSuites::suitePath(SqliteDefaultsSuites::defaultDirectory(), domain);
    // Reading or deleting never creates a suite that is not there.
    if (command != QLatin1String("write") && !QFileInfo::exists(path)) {
        if (command == QLatin1String("read") && key.isEmpty()) {
            printJson(TypedJson::encodeSuite({}));
            return kDone;
        }
        return command == QLatin1String("read") ? kAbsent : kDone;
    }

    SqliteDefaults suite(path);
    if (!suite.isOpen())
        return kAbsent; // the library has said why

    if (command == QLatin1String("read")) {
        if (key.isEmpty())
            return printJson(TypedJson::encodeSuite(suite.dictionaryRepresentation())) ? kDone : kAbsent;
        const QVariant stored = suite.object(key);
        if (!stored.isValid())
            return kAbsent;
        return printValue(stored) ? kDone : kAbsent;
    }
    if (command == QLatin1String("write"))
        return suite.trySet(key, value) ? kDone : kAbsent;
    return suite.tryRemove(key) ? kDone : kAbsent;
}

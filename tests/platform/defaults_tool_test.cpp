/*
 * Runs the zelm-defaults command line tool as a separate process and checks its exit codes, output
 * and effect on the suite files. The fixture points XDG_CONFIG_HOME at a temporary folder, and
 * run() starts the tool with that environment and collects what it printed. Some tests open the
 * same files through SqliteDefaults, to show that the tool and the library agree on format and
 * locking. The exit codes relied on are 0 for success, 1 for reading a key that is not there and 2
 * for refused input.
 */
#include "platform/defaults/sqlite_defaults.h"
#include "platform/defaults/typed_json.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace zelm;

namespace {

struct ToolRun {
    // -1 stands for a run that did not end normally, so a crash cannot be mistaken for one of the
    // tool's own codes.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class DefaultsToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tool = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/tools/zelm-defaults");
        // Without ZELM_BINARY_DIR the path starts at /tools and the check fails here. A fatal
        // failure in SetUp() keeps the test body from running.
        ASSERT_TRUE(QFileInfo(m_tool).isExecutable()) << "build the zelm-defaults target: " << m_tool.toStdString();
        // The tool still needs the rest of the environment, such as library paths, so only the
        // config folder is replaced. Without that line the tests would read and write the user's
        // own settings.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    }

    ToolRun run(const QStringList& args) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(m_tool, args);
        process.waitForFinished(20000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // Has to name the folder the tool derives from XDG_CONFIG_HOME, because tests open the suite
    // directly through this path.
    QString suiteDir() const { return m_config.path() + QStringLiteral("/zelm/defaults"); }
    QString groupPath() const { return SqliteDefaultsSuites::suitePath(suiteDir(), QStringLiteral("group.app.Zelm")); }

    QTemporaryDir m_config;
    QString m_tool;
    QProcessEnvironment m_env;
};

const QString kGroup = QStringLiteral("group.app.Zelm");

} // namespace

TEST_F(DefaultsToolTest, ExitCodesAndOutputs)
{
    // The rows run in order on one config folder, and later rows rely on earlier ones. "k" is
    // first missing, becomes int 5 and then real 5.0, has to survive the refused writes, and is
    // deleted at the end. Moving or inserting a row can change what the following ones should
    // print.
    const struct {
        QStringList args;
        int exitCode;
        const char* out; // exact stdout
        const char* err; // contained in stderr
    } cases[] = {
        {{QStringLiteral("read"), kGroup}, 0, "{\"dict\":{}}\n", ""},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k")}, 1, "", ""},
        {{QStringLiteral("delete"), kGroup, QStringLiteral("k")}, 0, "", ""},
        {{QStringLiteral("write"), kGroup, QStringLiteral("k"), QStringLiteral(R"({"int":5})")}, 0, "", ""},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k")}, 0, "{\"int\":5}\n", ""},
        {{QStringLiteral("write"), kGroup, QStringLiteral("k"), QStringLiteral(" { \"real\" : 5 } ")}, 0, "", ""},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k")}, 0, "{\"real\":5.0}\n", ""},
        {{QStringLiteral("write"), QStringLiteral("standard"), QStringLiteral("n"),
          QStringLiteral(R"({"dict":{"é":{"array":[{"date":1.5},{"data":"AAE="}]}}})")},
         0, "", ""},
        {{QStringLiteral("read"), QStringLiteral("standard")}, 0,
         "{\"dict\":{\"n\":{\"dict\":{\"é\":{\"array\":[{\"date\":1.5},{\"data\":\"AAE=\"}]}}}}}\n", ""},
        // Refused input: exit 2, and the stored 5.0 stays.
        {{QStringLiteral("write"), kGroup, QStringLiteral("k"), QStringLiteral(R"({"int":)")}, 2, "", "not typed JSON"},
        {{QStringLiteral("write"), kGroup, QStringLiteral("k"), QStringLiteral(R"({"colour":"red"})")}, 2, "",
         "unknown kind \"colour\""},
        {{QStringLiteral("write"), kGroup, QStringLiteral("k"), QStringLiteral("5")}, 2, "", "not typed JSON"},
        {{QStringLiteral("write"), QStringLiteral("group.other"), QStringLiteral("k"), QStringLiteral(R"({"int":1})")}, 2,
         "", "unknown DOMAIN"},
        {{QStringLiteral("write"), kGroup, QStringLiteral("k")}, 2, "", "usage:"},
        {{QStringLiteral("write"), kGroup, QStringLiteral(""), QStringLiteral(R"({"int":1})")}, 2, "", "KEY"},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k"), QStringLiteral("extra")}, 2, "", "usage:"},
        {{QStringLiteral("delete"), kGroup}, 2, "", "usage:"},
        {{QStringLiteral("list"), kGroup}, 2, "", "unknown command"},
        {{}, 2, "", "usage:"},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k")}, 0, "{\"real\":5.0}\n", ""},
        {{QStringLiteral("delete"), kGroup, QStringLiteral("k")}, 0, "", ""},
        {{QStringLiteral("read"), kGroup, QStringLiteral("k")}, 1, "", ""},
    };
    int row = 0;
    for (const auto& c : cases) {
        const ToolRun result = run(c.args);
        // The row number tells apart rows with the same arguments, such as the repeated reads of
        // "k".
        const std::string label = std::to_string(row++) + ": " + c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode) << label << "\n" << result.err.constData();
        EXPECT_EQ(result.out, QByteArray(c.out)) << label;
        // An empty expectation is contained in any text, so rows with "" for err leave stderr
        // unchecked.
        EXPECT_TRUE(result.err.contains(c.err)) << label << " stderr: " << result.err.constData();
    }
}

// Levels count from the suite: the deepest value "write" accepts still prints within the whole
// suite, and one level more is refused when writing, never found out when reading.
TEST_F(DefaultsToolTest, WhatWriteAcceptsTheWholeSuiteReads)
{
    // The innermost value is level 1, and the loop wraps it kMaxDepth - 2 times, giving kMaxDepth
    // - 1 levels; the suite's own dictionary is the last one. With a limit of 4, for example, it
    // would be two arrays around the integer: 3 levels, and 4 with the suite.
    QString deepest = QStringLiteral(R"({"int":1})");
    for (int level = 2; level < TypedJson::kMaxDepth; ++level)
        deepest = QStringLiteral(R"({"array":[)") + deepest + QStringLiteral("]}");
    const ToolRun written = run({QStringLiteral("write"), QStringLiteral("standard"), QStringLiteral("deep"), deepest});
    ASSERT_EQ(written.exitCode, 0) << written.err.constData();

    const ToolRun key = run({QStringLiteral("read"), QStringLiteral("standard"), QStringLiteral("deep")});
    EXPECT_EQ(key.exitCode, 0) << key.err.constData();
    EXPECT_EQ(key.out, deepest.toUtf8() + '\n');
    const ToolRun whole = run({QStringLiteral("read"), QStringLiteral("standard")});
    EXPECT_EQ(whole.exitCode, 0) << whole.err.constData();
    // The whole suite prints as one typed dictionary, with the deep value unchanged inside it.
    EXPECT_EQ(whole.out, QByteArray(R"({"dict":{"deep":)") + deepest.toUtf8() + "}}\n");

    // One more array makes kMaxDepth levels, which the suite around it would push past the limit.
    const QString deeper = QStringLiteral(R"({"array":[)") + deepest + QStringLiteral("]}");
    const ToolRun refused = run({QStringLiteral("write"), QStringLiteral("standard"), QStringLiteral("deeper"), deeper});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("nested too deeply")) << refused.err.constData();
    // The refused value must have left nothing behind that stops the whole suite from printing.
    EXPECT_EQ(run({QStringLiteral("read"), QStringLiteral("standard")}).exitCode, 0);
}

TEST_F(DefaultsToolTest, ReadingNeverCreatesASuite)
{
    EXPECT_EQ(run({QStringLiteral("read"), kGroup, QStringLiteral("k")}).exitCode, 1);
    // Deleting what is not there counts as success, unlike reading it, and must not create the
    // suite file either.
    EXPECT_EQ(run({QStringLiteral("delete"), kGroup, QStringLiteral("k")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(groupPath()));
}

TEST_F(DefaultsToolTest, SharesTheFileWithTheLibrary)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC);
    {
        SqliteDefaults suite(groupPath());
        suite.set(QStringLiteral("when"), when);
        suite.set(QStringLiteral("words"), QVariantMap{{QStringLiteral("2024-06-01"), 12}});
    }
    // Dates are written as seconds since 1970 with a fraction: 1700000000250 ms become
    // 1700000000.25. The library stored the date, and the tool has to print it without losing the
    // 250 ms.
    EXPECT_EQ(run({QStringLiteral("read"), kGroup, QStringLiteral("when")}).out, QByteArray("{\"date\":1700000000.25}\n"));
    EXPECT_EQ(run({QStringLiteral("read"), kGroup, QStringLiteral("words")}).out,
              QByteArray("{\"dict\":{\"2024-06-01\":{\"int\":12}}}\n"));

    ASSERT_EQ(run({QStringLiteral("write"), kGroup, QStringLiteral("flag"), QStringLiteral(R"({"bool":true})")}).exitCode, 0);
    SqliteDefaults suite(groupPath());
    // The opposite direction: a value written by the tool must arrive in the library as a bool and
    // not as the number 1.
    EXPECT_TRUE(UserDefaults::isBool(suite.object(QStringLiteral("flag"))));
    EXPECT_EQ(suite.object(QStringLiteral("when")).toDateTime(), when);
}

TEST_F(DefaultsToolTest, TwoProcessesWritingAtOnceLoseNoWrite)
{
    constexpr int kWrites = 30;
    // Each writer is a shell loop of separate zelm-defaults processes: every write opens,
    // writes and closes the file while the other loop does the same.
    const QString script = QStringLiteral(
        "i=0; while [ $i -lt %1 ]; do \"$0\" write group.app.Zelm \"$1.$i\" \"{\\\"int\\\":$i}\" || exit 9; i=$((i+1)); done");
    QProcess a, b;
    for (QProcess* p : {&a, &b})
        p->setProcessEnvironment(m_env);
    // With -c, the shell takes the next argument as $0 and the one after it as $1, so $0 is the
    // tool and $1 the key prefix. Only %1, the number of rounds, is filled in by arg(). Exit code
    // 9 tells a failed write from a completed loop.
    a.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.arg(kWrites), m_tool, QStringLiteral("a")});
    b.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.arg(kWrites), m_tool, QStringLiteral("b")});
    // And this process writes too, through the library.
    for (int i = 0; i < kWrites; ++i) {
        // Opened and closed again for every value, like the tool does, so that opening and closing
        // also overlap with the other writers.
        SqliteDefaults suite(groupPath());
        suite.set(QStringLiteral("c.%1").arg(i), i);
    }
    // Both loops must have ended before the rows are counted. The long limit allows for 30 process
    // starts in each.
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().constData();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().constData();

    const QVariantMap all = SqliteDefaults(groupPath()).dictionaryRepresentation();
    // Three writers with 30 keys each and prefixes that never collide make 90 rows. The loop below
    // also checks the values, so a row with the wrong content fails too.
    EXPECT_EQ(all.size(), 3 * kWrites);
    for (const char* prefix : {"a", "b", "c"})
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(all.value(QStringLiteral("%1.%2").arg(QLatin1String(prefix)).arg(i)), QVariant(qint64(i)))
                << prefix << i;
}

/*
 * Exercises the SQLite-backed defaults store on real files in a temporary folder. SqliteDefaults
 * is opened straight on a path, while SqliteDefaultsSuites hands out the standard and group suites
 * of a folder. Many tests write through one side and check through the other: execRaw() and
 * queryText() open their own SQLite connections and so stand for another program using the same
 * file. Values are mostly compared as typed JSON, so a changed kind fails just as a changed value
 * does. Beyond round trips, the tests cover file modes, queued change signals, locking between
 * writers, damaged rows and files that must stay as they are.
 */
#include "platform/defaults/sqlite_defaults.h"
#include "platform/defaults/typed_json.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSize>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace zelm;

namespace {

int fileMode(const QString& path)
{
    // The -1 for a failed stat() can equal no real mode, so a missing file fails the comparison in
    // the caller. The mask drops the file type bits and leaves the nine permission bits.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Raw SQL on a suite file, as another program would do it.
void execRaw(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // ASSERT in a helper leaves the helper, not the test, so the calling test runs on after a
    // failure here.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The suite under test may hold a lock on the same file; this waits up to two seconds for it
    // instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // The message is allocated by SQLite and has to be released by it. After a successful exec the
    // pointer is null, which sqlite3_free() accepts.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Gives the first column of the first row as text, whatever its storage class, so an integer 3
// comes back as "3". A failed query, no row and SQL NULL all come back as an empty string, which
// is why callers compare with text that is not empty.
QString queryText(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* statement = nullptr;
    QString result;
    // The column text belongs to the statement and dies with it, so it is copied into the QString
    // before the finalize below.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The statement goes before the connection, because sqlite3_close() refuses to close while a
    // statement is alive. Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Same value and same kinds all the way down: 1 and 1.0 differ here.
QByteArray typed(const QVariant& value)
{
    // Comparing encoded text also lets NaN match NaN, since both are written as "nan"; == on the
    // doubles would say they differ.
    return TypedJson::encode(value);
}

// A new fixture object, and with it a new temporary folder, is made for each test, so no suite
// file survives from one test to the next. The folders below m_dir do not exist at first; a test
// either leaves their creation to the store or makes them itself.
class SqliteDefaultsTest : public ::testing::Test {
protected:
    QString dir() const { return m_dir.path() + QStringLiteral("/zelm/defaults"); }
    QString groupPath() const { return SqliteDefaultsSuites::suitePath(dir(), QLatin1String(DefaultsSuites::kGroupSuiteName)); }

    QTemporaryDir m_dir;
};

// Holds the ends and odd spots of the kinds as well as plain values: the largest 64-bit integer, a
// whole number stored as a real, NaN and infinity, bytes with an embedded zero, empty values that
// must not read as missing, and containers that mix kinds.
const QVariantMap& everyKind()
{
    static const QVariantMap values{
        {QStringLiteral("bool"), true},
        {QStringLiteral("boolFalse"), false},
        {QStringLiteral("int"), qint64(-42)},
        {QStringLiteral("intMax"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("realWhole"), 3.0},
        {QStringLiteral("realNaN"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("realInf"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("string"), QStringLiteral("Grüße \U0001F600")},
        {QStringLiteral("stringEmpty"), QString()},
        {QStringLiteral("data"), QByteArray("\x00\xff\x10", 3)},
        {QStringLiteral("dataEmpty"), QByteArray()},
        {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC)},
        {QStringLiteral("array"), QVariantList{qint64(1), 1.0, QStringLiteral("1"), true}},
        {QStringLiteral("dict"),
         QVariantMap{{QStringLiteral("nested"), QVariantList{QVariantMap{{QStringLiteral("n"), 2.0}}, QByteArray("x")}},
                     {QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}}},
    };
    return values;
}

} // namespace

TEST_F(SqliteDefaultsTest, EveryKindRoundTripsThroughTheFile)
{
    {
        // The inner scope closes the writer before the reader opens, so the values below must come
        // from the file and not from anything the writer still holds in memory.
        SqliteDefaults writer(groupPath());
        ASSERT_TRUE(writer.isOpen()) << writer.lastError().toStdString();
        for (auto it = everyKind().cbegin(); it != everyKind().cend(); ++it)
            EXPECT_TRUE(writer.trySet(it.key(), it.value())) << it.key().toStdString();
        writer.set(QStringLiteral("fromInt"), 7); // int normalised to a 64-bit integer
        writer.set(QStringLiteral("fromList"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    SqliteDefaults reader(groupPath());
    for (auto it = everyKind().cbegin(); it != everyKind().cend(); ++it)
        EXPECT_EQ(typed(reader.object(it.key())), typed(it.value())) << it.key().toStdString();
    EXPECT_TRUE(UserDefaults::isInteger(reader.object(QStringLiteral("int"))));
    EXPECT_EQ(reader.object(QStringLiteral("realWhole")).typeId(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(reader.object(QStringLiteral("realNaN")).toDouble()));
    // An empty string is a stored value; it must not be taken for a missing key.
    EXPECT_TRUE(reader.contains(QStringLiteral("stringEmpty")));
    EXPECT_EQ(reader.data(QStringLiteral("dataEmpty")), QByteArray());
    EXPECT_EQ(reader.object(QStringLiteral("fromInt")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reader.stringArray(QStringLiteral("fromList")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(reader.object(QStringLiteral("missing")).isValid());

    // The whole suite must hold the 15 shared values plus the two extra ones in their normalised
    // form: the int as a 64-bit integer and the QStringList as a plain list of strings. An
    // additional key would fail this too.
    QVariantMap expected = everyKind();
    expected.insert(QStringLiteral("fromInt"), qint64(7));
    expected.insert(QStringLiteral("fromList"), QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(typed(reader.dictionaryRepresentation()), typed(expected));

    // Scalars are stored as plain SQL values, readable by other programs.
    EXPECT_EQ(queryText(groupPath(), "SELECT kind || ':' || typeof(value) || ':' || value FROM defaults WHERE key='int'"),
              QStringLiteral("int:integer:-42"));
    // SQLite turns 3.0 into the integer 3 in a column with integer affinity, so the storage class
    // is checked along with the kind.
    EXPECT_EQ(queryText(groupPath(), "SELECT kind || ':' || typeof(value) FROM defaults WHERE key='realWhole'"),
              QStringLiteral("real:real"));
    // The row's kind column already says "array", so the value is the bare JSON list without an
    // outer {"array":...}. The items still name their kinds, which keeps 1, 1.0 and "1" apart.
    EXPECT_EQ(queryText(groupPath(), "SELECT value FROM defaults WHERE key='array'"),
              QStringLiteral(R"([{"int":1},{"real":1.0},{"string":"1"},{"bool":true}])"));
}

TEST_F(SqliteDefaultsTest, OverwritingChangesTheKindAndRemovingForgets)
{
    SqliteDefaults suite(groupPath());
    suite.set(QStringLiteral("k"), 5);
    // Same number as before, but the double must replace the integer together with its kind; a
    // kind left at "int" would give the wrong type back.
    suite.set(QStringLiteral("k"), 5.0);
    EXPECT_EQ(suite.object(QStringLiteral("k")).typeId(), QMetaType::Double);
    suite.set(QStringLiteral("k"), QStringLiteral("5"));
    EXPECT_EQ(suite.string(QStringLiteral("k")), QStringLiteral("5"));
    suite.remove(QStringLiteral("k"));
    EXPECT_FALSE(suite.contains(QStringLiteral("k")));
    // A QPoint has no kind. In the next line the list itself has one, but its invalid date does
    // not, and one such item refuses the whole list. Neither attempt may leave a row behind.
    EXPECT_FALSE(suite.trySet(QStringLiteral("k"), QVariant::fromValue(QPoint(1, 2))));
    EXPECT_FALSE(suite.trySet(QStringLiteral("k"), QVariantList{QDateTime()}));
    EXPECT_FALSE(suite.contains(QStringLiteral("k")));
}

TEST_F(SqliteDefaultsTest, FilesArePrivateAndWriteAhead)
{
    SqliteDefaultsSuites suites(dir());
    // Asking for the group suite creates its file. The handle is dropped at the end of the
    // statement, but the file stays for the mode checks below.
    ASSERT_NE(suites.group(), nullptr);
    // The write makes SQLite create the -wal file next to the database. It is looked at while
    // suites is alive, since SQLite normally deletes it when the last connection closes.
    suites.standard().set(QStringLiteral("token"), QStringLiteral("secret"));
    const QString standardPath = SqliteDefaultsSuites::suitePath(dir(), QStringLiteral("standard"));
    EXPECT_EQ(fileMode(standardPath), 0600);
    EXPECT_EQ(fileMode(groupPath()), 0600);
    EXPECT_EQ(fileMode(standardPath + QStringLiteral("-wal")), 0600);
    // Both folder levels are created by the store, so both must be closed to other users, not just
    // the innermost one.
    EXPECT_EQ(fileMode(dir()), 0700);
    EXPECT_EQ(fileMode(m_dir.path() + QStringLiteral("/zelm")), 0700);
    // Write-ahead mode is recorded in the database file itself, so this separate connection sees
    // it without setting it.
    EXPECT_EQ(queryText(groupPath(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(queryText(groupPath(), "PRAGMA user_version"), QStringLiteral("1"));

    // A file left readable by others is tightened when opened.
    ::chmod(QFile::encodeName(groupPath()).constData(), 0644);
    // group() opens the file anew, and it is this opening that brings the mode back from 0644 to
    // 0600.
    ASSERT_NE(suites.group(), nullptr);
    EXPECT_EQ(fileMode(groupPath()), 0600);
}

TEST_F(SqliteDefaultsTest, ChangedIsQueuedAndOnlyForRealChanges)
{
    SqliteDefaultsSuites suites(dir());
    UserDefaults& standard = suites.standard();
    // The spy counts emissions as they happen, so a count of 0 right after set() shows that the
    // signal itself waits for the event loop.
    QSignalSpy spy(&standard, &UserDefaults::changed);
    standard.set(QStringLiteral("a"), 1);
    EXPECT_EQ(spy.count(), 0) << "delivered queued, not inside set()";
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // Neither call alters the file: the first stores the same value of the same kind, the second
    // removes a key that is not there. The count has to stay at 1.
    standard.set(QStringLiteral("a"), 1);
    standard.remove(QStringLiteral("absent"));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);

    standard.set(QStringLiteral("a"), 1.0); // same number, other kind
    standard.remove(QStringLiteral("a"));
    QCoreApplication::processEvents();
    // 1 from before, 1 for the new kind and 1 for the removal make 3: changes made in one go are
    // signalled one by one, not merged.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(SqliteDefaultsTest, EveryReadSeesOtherWriters)
{
    SqliteDefaultsSuites suites(dir());
    const auto held = suites.group();
    ASSERT_NE(held, nullptr);
    // held is still alive here, so a new handle cannot happen to get the same address and the
    // comparison means something.
    EXPECT_NE(suites.group(), held) << "a fresh handle each time";
    held->set(QStringLiteral("dictation.state"), QStringLiteral("idle"));

    // The row changes behind the open handle's back. A value cached by set() would still read
    // "idle" in the next check.
    execRaw(groupPath(), "UPDATE defaults SET value='stop' WHERE key='dictation.state'");
    EXPECT_EQ(held->string(QStringLiteral("dictation.state")), QStringLiteral("stop"));

    // The standard suite too: the tool may change it while the app runs.
    UserDefaults& standard = suites.standard();
    // Reading the key while it is absent comes first on purpose: a remembered miss would make the
    // read after the insert fail.
    EXPECT_FALSE(standard.contains(QStringLiteral("x")));
    execRaw(SqliteDefaultsSuites::suitePath(dir(), QStringLiteral("standard")),
            "INSERT INTO defaults VALUES ('x', 'int', 3)");
    EXPECT_EQ(standard.integer(QStringLiteral("x")), 3);
}

// The kept handle saves opening a connection for each write, yet never writes into a file that
// another program has replaced meanwhile.
TEST_F(SqliteDefaultsTest, AKeptGroupHandleFollowsTheFileAtItsPath)
{
    SqliteDefaultsSuites suites(dir());
    const auto kept = suites.keptGroup();
    ASSERT_NE(kept, nullptr);
    // As long as the path leads to the same file, the same handle is given out again.
    EXPECT_EQ(suites.keptGroup(), kept);
    kept->set(QStringLiteral("stats.wordsDictated"), 3);
    EXPECT_EQ(queryText(groupPath(), "SELECT value FROM defaults WHERE key = 'stats.wordsDictated'"), QStringLiteral("3"));

    // Replaced by another program's copy: the next handle writes into the new file.
    const QString copy = groupPath() + QStringLiteral(".new");
    ASSERT_TRUE(QFile::copy(groupPath(), copy));
    // rename() swaps the file in one step. The path now names another file, while kept still has
    // the old one open, so only a look at the path can reveal the change.
    ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(groupPath()).constData()), 0);
    const auto afterReplace = suites.keptGroup();
    ASSERT_NE(afterReplace, nullptr);
    // kept still owns the old handle, so the new one cannot share its address.
    EXPECT_NE(afterReplace, kept);
    afterReplace->set(QStringLiteral("stats.wordsDictated"), 5);
    // queryText() opens whatever is at the path now, so it finds 5 only if the write went to the
    // new file.
    EXPECT_EQ(queryText(groupPath(), "SELECT value FROM defaults WHERE key = 'stats.wordsDictated'"), QStringLiteral("5"));
}

TEST_F(SqliteDefaultsTest, UnreadableRowsAreSkippedAndKept)
{
    SqliteDefaults suite(groupPath());
    suite.set(QStringLiteral("good"), 1);
    // Four ways for a row to be unusable: text where the kind says integer, a kind that does not
    // exist, JSON cut off in the middle, and NULL for a string.
    execRaw(groupPath(),
            "INSERT INTO defaults VALUES ('textInt', 'int', '5'), ('colour', 'color', 'red'),"
            " ('badArray', 'array', '[{\"int\":'), ('nullString', 'string', NULL)");
    for (const char* key : {"textInt", "colour", "badArray", "nullString"})
        EXPECT_FALSE(suite.object(QLatin1String(key)).isValid()) << key;
    EXPECT_EQ(suite.dictionaryRepresentation().keys(), QStringList{QStringLiteral("good")});
    // The text '5' is not converted to a number; a row that cannot be read gives the same 0 as a
    // missing one.
    EXPECT_EQ(suite.integer(QStringLiteral("textInt")), 0);
    // One good row and four unreadable ones make 5: reading skips them without cleaning up.
    EXPECT_EQ(queryText(groupPath(), "SELECT count(*) FROM defaults"), QStringLiteral("5")) << "nothing is deleted";
}

TEST_F(SqliteDefaultsTest, AnUnopenableSuiteYieldsNothingAndSkipsWrites)
{
    // The folder's place is taken by a file.
    QDir().mkpath(m_dir.path() + QStringLiteral("/zelm"));
    // Only the parent folder was made, so a plain file can sit where the suite folder belongs, and
    // no suite file can be created below it.
    QFile blocker(dir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SqliteDefaultsSuites suites(dir());
    EXPECT_EQ(suites.group(), nullptr);
    // group() can answer with null, but standard() returns a reference, so callers always get an
    // object. With nothing open behind it, reads come back empty and writes do nothing, and no
    // change is signalled.
    UserDefaults& standard = suites.standard();
    QSignalSpy spy(&standard, &UserDefaults::changed);
    standard.set(QStringLiteral("a"), 1);
    standard.remove(QStringLiteral("a"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(standard.contains(QStringLiteral("a")));
    EXPECT_TRUE(standard.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(spy.count(), 0);
    // trySet() reports the failure that the set() above passed over in silence.
    EXPECT_FALSE(static_cast<SqliteDefaults&>(standard).trySet(QStringLiteral("a"), 1));
}

TEST_F(SqliteDefaultsTest, AFileThatIsNoSuiteIsLeftUntouched)
{
    QDir().mkpath(dir());
    const QByteArray garbage("this is not a database, but somebody's data\n");
    {
        // The scope closes the file, which flushes the bytes to disk before the suite tries to
        // open it.
        QFile file(groupPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    SqliteDefaultsSuites suites(dir());
    EXPECT_EQ(suites.group(), nullptr);
    QFile file(groupPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);

    // A suite written by a newer format is not ours to change either.
    const QString standardPath = SqliteDefaultsSuites::suitePath(dir(), QStringLiteral("standard"));
    // The table has the usual three column names, so it is the version number 2, against the 1
    // that the store writes, that marks the file as foreign.
    execRaw(standardPath, "PRAGMA user_version=2; CREATE TABLE defaults (key, kind, value);"
                          " INSERT INTO defaults VALUES ('k', 'int', 1)");
    SqliteDefaults newer(standardPath);
    EXPECT_FALSE(newer.isOpen());
    // On a suite that is not open the write is dropped; the raw query must still find 1.
    newer.set(QStringLiteral("k"), 2);
    EXPECT_EQ(queryText(standardPath, "SELECT value FROM defaults WHERE key='k'"), QStringLiteral("1"));
}

TEST_F(SqliteDefaultsTest, ThreadsWritingAtOnceLoseNothing)
{
    // Creates the file and its table and closes it again before the threads start, so that they
    // compete over writes and not over setting up the suite.
    SqliteDefaults(groupPath()).set(QStringLiteral("seed"), true);
    constexpr int kWrites = 100;
    auto writer = [this](const QString& prefix) {
        // Each thread opens its own connection, so the two meet in SQLite's file locking, as
        // separate processes would. A write that finds the lock taken has to wait, not fail.
        SqliteDefaults suite(groupPath());
        for (int i = 0; i < kWrites; ++i)
            EXPECT_TRUE(suite.trySet(prefix + QString::number(i), i));
    };
    std::unique_ptr<QThread> a(QThread::create(writer, QStringLiteral("a")));
    std::unique_ptr<QThread> b(QThread::create(writer, QStringLiteral("b")));
    a->start();
    b->start();
    // Both threads must be finished before the rows are counted and before the unique_ptrs destroy
    // them; destroying a running QThread aborts the program.
    a->wait();
    b->wait();
    // The prefixes keep the keys apart, so 100 writes from each thread and the seed make 201 rows.
    // One lost write makes the count fall short.
    EXPECT_EQ(SqliteDefaults(groupPath()).dictionaryRepresentation().size(), 2 * kWrites + 1);
}

TEST_F(SqliteDefaultsTest, GroupedWritesLandTogetherOrNotAtAll)
{
    SqliteDefaults suite(groupPath());
    ASSERT_TRUE(suite.setValues({{QStringLiteral("dictation.finalText"), QStringLiteral("Hi.")},
                                 {QStringLiteral("dictation.finalSeq"), qint64(4)}}));
    EXPECT_EQ(suite.string(QStringLiteral("dictation.finalText")), QStringLiteral("Hi."));
    EXPECT_EQ(suite.integer(QStringLiteral("dictation.finalSeq")), 4);

    // One value of no storable kind: the other is not written either.
    EXPECT_FALSE(suite.setValues({{QStringLiteral("dictation.finalText"), QStringLiteral("Lost.")},
                                  {QStringLiteral("dictation.finalSeq"), QVariant::fromValue(QSize(1, 1))}}));
    // The first text is still there, though "Lost." was storable by itself: a refused value holds
    // back the whole group.
    EXPECT_EQ(suite.string(QStringLiteral("dictation.finalText")), QStringLiteral("Hi."));
}

TEST_F(SqliteDefaultsTest, AWriteUnlessBusyGivesUpAtOnceWhileAnotherProcessWrites)
{
    SqliteDefaults suite(groupPath());
    suite.set(QStringLiteral("dictation.audioLevel"), 0.1);

    sqlite3* other = nullptr;
    // A second connection in the same process is enough to play the other process, because SQLite
    // locks between connections.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(groupPath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, before anything is written, and holds it until
    // the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(suite.setUnlessBusy(QStringLiteral("dictation.audioLevel"), 0.5));
    EXPECT_LT(timer.elapsed(), 1000) << "no wait for the busy timeout";
    // In write-ahead mode a reader sees the last committed state while another connection holds
    // the write lock, here the 0.1 from the start.
    EXPECT_EQ(suite.object(QStringLiteral("dictation.audioLevel")).toDouble(), 0.1) << "readers are never blocked";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(suite.setUnlessBusy(QStringLiteral("dictation.audioLevel"), 0.5));
    EXPECT_EQ(suite.object(QStringLiteral("dictation.audioLevel")).toDouble(), 0.5);
    // The busy timeout is back for ordinary writes.
    EXPECT_TRUE(suite.trySet(QStringLiteral("dictation.state"), QStringLiteral("recording")));
}

// One member is read and written inside the file; what the rest of the dictionary holds, odd
// members included, stays as stored, and whole-value readers see the result as before.
TEST_F(SqliteDefaultsTest, OneDictionaryMemberIsReadAndWrittenAlone)
{
    SqliteDefaults suite(groupPath());
    const QString key = QStringLiteral("days");
    // The last name has a backslash, a space and a letter beyond ASCII, so finding it depends on
    // matching the name as it is escaped or encoded in the stored JSON. The quotes in the name
    // added further down test the same for writing.
    const QVariantMap stored{{QStringLiteral("2025-03-01"), qint64(4)},
                             {QStringLiteral("2025-03-02"), QStringLiteral("x")},
                             {QStringLiteral("2025-03-03"), 2.5},
                             {QStringLiteral("odd \\ \u00e9"), qint64(1)}};
    suite.set(key, stored);
    EXPECT_EQ(typed(suite.dictionaryMember(key, QStringLiteral("2025-03-03"))), typed(2.5));
    EXPECT_FALSE(suite.dictionaryMember(key, QStringLiteral("2025-03-07")).isValid());
    EXPECT_EQ(typed(suite.dictionaryMember(key, QStringLiteral("odd \\ \u00e9"))), typed(qint64(1)));

    QSignalSpy changed(&suite, &UserDefaults::changed);
    suite.setDictionaryMember(key, QStringLiteral("2025-03-07"), qint64(3));
    suite.setDictionaryMember(key, QStringLiteral("2025-03-01"), qint64(5));
    suite.setDictionaryMember(key, QStringLiteral("say \"hi\""), qint64(6));
    // The expected result is built apart from the file: the first day goes from 4 to 5, two names
    // are new, and the string and the real among the other members keep their kinds.
    QVariantMap expected = stored;
    expected.insert(QStringLiteral("2025-03-07"), qint64(3));
    expected.insert(QStringLiteral("2025-03-01"), qint64(5));
    expected.insert(QStringLiteral("say \"hi\""), qint64(6));
    EXPECT_EQ(typed(suite.object(key)), typed(expected));
    EXPECT_EQ(queryText(groupPath(), "SELECT kind FROM defaults WHERE key = 'days'"), QStringLiteral("dict"));
    // The signal is queued, so the wait has to run the event loop. It asks for at least one signal
    // and leaves open how many the three writes cause.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 1; }, 5000));
}

// Where the key holds nothing readers could read as a dictionary, it becomes one of that member,
// never a dictionary readers would skip whole.
TEST_F(SqliteDefaultsTest, ADictionaryMemberReplacesWhatIsNoReadableDictionary)
{
    SqliteDefaults suite(groupPath());
    // 'untyped' is valid JSON, but its member is a bare 1 and not {"int":1}, so it is no more
    // readable as a dictionary than the cut-off 'broken'. 'absent' in the loop has no row at all.
    execRaw(groupPath(),
            "INSERT INTO defaults VALUES ('text', 'string', 'garbage'), ('untyped', 'dict', '{\"a\":1}'),"
            " ('broken', 'dict', '{\"a\":')");
    for (const char* name : {"text", "untyped", "broken", "absent"}) {
        const QString key = QLatin1String(name);
        EXPECT_FALSE(suite.dictionaryMember(key, QStringLiteral("a")).isValid()) << name;
        suite.setDictionaryMember(key, QStringLiteral("b"), qint64(2));
        // Nothing of the old content may remain: for 'untyped' the member "a" is gone and the
        // result is {"b":2} alone.
        EXPECT_EQ(typed(suite.object(key)), typed(QVariantMap{{QStringLiteral("b"), qint64(2)}})) << name;
    }
}

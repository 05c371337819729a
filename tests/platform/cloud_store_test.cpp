/*
 * Checks two key-value stores behind one interface: one keeps each key in a file of a folder, the
 * other keeps its values in memory. A second store on the same folder, or plain file calls, play
 * the other writer. Changes from elsewhere are announced by a signal that arrives through the
 * event loop, so the tests spin it: waitUntil for a notice that must come, settle for one that
 * must not.
 */
#include "common/run_task.h"
#include "platform/cloud_store/folder_cloud_key_value_store.h"
#include "platform/cloud_store/memory_cloud_key_value_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

// Joins the key lists of all recorded signals and keeps repeats, so comparing with a one-key list
// also shows that the key was reported just once.
QStringList allChangedKeys(const QSignalSpy& spy)
{
    QStringList keys;
    for (const auto& arguments : spy)
        keys += arguments.at(0).toStringList();
    return keys;
}

// Lets queued notices and the folder watch run for a while.
void settle(int ms = 300)
{
    zelm::test::spin(std::chrono::milliseconds(ms));
}

} // namespace

TEST(FolderCloudStore, FileNamesRoundTripAndForeignFilesAreNoKeys)
{
    // Keys that are awkward as file names: a slash, a leading dot, letters outside ASCII, and
    // "%41", which looks like an escaped A and must come back as it was.
    for (const char* key : {"zelm.sync.payload", "a/b", ".hidden", "ünï cødé", "%41"}) {
        const QString name = FolderCloudKeyValueStore::fileNameForKey(QString::fromUtf8(key));
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << key;
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << key;
        EXPECT_EQ(FolderCloudKeyValueStore::keyForFileName(name), QString::fromUtf8(key)) << key;
    }
    // Names the store must not take for keys: something after the suffix, a leading dot, nothing
    // before the suffix, no suffix, and an escape for a letter that needs none.
    for (const char* name : {"zelm.sync.payload.value.a1B2c3", ".zelm.sync.payload.value", ".value",
                             "zelm.sync.payload", "%7a.value", ".syncthing.x.value.tmp"})
        EXPECT_FALSE(FolderCloudKeyValueStore::keyForFileName(QLatin1String(name))) << name;
}

TEST(FolderCloudStore, ValuesKeepTheirKindAndSurviveANewInstance)
{
    QTemporaryDir dir;
    {
        // The block ends this store before the next one opens, so the values below can only come
        // from the folder.
        FolderCloudKeyValueStore store(dir.path());
        store.set(QStringLiteral("zelm.sync.payload"), QByteArray("{\"a\":1}"));
        store.set(QStringLiteral("n"), 2.5);
        store.set(QStringLiteral("gone"), true);
        store.remove(QStringLiteral("gone"));
    }
    FolderCloudKeyValueStore reopened(dir.path());
    EXPECT_EQ(reopened.data(QStringLiteral("zelm.sync.payload")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reopened.object(QStringLiteral("n")), QVariant(2.5));
    // The key exists but holds a number, and data() gives nothing for it instead of converting.
    EXPECT_FALSE(reopened.data(QStringLiteral("n"))); // not data
    EXPECT_FALSE(reopened.object(QStringLiteral("gone")).isValid());
    EXPECT_FALSE(reopened.object(QStringLiteral("missing")).isValid());
    // Three keys were set and one removed, so two value files remain: removing a key takes its
    // file away.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".value")).size() == 2);
}

TEST(FolderCloudStore, ReportsOtherWritersQueuedButNotItsOwnWrites)
{
    QTemporaryDir dir;
    // Two stores on one folder act as two writers, each with its own spy.
    FolderCloudKeyValueStore mine(dir.path());
    FolderCloudKeyValueStore theirs(dir.path());
    QSignalSpy mySpy(&mine, &CloudKeyValueStore::didChangeExternally);
    QSignalSpy theirSpy(&theirs, &CloudKeyValueStore::didChangeExternally);

    mine.set(QStringLiteral("zelm.sync.payload"), QByteArray("one"));
    EXPECT_TRUE(mine.synchronize());
    EXPECT_EQ(mySpy.count(), 0); // never reported in the middle of the caller's work
    ASSERT_TRUE(waitUntil([&] { return theirSpy.count() > 0; }));
    EXPECT_EQ(allChangedKeys(theirSpy), QStringList{QStringLiteral("zelm.sync.payload")});
    EXPECT_EQ(theirs.data(QStringLiteral("zelm.sync.payload")), QByteArray("one"));

    // Replaced again (a new file each time): the folder watch still sees it.
    theirSpy.clear();
    // The second write must be noticed as well, so the watch has to survive the replacement of the
    // file it saw first.
    mine.set(QStringLiteral("zelm.sync.payload"), QByteArray("two"));
    ASSERT_TRUE(waitUntil([&] { return theirSpy.count() > 0; }));
    EXPECT_EQ(theirs.data(QStringLiteral("zelm.sync.payload")), QByteArray("two"));

    // Gives a notice about the store's own writes time to turn up before its absence is checked.
    settle();
    EXPECT_EQ(mySpy.count(), 0);

    // A sync tool rewriting the file in place, and removing it.
    QFile file(dir.filePath(FolderCloudKeyValueStore::fileNameForKey(QStringLiteral("zelm.sync.payload"))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Bytes are stored as base64 text under "data", and the store must read this as "three". The
    // write bypasses `mine`, so now it has to report the change.
    file.write(R"({"data":"dGhyZWU="})");
    file.close();
    ASSERT_TRUE(waitUntil([&] { return mySpy.count() > 0; }));
    EXPECT_EQ(mine.data(QStringLiteral("zelm.sync.payload")), QByteArray("three"));
    // Cleared so that the removal is counted apart from the rewrite.
    mySpy.clear();
    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(waitUntil([&] { return mySpy.count() > 0; }));
    EXPECT_EQ(allChangedKeys(mySpy), QStringList{QStringLiteral("zelm.sync.payload")});
    EXPECT_FALSE(mine.object(QStringLiteral("zelm.sync.payload")).isValid());
}

TEST(FolderCloudStore, CorruptOrForeignFilesYieldNothing)
{
    QTemporaryDir dir;
    FolderCloudKeyValueStore store(dir.path());
    QFile corrupt(dir.filePath(FolderCloudKeyValueStore::fileNameForKey(QStringLiteral("k"))));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // JSON that breaks off in the middle: the key must read as absent, without a crash or a
    // partial value.
    corrupt.write("{\"data\":");
    corrupt.close();
    EXPECT_FALSE(store.object(QStringLiteral("k")).isValid());
    // The variant holds a const char*, a kind the store does not keep, so the key must stay
    // without a value.
    store.set(QStringLiteral("bad"), QVariant::fromValue(QObject::staticMetaObject.className()));
    EXPECT_FALSE(store.object(QStringLiteral("bad")).isValid());
}

// Under a key's name there may be anything: a FIFO would block the opening for ever, a link to
// /dev/zero would be read without end, a link may point out of the folder. None of them is read,
// and nothing waits. The store runs in a child, so a hang or a runaway read fails the test.
TEST(FolderCloudStore, OnlyRegularFilesInTheFolderAreReadAndNothingBlocks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const auto keyPath = [&](const char* key) {
        return QFile::encodeName(dir.filePath(FolderCloudKeyValueStore::fileNameForKey(QLatin1String(key))));
    };
    ASSERT_EQ(::mkfifo(keyPath("fifo").constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", keyPath("zero").constData()), 0);
    QFile elsewhere(outside.filePath("value"));
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("{\"int\":5}");
    elsewhere.close();
    // The target is a regular file with valid content, so only its place outside the folder can be
    // the reason to refuse it.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.fileName()).constData(), keyPath("outside").constData()), 0);
    QFile regular(QString::fromLocal8Bit(keyPath("regular")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    // The counter-check: without one value that must be read, a store that reads nothing at all
    // would pass.
    regular.write("{\"int\":7}");
    regular.close();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#ifndef __SANITIZE_ADDRESS__
        // Left out under AddressSanitizer, which reserves far more address space than these 2 GiB
        // for itself.
        const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30}; // a runaway read fails fast
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        FolderCloudKeyValueStore store(dir.path());
        store.synchronize();
        const bool ok = !store.object(QStringLiteral("fifo")).isValid() && !store.object(QStringLiteral("zero")).isValid()
            && !store.object(QStringLiteral("outside")).isValid() && store.object(QStringLiteral("regular")) == QVariant(qint64(7));
        // _Exit keeps the child from going back into the test runner and from running destructors
        // that would delete the parent's directories. Code 3 tells a wrong value from a crash.
        std::_Exit(ok ? 0 : 3);
    }
    int status = 0;
    // WNOHANG makes waitpid return at once while the child runs, so a blocked store costs at most
    // the 60 seconds.
    const bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60));
    // The kill frees a stuck child and the second waitpid collects it, so no process is left
    // behind when the test then fails.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the store blocked";
    // Checked first, because an exit code means something only for a child that exited by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "the store crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a file that is not a regular one in the folder was read";
}

TEST(MemoryCloudStore, ExternalWritesAreAnnouncedQueued)
{
    MemoryCloudKeyValueStore store;
    QSignalSpy spy(&store, &CloudKeyValueStore::didChangeExternally);
    store.setExternally(QStringLiteral("k"), QByteArray("v"));
    // No event loop has run since the write, so a notice here would have been sent from within the
    // call.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(store.data(QStringLiteral("k")), QByteArray("v"));
    // The store's own write changes the same key, but the count must stay at one.
    store.set(QStringLiteral("k"), QByteArray("mine"));
    settle(50);
    EXPECT_EQ(spy.count(), 1);
}

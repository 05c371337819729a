#include "common/run_task.h"
#include "platform/cloud_store/folder_cloud_key_value_store.h"
#include "platform/cloud_store/memory_cloud_key_value_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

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
    waitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

} // namespace

TEST(FolderCloudStore, FileNamesRoundTripAndForeignFilesAreNoKeys)
{
    for (const char* key : {"zelm.sync.payload", "a/b", ".hidden", "ünï cødé", "%41"}) {
        const QString name = FolderCloudKeyValueStore::fileNameForKey(QString::fromUtf8(key));
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << key;
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << key;
        EXPECT_EQ(FolderCloudKeyValueStore::keyForFileName(name), QString::fromUtf8(key)) << key;
    }
    for (const char* name : {"zelm.sync.payload.value.a1B2c3", ".zelm.sync.payload.value", ".value",
                             "zelm.sync.payload", "%7a.value", ".syncthing.x.value.tmp"})
        EXPECT_FALSE(FolderCloudKeyValueStore::keyForFileName(QLatin1String(name))) << name;
}

TEST(FolderCloudStore, ValuesKeepTheirKindAndSurviveANewInstance)
{
    QTemporaryDir dir;
    {
        FolderCloudKeyValueStore store(dir.path());
        store.set(QStringLiteral("zelm.sync.payload"), QByteArray("{\"a\":1}"));
        store.set(QStringLiteral("n"), 2.5);
        store.set(QStringLiteral("gone"), true);
        store.remove(QStringLiteral("gone"));
    }
    FolderCloudKeyValueStore reopened(dir.path());
    EXPECT_EQ(reopened.data(QStringLiteral("zelm.sync.payload")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reopened.object(QStringLiteral("n")), QVariant(2.5));
    EXPECT_FALSE(reopened.data(QStringLiteral("n"))); // not data
    EXPECT_FALSE(reopened.object(QStringLiteral("gone")).isValid());
    EXPECT_FALSE(reopened.object(QStringLiteral("missing")).isValid());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".value")).size() == 2);
}

TEST(FolderCloudStore, ReportsOtherWritersQueuedButNotItsOwnWrites)
{
    QTemporaryDir dir;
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
    mine.set(QStringLiteral("zelm.sync.payload"), QByteArray("two"));
    ASSERT_TRUE(waitUntil([&] { return theirSpy.count() > 0; }));
    EXPECT_EQ(theirs.data(QStringLiteral("zelm.sync.payload")), QByteArray("two"));

    settle();
    EXPECT_EQ(mySpy.count(), 0);

    // A sync tool rewriting the file in place, and removing it.
    QFile file(dir.filePath(FolderCloudKeyValueStore::fileNameForKey(QStringLiteral("zelm.sync.payload"))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"data":"dGhyZWU="})");
    file.close();
    ASSERT_TRUE(waitUntil([&] { return mySpy.count() > 0; }));
    EXPECT_EQ(mine.data(QStringLiteral("zelm.sync.payload")), QByteArray("three"));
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
    corrupt.write("{\"data\":");
    corrupt.close();
    EXPECT_FALSE(store.object(QStringLiteral("k")).isValid());
    store.set(QStringLiteral("bad"), QVariant::fromValue(QObject::staticMetaObject.className()));
    EXPECT_FALSE(store.object(QStringLiteral("bad")).isValid());
}

TEST(MemoryCloudStore, ExternalWritesAreAnnouncedQueued)
{
    MemoryCloudKeyValueStore store;
    QSignalSpy spy(&store, &CloudKeyValueStore::didChangeExternally);
    store.setExternally(QStringLiteral("k"), QByteArray("v"));
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(store.data(QStringLiteral("k")), QByteArray("v"));
    store.set(QStringLiteral("k"), QByteArray("mine"));
    settle(50);
    EXPECT_EQ(spy.count(), 1);
}

/*
 * Tests how a second start of the program gives way to the first and hands over its URLs. An
 * instance takes a lock and then listens on a local socket; a later start fails to lock and passes
 * its arguments to sendToRunning, and the holder emits them as messageReceived. UrlRouter gives a
 * URL to a waiting claim or else emits urlOpened. The instance serves its clients from the test's
 * own thread, so that thread's event loop must run while a message is sent.
 */
#include "common/run_task.h"
#include "common/temp_env.h"

#include "platform/single_instance/single_instance.h"
#include "platform/single_instance/url_router.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <iostream>

#include <csignal>

#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zelm;
using namespace zelm::test;

namespace {

// Every test gets a fresh folder, and the path lies in a run subfolder that does not exist yet, so
// the instance has to create it.
class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir{isolatedRoot() + "/instance-XXXXXX"};
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    QString path = dir.path() + "/run/instance";

    // Sends from another thread, as another process would, while this one serves.
    bool send(const QStringList& arguments, int timeoutMs = 3000)
    {
        // sendToRunning blocks its caller, and the instance answers only while this thread's event
        // loop runs, so a direct call here would hold up the very answer it waits for.
        auto sent = std::async(std::launch::async,
                               [this, arguments, timeoutMs] { return SingleInstance::sendToRunning(path, arguments, timeoutMs); });
        // A zero wait only asks whether the result is there, so the event loop keeps running
        // between checks. The limit is 2000 ms above the send's own, 5000 by default, which leaves
        // a send that times out the time to return.
        if (!waitUntil([&sent] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                       std::chrono::milliseconds(timeoutMs + 2000))) {
            ADD_FAILURE() << "sendToRunning did not return";
        }
        // Blocks until the send ends, even after the failure reported above; the destructor of a
        // future from std::async would wait as well.
        return sent.get();
    }
};

TEST_F(SingleInstanceTest, OnlyOneInstanceHoldsTheLock)
{
    EXPECT_TRUE(SingleInstance::defaultServerPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    SingleInstance first(path);
    ASSERT_TRUE(first.tryLock());
    // The holder may ask again and is not in conflict with itself.
    EXPECT_TRUE(first.tryLock());
    SingleInstance second(path);
    EXPECT_FALSE(second.tryLock());
    // Without the lock listen refuses too, so a second instance cannot take the socket over.
    EXPECT_FALSE(second.listen());
    // In Qt's flags 0x0070 stands for the group and 0x0007 for everyone else; neither may have a
    // bit set.
    EXPECT_EQ(QFile::permissions(dir.path() + "/run") & 0x0077, 0) << "folder is for this user alone";
}

// Another process holds the lock while it lives, and a killed one leaves none behind.
TEST_F(SingleInstanceTest, TheLockEndsWithItsProcessHoweverItEnds)
{
    // The child writes one byte after trying the lock. Reading it makes the parent wait for that
    // moment and also tells whether the lock was taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL runs no destructor, so this lock can end only with the process.
        SingleInstance other(path);
        const char locked = other.tryLock() ? 'y' : 'n';
        (void)::write(ready[1], &locked, 1);
        ::pause();
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(locked, 'y');
    // The same object tries again after the kill, so a refused attempt must leave it able to lock
    // later.
    SingleInstance late(path);
    EXPECT_FALSE(late.tryLock()) << "another process holds it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Tried once and without waiting, since waitpid has already seen the child's end.
    EXPECT_TRUE(late.tryLock()) << "a killed holder leaves nothing stale";
}

TEST_F(SingleInstanceTest, HandsUrlsToTheRunningInstanceExactlyAsGiven)
{
    SingleInstance primary(path);
    ASSERT_TRUE(primary.tryLock());
    ASSERT_TRUE(primary.listen());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    // The first URL holds a plus sign, a percent escape and bare equals signs, which decoding or
    // encoding again on the way would change.
    const QStringList urls = {"zelm://auth/callback?d=ab+c%2Bd==&sig=00ff", "zelm://dictate"};
    EXPECT_TRUE(send(urls));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), urls);

    // An empty list is a message too: it arrives as one and is not dropped.
    EXPECT_TRUE(send({}));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }));
    EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, NobodyListeningMeansTheHandOffFails)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(SingleInstance::sendToRunning(path, {"zelm://x"}, 300));
    // Ten times the timeout given, so this catches a hang and does not measure the wait.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced)
{
    QDir().mkpath(dir.path() + "/run");
    // The folder must be private already, or the instance would refuse it before it came to the
    // leftover socket.
    QFile::setPermissions(dir.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Bound and never unlinked: what a killed instance leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The address was zeroed, so the path ends in a null byte without one being copied, as long as
    // it is shorter than sun_path.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing the descriptor does not remove the socket's file, so the name is still taken and
    // binding to it again would fail.
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance primary(path);
    ASSERT_TRUE(primary.tryLock());
    ASSERT_TRUE(primary.listen());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    EXPECT_TRUE(send({"zelm://after-crash"}));
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

// Another local user who made the folder first, or may enter it, would receive our hand-offs
// (sign-in callbacks among them): such a folder is neither listened in nor sent to.
TEST_F(SingleInstanceTest, AFolderThatIsNotPrivateIsRefused)
{
    struct Case {
        const char* name;
        // Returns false where the folder cannot be made, and the case is then skipped instead of
        // failed.
        std::function<bool(const QString& folder)> make;
    };
    QTemporaryDir elsewhere;
    // mkdir applies the umask, so the first two folders are made private and then opened with
    // chmod to get the exact mode.
    const QList<Case> cases{
        {"open to others", [](const QString& folder) { return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0
                                                           && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }},
        {"readable by others", [](const QString& folder) { return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0
                                                               && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0; }},
        {"a link to another folder", [&](const QString& folder) {
             // The target is this user's own temporary folder, so the link itself must be the
             // reason for the refusal.
             return ::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(folder).constData()) == 0; }},
        {"another user's", [](const QString& folder) {
             // Giving a folder to another user takes root, so the case is skipped for an ordinary
             // user.
             return ::geteuid() == 0 && ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0
                 && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root(isolatedRoot() + "/instance-XXXXXX");
        const QString folder = root.path() + "/run";
        const QString serverPath = folder + "/instance";
        if (!c.make(folder)) {
            std::cout << "skipped: " << c.name << " cannot be made here\n";
            continue;
        }
        // What the other user listens with; it must hear nothing.
        QLocalServer stranger;
        // Any user may connect to this socket, so if nothing arrives it was not the socket's
        // permissions that stopped it.
        stranger.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(stranger.listen(serverPath)) << stranger.errorString().toStdString();

        SingleInstance instance(serverPath);
        EXPECT_FALSE(instance.tryLock());
        EXPECT_FALSE(instance.listen());
        EXPECT_FALSE(SingleInstance::sendToRunning(serverPath, {"zelm://auth/callback?d=x&sig=y"}, 300));
        // A connection made by the send above would already be waiting, so no time is allowed for
        // one.
        EXPECT_FALSE(stranger.waitForNewConnection(0)) << "the hand-off went to the folder's owner";
        stranger.close();
    }
}

TEST_F(SingleInstanceTest, JunkFromTheSocketIsDropped)
{
    SingleInstance primary(path);
    ASSERT_TRUE(primary.tryLock());
    ASSERT_TRUE(primary.listen());
    QSignalSpy received(&primary, &SingleInstance::messageReceived);
    // Sizes are given because some of the junk holds zero bytes, at which a QByteArray made from a
    // plain string would end.
    for (const QByteArray& junk : {QByteArray("GET / HTTP/1.1\r\n\r\n"), QByteArray("ZELM\xff\xff\xff\xff", 8),
                                   QByteArray("ZELM\0\0\0\x04\xff\xff\xff\xff", 12),
                                   QByteArray("ZELM\0\0\0\x05[1,2]", 13)}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(junk);
        socket.flush();
        // This side never closes the connection itself, so reaching this state is the server's
        // doing.
        EXPECT_TRUE(waitUntil([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(5)))
            << "the server drops a client that sends junk";
    }
    EXPECT_EQ(received.count(), 0);
    // Nothing has been received so far, so the one message awaited next must be this URL.
    EXPECT_TRUE(send({"zelm://still-works"}));
    EXPECT_TRUE(waitUntil([&] { return received.count() == 1; }));
}

TEST(UrlArgumentsTest, KeepsOnlyUrls)
{
    std::vector<std::string> args = {"zelm", "-platform", "offscreen", "zelm://auth?d=1&sig=2", "--verbose",
                                     "/home/user/file.txt", "https://example.org/x"};
    // Points into the strings of args, which must stay unchanged for as long as argv is used.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    // The scheme is not looked at here: https passes as well, and telling schemes apart is left to
    // the router.
    EXPECT_EQ(SingleInstance::urlArguments(int(argv.size()), argv.data()),
              QStringList({"zelm://auth?d=1&sig=2", "https://example.org/x"}));
}

TEST(UrlRouterTest, ASignInWaitingTakesItsCallbacksAndNothingElse)
{
    struct Case {
        const char* url;
        // True when the claim takes the URL; otherwise it comes out through urlOpened, and never
        // through both.
        bool claimed;
    };
    // A claim needs its scheme, in any letter case, and at least one of its query names: d alone
    // or sig alone is enough, and the host may be absent. Names are compared whole, so data and
    // signature do not pass for d and sig.
    const Case cases[] = {
        {"zelm://auth/callback?d=abc&sig=00", true},
        {"ZELM://auth?sig=00", true},
        {"zelm:?d=abc", true},
        {"zelm://dictate", false},
        {"zelm://dictate?mode=push", false},
        {"zelm://auth?data=1&signature=2", false},
        {"other://auth?d=abc&sig=00", false},
    };
    UrlRouter router;
    QList<QUrl> opened;
    QObject::connect(&router, &UrlRouter::urlOpened, [&opened](const QUrl& url) { opened << url; });
    QList<QUrl> claimed;
    // The claim lasts only as long as this handle, so it must be kept while callbacks are
    // expected.
    UrlRouter::Claim claim = router.claim("zelm", {"d", "sig"}, [&claimed](const QUrl& url) { claimed << url; });
    for (const Case& c : cases) {
        claimed.clear();
        opened.clear();
        router.route(QString::fromUtf8(c.url));
        EXPECT_EQ(claimed.size(), c.claimed ? 1 : 0) << c.url;
        EXPECT_EQ(opened.size(), c.claimed ? 0 : 1) << c.url;
    }

    // The newest claim is served first; a released claim takes nothing.
    QList<QUrl> newer;
    // Asks for the same scheme and names as the first claim, so the URL below suits both and only
    // the order decides.
    UrlRouter::Claim second = router.claim("zelm", {"d", "sig"}, [&newer](const QUrl& url) { newer << url; });
    claimed.clear();
    router.route(QStringLiteral("zelm://auth?d=1"));
    EXPECT_EQ(newer.size(), 1);
    EXPECT_TRUE(claimed.isEmpty());
    second.reset();
    claim.reset();
    EXPECT_FALSE(router.hasClaims());
    opened.clear();
    // The URL that a claim took a moment ago now goes to urlOpened.
    router.route(QStringLiteral("zelm://auth?d=1"));
    EXPECT_EQ(opened.size(), 1);
}

TEST(UrlRouterTest, AClaimMayOutliveItsRouter)
{
    // Declared outside the block so that the router is destroyed first; letting go of the handle
    // must then not reach for it.
    UrlRouter::Claim claim;
    {
        UrlRouter router;
        claim = router.claim("zelm", {}, [](const QUrl&) {});
    }
    claim.reset();
    SUCCEED();
}

} // namespace

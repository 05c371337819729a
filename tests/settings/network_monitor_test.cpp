/*
 * Checks how reported network path states become a single connected flag. A fake source delivers
 * states, the monitor applies them later on the main thread, and its signal fires only when the
 * flag really changes. Tests therefore run the event loop between a report and the check of its
 * effect.
 */
#include "settings/network_monitor.h"

#include "common/run_task.h"
#include "platform/network/fake_network_path_source.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

using namespace zelm;
using Status = NetworkPathSource::PathStatus;

TEST(NetworkMonitor, ConnectedUntilTheFirstUpdateThenFollowsThePath)
{
    FakeNetworkPathSource source;
    NetworkMonitor monitor(source);
    EXPECT_EQ(source.startCount(), 1);
    EXPECT_TRUE(monitor.isConnected());
    QSignalSpy spy(&monitor, &NetworkMonitor::isConnectedChanged);

    source.deliver(Status::unsatisfied);
    // Handed over to the main thread, never applied inside the report.
    EXPECT_TRUE(monitor.isConnected());
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isConnected(); }));
    EXPECT_EQ(spy.count(), 1);

    source.deliver(Status::unsatisfied);
    source.deliver(Status::requiresConnection);
    // Lets both reports be handled. Neither changes the flag, so no further signal is sent.
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.isConnected());
    EXPECT_EQ(spy.count(), 1);

    source.deliver(Status::satisfied);
    ASSERT_TRUE(test::waitUntil([&] { return monitor.isConnected(); }));
    EXPECT_EQ(spy.count(), 2);

    // Sent while connected this time, to show that requiresConnection by itself turns the flag
    // off.
    source.deliver(Status::requiresConnection);
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isConnected(); }));
}

TEST(NetworkMonitor, UpdatesFromAnotherThreadArriveOnTheMainThreadInOrder)
{
    FakeNetworkPathSource source;
    NetworkMonitor monitor(source);
    QList<bool> seen;
    QThread* changedOn = nullptr;
    QObject::connect(&monitor, &NetworkMonitor::isConnectedChanged, &monitor, [&] {
        // Read inside the handler, so the list shows the flag as it was at each signal. Reports
        // merged into one would leave fewer than three entries.
        seen.append(monitor.isConnected());
        changedOn = QThread::currentThread();
    });

    std::unique_ptr<QThread> worker(QThread::create([&source] {
        source.deliver(Status::unsatisfied);
        source.deliver(Status::satisfied);
        source.deliver(Status::unsatisfied);
    }));
    worker->start();
    // Blocks the main thread until all three reports are made, so they queue up before any is
    // applied. It also ends the worker's use of source before source is destroyed.
    worker->wait();

    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QList<bool>{false, true, false}));
    EXPECT_EQ(changedOn, QCoreApplication::instance()->thread());
}

TEST(NetworkMonitor, ReachabilityMapsToPathStatus)
{
    using R = QNetworkInformation::Reachability;
    EXPECT_EQ(QtNetworkPathSource::statusFor(R::Disconnected), Status::unsatisfied);
    EXPECT_EQ(QtNetworkPathSource::statusFor(R::Local), Status::satisfied);
    EXPECT_EQ(QtNetworkPathSource::statusFor(R::Site), Status::satisfied);
    EXPECT_EQ(QtNetworkPathSource::statusFor(R::Online), Status::satisfied);
    // Unknown gives no status at all, so it reads as neither connected nor disconnected.
    EXPECT_FALSE(QtNetworkPathSource::statusFor(R::Unknown).has_value());
}

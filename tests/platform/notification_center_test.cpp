/*
 * Pins down how NotificationCenter delivers a post: inside the call when it is made on the main
 * thread, through the main thread's event loop when made on another. Observers are matched by name
 * and end with their context object or when removed by id, even in the middle of a delivery.
 */
#include "platform/notification_center/notification_center.h"

#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace zelm;

TEST(NotificationCenter, DeliversByNameAtOnceOnTheMainThread)
{
    NotificationCenter center;
    QObject context;
    QStringList seen;
    center.addObserver("a", &context, [&](const Notification& n) { seen.append("a:" + n.object.toString()); });
    center.addObserver("b", &context, [&](const Notification& n) { seen.append("b:" + n.object.toString()); });
    // A null name subscribes to posts of every name, so this observer records the name.
    center.addObserver(QString(), &context, [&](const Notification& n) { seen.append("*:" + n.name); });

    center.post("a", QString("x"));
    // Compared without running the event loop, so both observers must have run inside post, in the
    // order they registered.
    EXPECT_EQ(seen, (QStringList{"a:x", "*:a"}));
    center.post("c");
    EXPECT_EQ(seen, (QStringList{"a:x", "*:a", "*:c"}));
}

TEST(NotificationCenter, ObserversEndWithTheirContextOrOnRemoval)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver("n", context.get(), [&](const Notification&) { ++calls; });
    QObject other;
    const auto id = center.addObserver("n", &other, [&](const Notification&) { ++calls; });
    center.post("n");
    EXPECT_EQ(calls, 2);

    // The first observer ends with its context, the second by id while its context lives on.
    context.reset();
    center.removeObserver(id);
    center.post("n");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, ObserverRemovedOrDestroyedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    QObject first;
    auto doomed = std::make_unique<QObject>();
    QObject third;
    QStringList seen;
    // Captured by reference, because the id exists only once the third observer is registered,
    // after this lambda is made.
    NotificationCenter::ObserverId thirdId = 0;
    center.addObserver("n", &first, [&](const Notification&) {
        seen.append("first");
        // Both later observers end while this same post still has to reach them.
        doomed.reset();
        center.removeObserver(thirdId);
        // Registering during a delivery affects the next one only.
        center.addObserver("n", &first, [&](const Notification&) { seen.append("late"); });
    });
    center.addObserver("n", doomed.get(), [&](const Notification&) { seen.append("doomed"); });
    thirdId = center.addObserver("n", &third, [&](const Notification&) { seen.append("third"); });

    center.post("n");
    EXPECT_EQ(seen, QStringList{"first"});
}

TEST(NotificationCenter, PostsFromOtherThreadsAreQueuedToTheMainThread)
{
    NotificationCenter center;
    QObject context;
    QList<QThread*> threads;
    QStringList objects;
    center.addObserver("n", &context, [&](const Notification& n) {
        threads.append(QThread::currentThread());
        objects.append(n.object.toString());
    });

    std::unique_ptr<QThread> worker(QThread::create([&center] {
        center.post("n", QString("1"));
        center.post("n", QString("2"));
    }));
    worker->start();
    worker->wait();
    // wait blocks this thread without running its event loop, so neither post can have been
    // delivered yet.
    EXPECT_TRUE(objects.isEmpty());

    ASSERT_TRUE(test::waitUntil([&] { return objects.size() == 2; }));
    EXPECT_EQ(objects, (QStringList{"1", "2"}));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, QueuedPostToADestroyedCentreIsDropped)
{
    int calls = 0;
    QObject context;
    {
        NotificationCenter center;
        center.addObserver("n", &context, [&](const Notification&) { ++calls; });
        std::unique_ptr<QThread> worker(QThread::create([&center] { center.post("n"); }));
        worker->start();
        worker->wait();
    }
    // The queued post would run here. The context is still alive, so only the end of the centre
    // can stop it.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

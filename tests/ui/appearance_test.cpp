/*
 * Checks how the dark or light look is decided: a source reports the desktop's preference, and the
 * controller applies it unless the user chose a mode. The controller runs on a fake source; the
 * portal source is tested on bare values, without a bus, and against a portal served on the
 * session bus. Tests that change the application-wide palette put it back at their end. FakePortal
 * declares Q_OBJECT in this source file, which is why its moc output is included last.
 */
#include "platform/appearance/appearance_source.h"
#include "platform/appearance/fake_appearance_source.h"
#include "platform/appearance/portal_appearance_source.h"
#include "ui/appearance_controller.h"
#include "ui/color.h"

#include "common/missing.h"
#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

namespace zelm {
namespace {

using Mode = AppearanceController::Mode;

TEST(AppearanceController, FollowsTheDesktopUnlessTheUserChose)
{
    FakeAppearanceSource source(false);
    Appearance appearance;
    AppearanceController controller(source, appearance);
    QSignalSpy modes(&controller, &AppearanceController::modeChanged);
    EXPECT_FALSE(appearance.isDark());

    source.setPrefersDark(true);
    EXPECT_TRUE(appearance.isDark());

    controller.setMode(Mode::light);
    EXPECT_FALSE(appearance.isDark());
    source.setPrefersDark(false);
    // Off and on again, so that the source really emits; setting dark while it was already dark
    // would send no signal.
    source.setPrefersDark(true); // the desktop changing does not beat the user's choice
    EXPECT_FALSE(appearance.isDark());

    controller.setMode(Mode::dark);
    EXPECT_TRUE(appearance.isDark());
    controller.setMode(Mode::dark);
    // Light and dark count, the repeated dark does not.
    EXPECT_EQ(modes.count(), 2);

    // Changes while dark is still chosen, so going back to system must read the source's present
    // value, not the one it had when last followed.
    source.setPrefersDark(false);
    controller.setMode(Mode::system);
    EXPECT_FALSE(appearance.isDark());
}

// The source emits nothing here, so the controller has to read the preference while it is built.
TEST(AppearanceController, AppliesTheSourceWhenBuilt)
{
    FakeAppearanceSource source(true);
    Appearance appearance;
    AppearanceController controller(source, appearance);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_TRUE(controller.isDark());
}

TEST(PortalAppearanceSource, ReadsTheSchemeFromAnyReplyShape)
{
    const auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    struct Case {
        QVariant reply;
        std::optional<uint> scheme;
    };
    // 1 is dark, 2 light and 0 no preference. Any depth of variant wrapping tried here is peeled
    // off, and a non-negative int is accepted; a negative number, text, a boolean or an invalid
    // value gives no scheme rather than 0.
    const Case cases[] = {
        {QVariant(uint(1)), 1u},
        {wrapped(QVariant(uint(2))), 2u},
        {wrapped(wrapped(QVariant(uint(0)))), 0u},
        {QVariant(int(1)), 1u},
        {QVariant(int(-1)), std::nullopt},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {wrapped(QVariant(true)), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalAppearanceSource::schemeFromVariant(c.reply), c.scheme) << c.reply.typeName();
}

TEST(PortalAppearanceSource, FallsBackToThePaletteWithoutAPortal)
{
    // The palette belongs to the whole application, so later tests would inherit the change.
    const QPalette saved = QApplication::palette();
    QPalette light(QColor(240, 240, 240));
    QPalette dark(QColor(40, 40, 40));
    // Makes sure the two colours fall on the expected sides, since the rest of the test builds on
    // that.
    ASSERT_FALSE(AppearanceSource::paletteIsDark(light));
    ASSERT_TRUE(AppearanceSource::paletteIsDark(dark));

    QApplication::setPalette(light);
    // No connection of this name was opened, so this one is unconnected and the source has just
    // the palette to go by.
    PortalAppearanceSource source(QDBusConnection(QStringLiteral("zelm-no-such-bus")));
    EXPECT_FALSE(source.prefersDark());
    QSignalSpy spy(&source, &AppearanceSource::prefersDarkChanged);
    QApplication::setPalette(dark);
    // Leaves time for the palette change to reach the source through the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return source.prefersDark(); }, std::chrono::seconds(2)));
    EXPECT_EQ(spy.count(), 1);
    QApplication::setPalette(saved);
}

// The portal's Settings interface as a test serves it; `hasReadOne` false is a portal before
// version 2.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Read at the time of each call. Assigning it emits nothing; a test that wants a change
    // noticed must emit SettingChanged itself.
    uint scheme = 0;
    bool hasReadOne = true;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!hasReadOne) {
            // The error is the reply; the empty value returned after it is not sent.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne"));
            return {};
        }
        return answer(nameSpace, key);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // Read wraps the value twice where ReadOne wraps it once, so scheme 1 arrives as a variant
        // holding a variant holding 1.
        return QDBusVariant(QVariant::fromValue(answer(nameSpace, key)));
    }

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusVariant answer(const QString& nameSpace, const QString& key)
    {
        // Any other key is an error, so a source that asks for the wrong setting cannot get the
        // scheme by accident.
        if (nameSpace != PortalAppearanceSource::kNamespace || key != PortalAppearanceSource::kKey) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(QVariant(scheme));
    }
};

// Serves the portal on a second, named connection to the session bus, so the source, which uses
// the default connection, reaches it over the bus as it would another program.
class PortalOverDBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            ZELM_SKIP_MISSING() << "no session D-Bus (run under scripts/with-test-services.sh)";
        server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zelm-fake-portal"));
        ASSERT_TRUE(server.isConnected());
        // The process id keeps names apart when test processes overlap. The child process test
        // relies on it: the parent still owns its name while the child registers one.
        service = QStringLiteral("org.zelm.test.Portal%1").arg(QCoreApplication::applicationPid());
        // The object is exported before the name is taken, so whoever sees the name also finds the
        // object.
        ASSERT_TRUE(server.registerObject(PortalAppearanceSource::kPath, &portal,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(server.registerService(service));
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed SetUp, when there may be nothing to undo.
        if (!server.isConnected())
            return;
        server.unregisterService(service);
        server.unregisterObject(PortalAppearanceSource::kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("zelm-fake-portal"));
    }

    // QDBusConnection has no default constructor; this one counts as not connected until SetUp
    // replaces it.
    QDBusConnection server{QString()};
    QString service;
    FakePortal portal;
};

// The subscription is made before the first read is sent on the same connection, so once the
// read has been answered the bus already routes the portal's signals to the source.
TEST_F(PortalOverDBus, ReadsTheSchemeAndFollowsItsChanges)
{
    portal.scheme = 1;
    PortalAppearanceSource source(QDBusConnection::sessionBus(), service);
    // The read is answered through the event loop, so the scheme is not there right after
    // construction.
    ASSERT_TRUE(test::waitUntil([&] { return source.colorScheme() == 1u; }));
    EXPECT_TRUE(source.prefersDark());

    QSignalSpy spy(&source, &AppearanceSource::prefersDarkChanged);
    Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.other"), PortalAppearanceSource::kKey,
                                 QDBusVariant(QVariant(uint(2))));
    // portal.scheme is still 1, so the 2 awaited below can come only from a signal, not from
    // another read.
    Q_EMIT portal.SettingChanged(PortalAppearanceSource::kNamespace, PortalAppearanceSource::kKey,
                                 QDBusVariant(QVariant(uint(2))));
    ASSERT_TRUE(test::waitUntil([&] { return source.colorScheme() == 2u; }));
    EXPECT_FALSE(source.prefersDark());
    // Dark to light is one change of preference, so one signal.
    EXPECT_EQ(spy.count(), 1);
}

// The subscription once failed only in a process where nothing had used a QDBusVariant yet, so
// the test above also runs alone in a fresh process.
TEST_F(PortalOverDBus, FollowsChangesWhenFirstInItsProcess)
{
    // The filter below already picks the other test; this keeps a child from starting children of
    // its own should it get here.
    if (qEnvironmentVariableIsSet("ZELM_PORTAL_CHILD"))
        GTEST_SKIP() << "already the child process"; // skip: not a missing need
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELM_PORTAL_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Puts errors and normal output into one stream, so the failure messages below show both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PortalOverDBus.ReadsTheSchemeAndFollowsItsChanges")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0. The OK line proves that the test ran and passed.
    EXPECT_TRUE(output.contains("[       OK ] PortalOverDBus.ReadsTheSchemeAndFollowsItsChanges")) << output.toStdString();
}

// ReadOne answers with an error here, so the scheme can arrive only through Read and its double
// wrapping.
TEST_F(PortalOverDBus, UsesReadWhenThePortalHasNoReadOne)
{
    portal.hasReadOne = false;
    portal.scheme = 1;
    PortalAppearanceSource source(QDBusConnection::sessionBus(), service);
    ASSERT_TRUE(test::waitUntil([&] { return source.colorScheme() == 1u; }));
    EXPECT_TRUE(source.prefersDark());
}

TEST_F(PortalOverDBus, NoPreferenceLeavesItToThePalette)
{
    const QPalette saved = QApplication::palette();
    // Dark before the source is built, so a dark answer below must come from the palette.
    QApplication::setPalette(QPalette(QColor(30, 30, 30)));
    portal.scheme = 0;
    PortalAppearanceSource source(QDBusConnection::sessionBus(), service);
    // Waits for an actual 0, which differs from having no value yet, so the palette is consulted
    // after the portal has replied.
    ASSERT_TRUE(test::waitUntil([&] { return source.colorScheme() == 0u; }));
    EXPECT_TRUE(source.prefersDark());
    QApplication::setPalette(saved);
}

} // namespace
} // namespace zelm

#include "appearance_test.moc"

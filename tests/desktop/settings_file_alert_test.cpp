#include "desktop/settings_file_alert.h"

#include "common/run_task.h"
#include "desktop/sheet_overlay.h"
#include "platform/defaults/sqlite_defaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace zelm {
namespace {

int alertsTitled(const QWidget& window, const QString& title)
{
    int count = 0;
    for (const QLabel* label : window.findChildren<QLabel*>(QStringLiteral("alertTitle")))
        count += label->text() == title ? 1 : 0;
    return count;
}

// A settings file that is not a database is told once, over the window, however often the suite
// is opened and written, whether it failed before the application listened or after; the file
// stays byte for byte as it was.
TEST(SettingsFileAlertTest, AnUnopenableSuiteIsToldOnceAndLeftAsItIs)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.app.Zelm.sqlite"));
    const QByteArray garbage = QByteArray("these are not the settings you are looking for\n").repeated(200);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QWidget window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.resize(720, 520);
    window.show();
    {
        SqliteDefaults early(path); // before anyone listens
        early.set(QStringLiteral("k"), 1);
    }
    installSettingsFileAlerts();
    for (int i = 0; i < 3; ++i) {
        SqliteDefaults later(path);
        EXPECT_FALSE(later.isOpen());
        later.set(QStringLiteral("k"), i);
        EXPECT_FALSE(later.object(QStringLiteral("k")).isValid());
    }
    const QString title = QStringLiteral("Zelm cannot read its settings");
    EXPECT_TRUE(test::waitUntil([&] { return alertsTitled(window, title) >= 1; }));
    (void)test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(alertsTitled(window, title), 1);
    auto* message = window.findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains(path)) << message->text().toStdString();
    SqliteDefaults::setOpenFailureNotice({});

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

} // namespace
} // namespace zelm

/*
 * Checks that settings written to the defaults file by a second database connection reach a live
 * AppSettings object. The watcher notices the change and its callback reloads the settings, so the
 * test waits on conditions instead of reading right after a write.
 */
#include "common/run_task.h"
#include "common/temp_env.h"

#include "app/defaults_file_watcher.h"
#include "platform/defaults/sqlite_defaults.h"
#include "settings/app_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace zelm;
using namespace zelm::test;

namespace {

TEST(DefaultsFileWatcherTest, ASettingWrittenFromTheShellTakesEffectAtOnce)
{
    QTemporaryDir dir(isolatedRoot() + "/defaults-XXXXXX");
    SqliteDefaultsSuites ours(dir.path());
    AppSettings settings(ours);
    const QString path = SqliteDefaultsSuites::suitePath(dir.path(), QLatin1String(SqliteDefaultsSuites::kStandardSuiteName));
    int reloads = 0;
    DefaultsFileWatcher watcher(path, [&] {
        ++reloads;
        settings.reloadFromDefaults();
    });

    // What zelm-defaults does: a connection of its own writes the file.
    {
        // A separate suites object on the same folder, closed at the end of the block, so nothing
        // reaches `settings` except through the file.
        SqliteDefaultsSuites shell(dir.path());
        shell.standard().set("macDictationKey", QStringLiteral("rightOption"));
        shell.standard().set("macVoiceNoteShortcutEnabled", true);
    }
    EXPECT_TRUE(waitUntil([&] { return settings.macDictationKey() == MacDictationKey::rightOption; }, std::chrono::seconds(10)));
    // Waited for separately, because the two writes may arrive in two reloads.
    EXPECT_TRUE(waitUntil([&] { return settings.macVoiceNoteShortcutEnabled(); }, std::chrono::seconds(10)));

    // Our own writes reload to the same values and change nothing.
    settings.setDictationStyle(DictationStyle::formal);
    const int before = reloads;
    // A higher count proves that a reload has run, so the checks below see values read back from
    // the file.
    ASSERT_TRUE(waitUntil([&] { return reloads > before; }, std::chrono::seconds(10)));
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
    EXPECT_EQ(settings.macDictationKey(), MacDictationKey::rightOption);
}

} // namespace

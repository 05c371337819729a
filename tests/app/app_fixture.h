/*
 * Builds a ZelmApp whose collaborators are all fixture members, with hooks that append a word to
 * `calls`, so a test can check which actions were requested and in what order. A test either calls
 * makeApp() directly or takes config(), changes it and passes it on. The config holds plain
 * pointers into the fixture, so the app must not outlive it.
 */
#pragma once

#include "common/temp_env.h"

#include "app/zelm_app.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/notification_center/notification_center.h"
#include "platform/single_instance/url_router.h"
#include "settings/app_settings.h"
#include "settings/note_store.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace zelm::test {

// A ZelmApp on stores of its own whose hooks write down what they were asked to do.
class AppFixture : public ::testing::Test {
protected:
    AppFixture()
    {
        notes = NoteStore::openLocal(dir.path() + "/notes.sqlite");
    }

    ZelmAppConfig config()
    {
        ZelmAppConfig c;
        c.settings = &settings;
        c.notes = notes.get();
        c.notificationCenter = &center;
        c.router = &router;
        c.clock = &clock;
        c.appearance = &appearance;
        c.hooks.verifyCredentialState = [this] { calls.push_back("credentials"); };
        c.hooks.refreshSync = [this] { calls.push_back("sync"); };
        c.hooks.installStatusItem = [this](QWidget* window) {
            calls.push_back("tray");
            trayWindow = window;
        };
        c.hooks.startPushToTalk = [this] { calls.push_back("pushToTalk"); };
        c.hooks.startTranslation = [this] { calls.push_back("translation"); };
        c.hooks.startDictationHandoff = [this] { calls.push_back("handoff"); };
        c.hooks.dismissDictationHandoff = [this] { calls.push_back("dismissHandoff"); };
        c.hooks.checkForUpdates = [this] { calls.push_back("checkForUpdates"); };
        // Read at each call rather than copied, so a test can flip `trayExists` after the app is
        // built.
        c.hasTrayItem = [this] { return trayExists; };
        c.quit = [this] { calls.push_back("quit"); };
        return c;
    }

    ZelmApp& makeApp(ZelmAppConfig c)
    {
        // On a second call the new app is constructed before the old one is destroyed.
        app = std::make_unique<ZelmApp>(std::move(c));
        return *app;
    }
    ZelmApp& makeApp() { return makeApp(config()); }

    // Members are destroyed in reverse order: `app` goes first, while what it points to still
    // exists, and the folder goes last, after the note store opened in it.
    QTemporaryDir dir{isolatedRoot() + "/app-XXXXXX"};
    MemoryDefaultsSuites suites;
    AppSettings settings{suites};
    std::unique_ptr<NoteStore> notes;
    NotificationCenter center;
    UrlRouter router;
    FakeClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 30), Qt::UTC)};
    Appearance appearance;
    std::vector<std::string> calls;
    QWidget* trayWindow = nullptr;
    bool trayExists = true;
    std::unique_ptr<ZelmApp> app;
};

} // namespace zelm::test

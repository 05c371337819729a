#include "common/temp_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    // Every test process gets its own XDG folders so nothing touches the user's real files.
    zelm::test::isolateXdgDirectories();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelm-tests"));
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The verdict is in: leave without the libraries' teardown, which can abort on its own
    // (PulseAudio's main loop freed while an I/O event is still queued).
    QDir(zelm::test::isolatedRoot()).removeRecursively();
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the check LeakSanitizer makes at exit; what is still reachable here is not a
    // leak. A leak ends the process with LeakSanitizer's own exit code.
    __lsan_do_leak_check();
#endif
    std::_Exit(result);
}

#include "common/temp_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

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
    std::_Exit(result);
}

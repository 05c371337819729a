// The program's install rules, run as a packager runs them: staged under DESTDIR with a prefix
// of their own.

#include "common/missing.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(InstallRules, EveryFileLandsUnderThePrefixAndDestdir)
{
    // With ZELM_BINARY_DIR unset the path becomes "/src/app/cmake_install.cmake", which normally
    // does not exist, so the test is skipped rather than failed.
    const QString script = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/src/app/cmake_install.cmake");
    if (!QFileInfo::exists(script))
        ZELM_SKIP_MISSING() << "no install script in the build folder: " << script.toStdString();
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());

    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the absolute prefix, so bin/zelm lands in
    // <stage>/opt/zelm-test/bin/zelm and goes away with the temporary folder.
    env.insert(QStringLiteral("DESTDIR"), stage.path());
    install.setProcessEnvironment(env);
    install.start(QStringLiteral("cmake"), {QStringLiteral("-DCMAKE_INSTALL_PREFIX=/opt/zelm-test"), QStringLiteral("-P"), script});
    // This is also false when cmake could not be started, so the exit code below is read only from
    // a run that ended.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().constData();

    const QString prefix = stage.path() + QStringLiteral("/opt/zelm-test");
    for (const char* file : {"bin/zelm", "share/applications/zelm.desktop", "etc/xdg/autostart/zelm.desktop"})
        EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
    // The closing slash keeps a sibling such as /opt/zelm-test2 from matching. A rule with an
    // absolute destination, say /etc/xdg, would report <stage>/etc/xdg and fail here, although it
    // respects DESTDIR.
    const QByteArray staged = QByteArray("Installing: ") + prefix.toUtf8() + '/';
    for (const QByteArray& line : install.readAllStandardOutput().split('\n')) {
        if (line.contains("Installing: ")) {
            EXPECT_TRUE(line.contains(staged)) << line.constData();
        }
    }
}

// What only a dictation needs is loaded from the program's modules when used: linked into the
// program, its libraries would be loaded, and relocated, at every start.
TEST(InstallRules, TheProgramLinksNoneOfTheLibrariesOnlyADictationNeeds)
{
    const QString program = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/src/app/zelm");
    if (!QFileInfo::exists(program))
        ZELM_SKIP_MISSING() << "no program in the build folder: " << program.toStdString();
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        ZELM_SKIP_MISSING() << "readelf is not available";
    QStringList needed;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n')) {
        // An entry ending in "[libpulse.so.0]" is cut after the bracket and loses its last
        // character, which leaves "libpulse.so.0".
        if (line.contains("(NEEDED)"))
            needed << QString::fromUtf8(line.mid(line.indexOf('[') + 1).chopped(1));
    }
    // An empty list would let the checks for absent libraries pass without proving anything.
    ASSERT_FALSE(needed.isEmpty());
    EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Widgets.so.6"))) << needed.join(' ').toStdString();
    for (const char* library : {"libQt6Multimedia", "libpulse", "libavcodec", "libavformat", "libavutil",
                                "libswresample", "libpocketsphinx", "libsphinxbase"}) {
        // Matching by prefix leaves the version out: "libavcodec" also catches "libavcodec.so.60".
        // Only the program's direct dependencies are listed, not those its libraries bring in.
        for (const QString& name : needed)
            EXPECT_FALSE(name.startsWith(QLatin1String(library))) << name.toStdString();
    }
}

} // namespace

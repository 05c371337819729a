/*
 * Checks that RuntimeModule loads a module by name and looks up an entry in it by symbol, and that
 * each kind of failure has a message of its own. The first test uses the program's real modules,
 * the second points the search at a temporary folder. A preload in the background must not change
 * what resolve answers later.
 */
#include "platform/modules/runtime_module.h"
#include "platform/speech/speech_recognizer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zelm {
namespace {

// Points $ZELM_MODULE_DIR at a folder for one test.
class ModuleFolder {
public:
    ModuleFolder()
        : m_before(qgetenv("ZELM_MODULE_DIR"))
    {
        qputenv("ZELM_MODULE_DIR", QFile::encodeName(m_dir.path()));
    }
    ~ModuleFolder()
    {
        // A null array means the variable was not set, an empty one that it was set to nothing;
        // the two are restored differently.
        if (m_before.isNull())
            qunsetenv("ZELM_MODULE_DIR");
        else
            qputenv("ZELM_MODULE_DIR", m_before);
    }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};

TEST(RuntimeModule, TheProgramsModulesAreFoundAndGiveTheirEntries)
{
    QString error;
    EXPECT_NE(RuntimeModule::resolve("aac-encoder", "zelm_open_aac_file", &error), nullptr) << qPrintable(error);
    EXPECT_NE(RuntimeModule::resolve("pocketsphinx", "zelm_create_pocketsphinx_recognizer", &error), nullptr) << qPrintable(error);
    EXPECT_NE(RuntimeModule::resolve("qt-audio-input", "zelm_create_qt_audio_input", &error), nullptr) << qPrintable(error);
    // The module itself loads here, so the error must name the missing symbol and not call the
    // module absent.
    EXPECT_EQ(RuntimeModule::resolve("aac-encoder", "no_such_symbol", &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("the module aac-encoder has no no_such_symbol"));
    // Loaded in the background, then found loaded.
    RuntimeModule::preload("aac-encoder");
    EXPECT_NE(RuntimeModule::resolve("aac-encoder", "zelm_open_aac_file"), nullptr);

    const std::unique_ptr<SpeechRecognizer> english = SpeechRecognizer::create(QStringLiteral("en-US"));
    ASSERT_TRUE(english);
    EXPECT_TRUE(english->supportsOnDeviceRecognition());
}

TEST(RuntimeModule, AMissingOrBrokenModuleIsAnErrorThatSaysWhich)
{
    ModuleFolder folder;
    QString error;
    EXPECT_EQ(RuntimeModule::resolve("zelm-test-absent", "entry", &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("the module zelm-test-absent is not installed (looked in ")));
    EXPECT_TRUE(error.contains(folder.dir())) << qPrintable(error);

    // No other test uses this name: a failed load is remembered, so a shared name could bring back
    // an older answer.
    QFile broken(folder.path(QStringLiteral("zelm-test-broken.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared object");
    broken.close();
    // The load fails in the background, where no caller receives the error; resolve must still
    // report it.
    RuntimeModule::preload("zelm-test-broken");
    EXPECT_EQ(RuntimeModule::resolve("zelm-test-broken", "entry", &error), nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("the module zelm-test-broken cannot be loaded: "))) << qPrintable(error);
    // Asked again: the same answer, without another attempt.
    QString again;
    EXPECT_EQ(RuntimeModule::resolve("zelm-test-broken", "entry", &again), nullptr);
    EXPECT_EQ(again, error);
}

} // namespace
} // namespace zelm

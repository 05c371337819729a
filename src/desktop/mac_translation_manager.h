#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "platform/keys/key_event.h"
#include "settings/settings_enums.h"
#include "settings/translation_language.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelm {

class AccessibilityReader;
class AccessibilityTrust;
class AppSettings;
class FrontmostApplication;
class KeyHub;
class LanguageIdentifier;
class SyntheticKeys;
class TranslationPanel;
class UserDefaults;

// What selection translation stands on; tests build their own.
struct MacTranslationServices {
    using Translate = std::function<QCoro::Task<std::optional<QString>>(QString text, QString target)>;

    AppSettings* settings = nullptr;
    // The standard suite, read by the shortcut grab itself.
    UserDefaults* defaults = nullptr;
    KeyHub* keyHub = nullptr;
    AccessibilityTrust* trust = nullptr;
    FrontmostApplication* frontmost = nullptr;
    AccessibilityReader* accessibility = nullptr;
    Clipboard* clipboard = nullptr;
    SyntheticKeys* keys = nullptr;
    LanguageIdentifier* languageIdentifier = nullptr;
    Translate translate;
    // The user's locale ("en_US"); its language stands in for a selection of unknown language.
    QString localeName;
    bool showsPanel = true;
    std::chrono::milliseconds copyWait{80};
    ClipboardGiveBack giveBack;

    static MacTranslationServices production();
};

// Translates the selection of any application in place: the shortcut reads the selection and
// opens the panel under the top edge of the screen, a picked language sends the text to the
// service, and the answer is pasted over the selection.
class MacTranslationManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kPanelExitMs = 220;
    // Longer than any read can take (the accessibility budget, the wait for the shortcut's key
    // and the late copy): a read pending longer is taken for lost, and a press starts another.
    static constexpr std::chrono::milliseconds kReadLimit{4000};
    // After the shortcut is installed, once the launch has shown its window.
    static constexpr std::chrono::milliseconds kPanelPrepareDelay{1000};

    explicit MacTranslationManager(MacTranslationServices services, QObject* parent = nullptr);
    ~MacTranslationManager() override;

    static MacTranslationManager& shared();

    // Installs the shortcut and the key monitors once trusted; a repeated call adds nothing twice.
    void start();

    // Closes the open panel, or reads the selection and opens the panel.
    void toggle();
    QCoro::Task<void> translate(TranslationLanguage language);
    void dismiss();

    QCoro::Task<QString> readSelection();
    QCoro::Task<std::optional<QString>> readSelectedTextByAccessibility();
    QCoro::Task<QString> copySelectionByKeystroke();
    std::optional<TranslationLanguage> detectSourceLanguage(const QString& text) const;
    static std::optional<TranslationLanguage> translationLanguageForLocale(const QString& identifier);
    QCoro::Task<void> pasteTranslation(QString translation);
    void showPanel();

    // The default language, the selection's language, then the enabled ones, each once.
    static QList<TranslationLanguage> offeredLanguages(const std::optional<TranslationLanguage>& defaultLanguage,
                                                       const std::optional<TranslationLanguage>& sourceLanguage,
                                                       const QStringList& enabledCodes);
    QList<TranslationLanguage> offeredLanguages() const;
    // The enabled codes that the built-in table knows, in the settings' order.
    QList<TranslationLanguage> enabledLanguages() const;

    // Key handling: the grab's swallowed keys, the monitor beside it, and keys sent to us.
    void handleTapEvent(const KeyEvent& event);
    bool matchesShortcut(const KeyEvent& event);
    void handleMonitorEvent(const KeyEvent& event);
    std::optional<KeyEvent> handleLocalKey(const KeyEvent& event);
    static std::optional<int> translationDigitIndex(quint16 keyCode);
    // The keys taken away from every application for a shortcut stored as this raw value.
    static QList<KeyShortcut> shortcutGrab(const QString& rawValue);
    static bool tapTest(const QString& rawValue, const KeyEvent& event);
    static bool monitorTest(MacTranslationKey key, const KeyEvent& event);

    bool notchVisible() const { return m_notchVisible; }
    bool isTranslating() const { return m_isTranslating; }
    const QString& targetLanguageName() const { return m_targetLanguageName; }
    const QString& currentSelectedText() const { return m_currentSelectedText; }
    const std::optional<TranslationLanguage>& defaultLanguage() const { return m_defaultLanguage; }
    const std::optional<TranslationLanguage>& sourceLanguage() const { return m_sourceLanguage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    bool globalMonitorInstalled() const { return m_globalMonitor != 0; }
    bool eventTapInstalled() const { return m_eventTap; }
    bool localMonitorInstalled() const { return m_localKeyboardMonitor != 0; }
    AppSettings& settings() const { return *m_services.settings; }
    // Made on the first show.
    TranslationPanel* panel() const;

Q_SIGNALS:
    // Any of the fields the panel shows changed.
    void changed();
    void notchVisibleChanged();
    // The selection has been read and the panel shown (or found no screen).
    void selectionShown();
    // A translation was pasted over the selection.
    void pasted(const QString& translation);

private:
    QCoro::Task<void> runToggle(quint64 serial);
    void regrab();
    QList<KeyShortcut> wantedGrabs() const;
    QString storedShortcutRawValue(bool* enabled) const;
    // Whether the user's clipboard was put back over the copied selection.
    bool giveBackCopiedSelection();
    void hidePanel();

    void setNotchVisible(bool value);
    void setIsTranslating(bool value);
    void setTargetLanguageName(const QString& value);
    void setCurrentSelectedText(const QString& value);
    void setDefaultLanguage(const std::optional<TranslationLanguage>& value);
    void setSourceLanguage(const std::optional<TranslationLanguage>& value);
    void setErrorMessage(const std::optional<QString>& value);

    MacTranslationServices m_services;

    bool m_notchVisible = false;
    bool m_isTranslating = false;
    QString m_targetLanguageName;
    QString m_currentSelectedText;
    std::optional<TranslationLanguage> m_defaultLanguage;
    std::optional<TranslationLanguage> m_sourceLanguage;
    std::optional<QString> m_errorMessage;

    int m_globalMonitor = 0;
    bool m_eventTap = false;
    int m_localKeyboardMonitor = 0;
    // The tap's grab: asked for once start() tried to create the tap.
    bool m_tapRequested = false;
    QList<KeyShortcut> m_grabbed;
    bool m_grabSucceeded = false;
    QPointer<TranslationPanel> m_panel;

    // A read of the selection still running: a second press meanwhile is answered by its panel.
    quint64 m_readSerial = 0;
    bool m_reading = false;
    QElapsedTimer m_readStarted;
    // Each picked language and each dismissal moves it on: a late answer is never pasted.
    quint64 m_translationSerial = 0;

    // What the copy fall-back took off the clipboard, given back once the translation is pasted
    // or the panel closes, while the clipboard still holds the copied selection.
    struct CopiedSelection {
        ClipboardSnapshot previous;
        QString copiedText;
    };
    std::optional<CopiedSelection> m_copiedSelection;
    // How the application the selection was read from copies and pastes (terminals differ).
    KeystrokeConvention m_targetKeystrokes = KeystrokeConvention::standard;
    // That application, as the one the pasted translation waits to be fetched by.
    ClipboardFetcher m_target;
};

} // namespace zelm

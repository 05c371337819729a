#pragma once

#include "desktop/sheet_overlay.h"
#include "settings/settings_enums.h"
#include "settings/speech_language.h"
#include "ui/popover.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QStackedLayout;
class QVariantAnimation;

namespace zelm {

class AccessibilityTrust;
class AccessibilityTrustPoll;
class AccountStore;
class AdaptiveLabel;
class AppSettings;
class Appearance;
class GlassCard;
class MacWebSignInButton;
class ScreenFrame;
class SettingsActionRow;
class SettingsChoiceButton;
class SettingsKeyRow;
class SettingsLinkRow;
class SettingsSwitch;
class SettingsValueRow;
class SoftwareUpdater;
class AccessibilityStatusRow;

// What the settings screen stands on; tests build their own.
struct SettingsViewServices {
    AppSettings* settings = nullptr;
    AccountStore* account = nullptr;
    Appearance* appearance = nullptr;
    AccessibilityTrust* trust = nullptr;
    // The update check the user asks for (SoftwareUpdater::checkForUpdates).
    std::function<void()> checkForUpdates;
    // Push-to-talk: started when trust arrives, and asked to request trust.
    std::function<void()> startPushToTalk;
    std::function<void()> requestAccessibility;
    // Opens an outside link in the default application.
    std::function<void(const QUrl&)> openUrl;
    // The version and build of this program; either missing shows "Automatic updates enabled".
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;

    // The value texts of the language rows. Unset: the identifiers as they are stored.
    std::function<QString(const QList<SpeechLanguage>&)> dictationLanguagesSummary;
    std::function<QString(const QStringList&)> translationLanguagesSummary;
    // The picker pages the language rows push; each is given the action that pops it. Unset: the
    // row opens nothing.
    using PageFactory = std::function<QWidget*(std::function<void()> dismiss)>;
    PageFactory dictationLanguagesPicker;
    PageFactory translationLanguagesPicker;

    // The shared stores, the shared updater (made here when nothing made it before), the shared
    // push-to-talk controller and the session's trust.
    static SettingsViewServices production();
};

// The settings tab: one card per section (account, dictation, dictation key, voice notes shortcut,
// translation, appearance, software updates, support, legal) and the footer, in a navigation
// stack that the language rows push their pickers onto. Every change goes straight to the stores;
// the screen keeps only presentation state, which starts over each time the tab is built.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    struct TimeoutOption {
        QString label;
        double value;
    };
    struct StyleInfo {
        DictationStyle style;
        QString symbol;
        QString title;
        QString example;
    };

    static constexpr int kTimeoutPopoverWidth = 230;

    explicit SettingsView(QWidget* parent = nullptr);
    SettingsView(SettingsViewServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // --- Fixed tables and derived texts ---
    static const QList<TimeoutOption>& warmSessionTimeoutOptions();
    static const QList<StyleInfo>& styles();
    static const StyleInfo& styleInfo(DictationStyle style);
    // The label of the option whose value equals the timeout exactly, else "After 1 minute".
    static QString warmSessionTimeoutLabel(double timeout);
    // "“ehm move the meeting to uhh friday” → " and the style's example.
    static QString styleExampleLine(DictationStyle style);
    // "Version 1.4 (Build 27)", or "Automatic updates enabled" when either value is missing.
    static QString versionLine(const std::optional<QString>& shortVersion, const std::optional<QString>& buildVersion);
    // "Version 1.4": the same version as the Software Updates line, the program's own without one.
    static QString footerVersionText(const std::optional<QString>& shortVersion);

    // --- Presentation state ---
    bool signingIn() const { return m_signingIn; }
    bool signInFailed() const { return m_signInFailed; }
    bool showDeleteAccount() const { return m_deleteSheet != nullptr; }
    bool showTimeoutPopover() const;
    bool accessibilityGranted() const;
    bool isPollingAccessibility() const;

    // --- Actions ---
    // The Apple ID button: one sign-in at a time; its outcome reaches the store even when this
    // screen is gone by then.
    void startBrowserSignIn();
    void signOut();
    void presentDeleteAccount();
    void openTimeoutPopover();
    void chooseWarmSessionTimeout(double value);
    void checkForUpdates();
    // The picker pages: pushed over the cards, popped by their dismiss action.
    void openDictationLanguages();
    void openTranslationLanguages();
    void popPage();
    QWidget* pushedPage() const { return m_page; }

    // --- What tests drive and look at ---
    ScreenFrame* frame() const { return m_frame; }
    // The cards in order, and their titles as shown (upper-cased).
    QList<GlassCard*> cards() const { return m_cards; }
    QStringList cardTitles() const;
    // The rows of each card, top to bottom, dividers included; objectNames identify them.
    QList<QWidget*> rowsOf(GlassCard* card) const;
    GlassCard* card(const QString& objectName) const;

    MacWebSignInButton* signInButton() const { return m_signInButton; }
    AdaptiveLabel* signInFailureLine() const { return m_signInFailure; }
    AdaptiveLabel* accountName() const { return m_accountName; }
    SettingsActionRow* signOutRow() const { return m_signOutRow; }
    SettingsActionRow* deleteAccountRow() const { return m_deleteRow; }
    SheetOverlay* deleteAccountSheet() const { return m_deleteSheet; }

    SettingsValueRow* dictationLanguagesRow() const { return m_dictationLanguagesRow; }
    QList<SettingsChoiceButton*> styleButtons() const { return m_styleButtons; }
    AdaptiveLabel* styleSymbol() const { return m_styleSymbol; }
    AdaptiveLabel* styleExample() const { return m_styleExample; }
    SettingsValueRow* warmSessionRow() const { return m_warmSessionRow; }
    Popover* timeoutPopover() const { return m_timeoutPopover; }

    QList<SettingsKeyRow*> dictationKeyRows() const { return m_dictationKeyRows; }
    AccessibilityStatusRow* accessibilityStatus() const { return m_accessibilityStatus; }
    QWidget* enableAccessibilityButton() const { return m_enableAccessibility; }
    SettingsSwitch* voiceNoteSwitch() const { return m_voiceNoteSwitch; }

    SettingsValueRow* translationLanguagesRow() const { return m_translationLanguagesRow; }
    SettingsSwitch* translationShortcutSwitch() const { return m_translationSwitch; }
    QList<SettingsKeyRow*> translationKeyRows() const { return m_translationKeyRows; }

    QList<SettingsChoiceButton*> appearanceButtons() const { return m_appearanceButtons; }
    AdaptiveLabel* versionLineLabel() const { return m_versionLine; }
    QAbstractButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    QList<SettingsLinkRow*> linkRows() const { return m_linkRows; }

Q_SIGNALS:
    void signingInChanged(bool signingIn);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    GlassCard* addCard(const QString& objectName, const QString& title);
    void addRow(GlassCard* card, QWidget* row);
    void addDivider(GlassCard* card);

    void buildTitle();
    void buildAccount();
    void buildDictation();
    void buildDictationKey();
    void buildVoiceNotes();
    void buildTranslation();
    void buildAppearance();
    void buildUpdates();
    void buildSupportAndLegal();
    void buildFooter();

    void refreshAccount();
    void refreshDictation();
    void refreshDictationKey();
    void refreshAccessibility(bool animated);
    void refreshTranslation();
    void refreshAppearance();
    void setSigningIn(bool signingIn);
    void setSignInFailed(bool failed);
    void pushPage(QWidget* page);

    SettingsViewServices m_services;
    QPointer<AppSettings> m_settings;
    QPointer<AccountStore> m_account;
    QPointer<Appearance> m_appearance;

    QStackedLayout* m_stack = nullptr;
    ScreenFrame* m_frame = nullptr;
    QPointer<QWidget> m_page;
    QList<GlassCard*> m_cards;

    bool m_signingIn = false;
    bool m_signInFailed = false;
    QPointer<SheetOverlay> m_deleteSheet;
    QPointer<Popover> m_timeoutPopover;
    AccessibilityTrustPoll* m_poll = nullptr;

    // Account
    QWidget* m_signedIn = nullptr;
    QWidget* m_signedOut = nullptr;
    AdaptiveLabel* m_accountName = nullptr;
    SettingsActionRow* m_signOutRow = nullptr;
    SettingsActionRow* m_deleteRow = nullptr;
    AdaptiveLabel* m_signInFailure = nullptr;
    MacWebSignInButton* m_signInButton = nullptr;
    // Dictation
    SettingsValueRow* m_dictationLanguagesRow = nullptr;
    AdaptiveLabel* m_styleSymbol = nullptr;
    QList<SettingsChoiceButton*> m_styleButtons;
    AdaptiveLabel* m_styleExample = nullptr;
    SettingsValueRow* m_warmSessionRow = nullptr;
    // Dictation key and voice notes
    QList<SettingsKeyRow*> m_dictationKeyRows;
    AccessibilityStatusRow* m_accessibilityStatus = nullptr;
    QWidget* m_enableAccessibility = nullptr;
    AdaptiveLabel* m_trustExplanation = nullptr;
    SettingsSwitch* m_voiceNoteSwitch = nullptr;
    // Translation
    SettingsValueRow* m_translationLanguagesRow = nullptr;
    SettingsSwitch* m_translationSwitch = nullptr;
    QList<QWidget*> m_translationShortcutWidgets;
    QList<SettingsKeyRow*> m_translationKeyRows;
    // Appearance, updates, links
    QList<SettingsChoiceButton*> m_appearanceButtons;
    AdaptiveLabel* m_versionLine = nullptr;
    QAbstractButton* m_checkForUpdates = nullptr;
    QList<SettingsLinkRow*> m_linkRows;
};

// The Accessibility state of the Dictation Key card: a symbol and a title over a subtitle, which
// cross-fade when the state changes.
class AccessibilityStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityStatusRow(Appearance& appearance, QWidget* parent = nullptr);

    bool isGranted() const { return m_granted; }
    void setGranted(bool granted, bool animated);
    QString title() const;
    QString subtitle() const;
    QString symbolName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintState(QPainter& painter, bool granted, qreal opacity) const;

    QPointer<Appearance> m_appearance;
    bool m_granted = false;
    qreal m_fade = 1; // how far the current state has faded in
    QVariantAnimation* m_animation;
};

} // namespace zelm

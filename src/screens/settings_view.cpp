/*
 * Builds the settings page as one column of cards and keeps it in step with the stores behind it.
 * The build functions create the widgets once, mostly empty, and the refresh functions fill them
 * from the stores. A click on a choice writes only to the settings; the store's change signal then
 * runs the matching refresh, so a change made elsewhere takes the same path as a click. What the
 * page needs from outside comes in through a services struct. Language pickers are stacked over
 * the column one at a time, and accessibility trust is polled while the page is shown. The status
 * row at the end paints that trust, crossfading between its two states.
 */
#include "screens/settings_view.h"

#include "desktop/accessibility_trust_poll.h"
#include "desktop/card_column_layout.h"
#include "desktop/glass_card.h"
#include "desktop/hover_row_highlight.h"
#include "desktop/key_labels.h"
#include "desktop/mac_push_to_talk.h"
#include "desktop/mac_web_sign_in_button.h"
#include "desktop/pixel_text.h"
#include "desktop/popover_option_row.h"
#include "desktop/sheet_overlay.h"
#include "desktop/software_updater.h"
#include "desktop/theme.h"
#include "platform/accessibility/accessibility_trust.h"
#include "screens/delete_account_view.h"
#include "screens/dictation_languages_picker.h"
#include "screens/screen_frame.h"
#include "screens/settings_rows.h"
#include "screens/translation_languages_picker.h"
#include "settings/account_store.h"
#include "settings/app_settings.h"
#include "ui/animations.h"
#include "ui/fonts.h"
#include "ui/popover.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"
#include "zelm_config.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelm {

namespace {


const QString kSiteHost = QStringLiteral(ZELM_SITE_HOST);
const QString kSupportEmail = QStringLiteral(ZELM_SUPPORT_EMAIL);
// The account name without its "@", which is added for display only; the link uses the bare name.
const QString kXAccount = QStringLiteral(ZELM_X_ACCOUNT);

// For colours that stay the same in both appearances, such as the danger tint, where an
// AdaptiveColor is asked for.
AdaptiveColor fixedColor(const QColor& color)
{
    return {color, color};
}

// Returned without a parent: the layout the label is added to gives it one. A caller that does not
// add it to a layout has to delete it.
AdaptiveLabel* label(const QString& text, const QFont& font, const AdaptiveColor& color, Appearance& appearance,
                     bool wrap = false)
{
    auto* result = new AdaptiveLabel(text, font, color);
    result->setAppearance(&appearance);
    result->setWordWrap(wrap);
    return result;
}

// The glyph is centred in a frame of fixed width, so text beside it starts at the same place
// whichever symbol is shown, even while the name is still empty.
AdaptiveLabel* symbol(const QString& name, qreal size, const AdaptiveColor& color, Appearance& appearance,
                      int frameWidth)
{
    auto* result = label(Symbols::text(name), Fonts::symbol(size), color, appearance);
    result->setAlignment(Qt::AlignCenter);
    result->setFixedWidth(frameWidth);
    return result;
}

// A plain widget holding a box layout with the given margins.
template <typename Layout>
Layout* boxIn(QWidget* widget, int left, int top, int right, int bottom, int spacing)
{
    // Passing the widget to the constructor installs the layout on it, so the widget must not have
    // a layout yet.
    auto* layout = new Layout(widget);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(spacing);
    return layout;
}

// The 40-point round badge of the signed-in account.
class AccountBadge : public QWidget {
public:
    explicit AccountBadge(Appearance& appearance)
        : m_appearance(&appearance)
    {
        setFixedSize(40, 40);
        // The colours are resolved at paint time, so a repaint is enough to follow a change of
        // appearance.
        connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The appearance is held weakly; once it is gone the badge paints its light colours.
        const bool dark = m_appearance && m_appearance->isDark();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent().withOpacity(0.14).resolved(dark));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(Fonts::symbol(21));
        painter.setPen(Theme::accent().resolved(dark));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, Symbols::text(u"apple.logo"));
    }

private:
    QPointer<Appearance> m_appearance;
};

// Awaits a sign-in that this screen started. The store records the account itself; the screen
// only hears the outcome if it is still there.
QCoro::Task<void> finishSignIn(QCoro::Task<SignInOutcome> signIn, QPointer<SettingsView> view,
                               std::function<void(SettingsView&, SignInOutcome)> done)
{
    // The parameters live in the coroutine's frame, so `view` and `done` stay valid across the
    // suspension even after the caller has returned. `view` is a QPointer and turns null if the
    // screen is destroyed meanwhile.
    const SignInOutcome outcome = co_await std::move(signIn);
    // Checked after the await, not before it: the screen may be closed while the browser sign-in
    // is still going on.
    if (view)
        done(*view, outcome);
}

} // namespace

// --- Services ------------------------------------------------------------------------------------

SettingsViewServices SettingsViewServices::production()
{
    SettingsViewServices services;
    services.settings = &AppSettings::shared();
    services.account = &AccountStore::shared();
    services.appearance = &Appearance::shared();
    // Push-to-talk exists before the trust is first read.
    MacPushToTalk& pushToTalk = MacPushToTalk::shared();
    services.trust = &AccessibilityTrust::shared();
    SoftwareUpdater& updater = SoftwareUpdater::shared();
    // `updater` is itself a reference, so the lambda refers to the shared object and stays valid
    // after this function returns. The push-to-talk lambdas below work the same way.
    services.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    services.startPushToTalk = [&pushToTalk] { pushToTalk.start(); };
    services.requestAccessibility = [&pushToTalk] { pushToTalk.requestAccessibility(); };
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.dictationLanguagesSummary = ::zelm::speechLanguagesSummary;
    services.translationLanguagesSummary = ::zelm::translationLanguagesSummary;
    // The picker is made without a parent; pushPage() puts it in the stack, which adopts it. The
    // picker is also the context of the connection, so the dismiss callback goes away together
    // with it.
    services.dictationLanguagesPicker = [](std::function<void()> dismiss) {
        auto* picker = new DictationLanguagesPicker(AppSettings::shared(), Appearance::shared());
        QObject::connect(picker, &LanguagePicker::dismissed, picker, std::move(dismiss));
        return picker;
    };
    services.translationLanguagesPicker = [](std::function<void()> dismiss) {
        auto* picker = new TranslationLanguagesPicker(AppSettings::shared(), Appearance::shared());
        QObject::connect(picker, &LanguagePicker::dismissed, picker, std::move(dismiss));
        return picker;
    };
    services.shortVersion = QStringLiteral(ZELM_VERSION);
    services.buildVersion = QStringLiteral(ZELM_BUILD_NUMBER);
    return services;
}

// --- Tables --------------------------------------------------------------------------------------

const QList<SettingsView::TimeoutOption>& SettingsView::warmSessionTimeoutOptions()
{
    // Values are seconds, except 0 for at once and -1 for never. The popover lists the options in
    // this order, and the label lookup searches the same table.
    static const QList<TimeoutOption> options{
        {QStringLiteral("Immediately"), 0},         {QStringLiteral("After 1 minute"), 60},
        {QStringLiteral("After 5 minutes"), 300},   {QStringLiteral("After 10 minutes"), 600},
        {QStringLiteral("After 30 minutes"), 1800}, {QStringLiteral("Never"), -1},
    };
    return options;
}

const QList<SettingsView::StyleInfo>& SettingsView::styles()
{
    // The order matters: the style buttons are created from this table, and refreshDictation()
    // pairs button i with entry i.
    static const QList<StyleInfo> table{
        {DictationStyle::casual, QStringLiteral("face.smiling"), QStringLiteral("Casual"),
         QStringLiteral(u"“Can we move the meeting to Friday?”")},
        {DictationStyle::formal, QStringLiteral("briefcase"), QStringLiteral("Formal"),
         QStringLiteral(u"“Could we reschedule the meeting to Friday?”")},
        {DictationStyle::excited, QStringLiteral("bolt.fill"), QStringLiteral("Excited"),
         QStringLiteral(u"“Can we move the meeting to Friday?!”")},
    };
    return table;
}

const SettingsView::StyleInfo& SettingsView::styleInfo(DictationStyle style)
{
    // A style without an entry falls back to the first one, Casual, so callers can use the
    // returned reference without a check.
    for (const StyleInfo& info : styles()) {
        if (info.style == style)
            return info;
    }
    return styles().front();
}

QString SettingsView::warmSessionTimeoutLabel(double timeout)
{
    // Comparing doubles with == works here because the options are whole numbers, which a double
    // holds exactly: 300.0 finds "After 5 minutes". A value that is not in the table, such as 120,
    // gets the label of the one-minute option.
    for (const TimeoutOption& option : warmSessionTimeoutOptions()) {
        if (option.value == timeout)
            return option.label;
    }
    return QStringLiteral("After 1 minute");
}

QString SettingsView::styleExampleLine(DictationStyle style)
{
    // The quoted example of the style takes the place of %1, so the line shows one spoken sentence
    // and what that style makes of it.
    return tr("“ehm move the meeting to uhh friday” → %1").arg(styleInfo(style).example);
}

QString SettingsView::versionLine(const std::optional<QString>& shortVersion, const std::optional<QString>& buildVersion)
{
    // Both parts have to be present and non-empty; with either one missing the line says nothing
    // of versions. "1.2" and "34" give "Version 1.2 (Build 34)".
    if (!shortVersion || shortVersion->isEmpty() || !buildVersion || buildVersion->isEmpty())
        return tr("Automatic updates enabled");
    // The two-argument arg() replaces both places in one pass, so a percent sign inside the first
    // value is not taken for a placeholder.
    return tr("Version %1 (Build %2)").arg(*shortVersion, *buildVersion);
}

QString SettingsView::footerVersionText(const std::optional<QString>& shortVersion)
{
    // Unlike versionLine(), the footer always names a version: a missing or empty one is replaced
    // by the version compiled in.
    const QString version = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral(ZELM_VERSION);
    return tr("Version %1").arg(version);
}

// --- Construction --------------------------------------------------------------------------------

SettingsView::SettingsView(QWidget* parent)
    : SettingsView(SettingsViewServices::production(), parent)
{
}

// The pointers are read from m_services, not from the parameter, which has been moved from by
// then. This needs m_services to be declared before them, as members are initialised in the order
// of their declaration.
SettingsView::SettingsView(SettingsViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_settings(m_services.settings)
    , m_account(m_services.account)
    , m_appearance(m_services.appearance ? m_services.appearance : &Appearance::shared())
    , m_stack(new QStackedLayout(this))
    , m_frame(new ScreenFrame(*m_appearance))
{
    // Settings, account and trust have no fallback, unlike the appearance, which falls back to the
    // shared one.
    Q_ASSERT(m_settings && m_account && m_services.trust);
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    m_stack->addWidget(m_frame);

    // The poll has to exist before its signal is connected below and before refreshAccessibility()
    // reads the trust from it.
    m_poll = new AccessibilityTrustPoll(*m_services.trust, m_services.startPushToTalk, this);

    // The order of these calls is the order in which the cards are handed to the frame, and the
    // order of m_cards and cardTitles().
    buildTitle();
    buildAccount();
    buildDictation();
    buildDictationKey();
    buildVoiceNotes();
    buildTranslation();
    buildAppearance();
    buildUpdates();
    buildSupportAndLegal();
    buildFooter();

    // The three account signals share one slot that reads the whole state again, so it does not
    // matter which of them comes first or how many arrive for one sign-in.
    connect(m_account, &AccountStore::appleUserIDChanged, this, &SettingsView::refreshAccount);
    connect(m_account, &AccountStore::fullNameChanged, this, &SettingsView::refreshAccount);
    connect(m_account, &AccountStore::emailChanged, this, &SettingsView::refreshAccount);
    connect(m_settings, &AppSettings::dictationLanguagesChanged, this, &SettingsView::refreshDictation);
    connect(m_settings, &AppSettings::dictationStyleChanged, this, &SettingsView::refreshDictation);
    connect(m_settings, &AppSettings::warmSessionTimeoutChanged, this, &SettingsView::refreshDictation);
    connect(m_settings, &AppSettings::macDictationKeyChanged, this, &SettingsView::refreshDictationKey);
    // The voice note switch sits in a card of its own but is refreshed together with the dictation
    // keys.
    connect(m_settings, &AppSettings::macVoiceNoteShortcutEnabledChanged, this, &SettingsView::refreshDictationKey);
    connect(m_settings, &AppSettings::enabledTranslationLanguagesChanged, this, &SettingsView::refreshTranslation);
    connect(m_settings, &AppSettings::macTranslationShortcutEnabledChanged, this, &SettingsView::refreshTranslation);
    connect(m_settings, &AppSettings::macTranslationKeyChanged, this, &SettingsView::refreshTranslation);
    connect(m_settings, &AppSettings::colorSchemePreferenceChanged, this, &SettingsView::refreshAppearance);
    // A change seen by the poll while the page lives may fade in; the first fill below passes
    // false, so the page opens with its state already settled.
    connect(m_poll, &AccessibilityTrustPoll::trustedChanged, this, [this] { refreshAccessibility(true); });

    // The build functions leave titles, values, selections and visibility open. These calls set
    // them once, after every widget they touch has been created.
    refreshAccount();
    refreshDictation();
    refreshDictationKey();
    refreshAccessibility(false);
    refreshTranslation();
    refreshAppearance();
}

SettingsView::~SettingsView()
{
    // The sheet lives on the window, above this screen.
    if (m_deleteSheet)
        m_deleteSheet->dismissNow();
    // Deleted here, while this object's members still exist, because the popover's rows hold
    // callbacks that use them.
    if (m_timeoutPopover)
        delete m_timeoutPopover;
}

// Creates an empty card whose body is a column without margins or gaps, since the rows bring their
// own padding. The header is item 0 of that column, so a card without rows has a layout count of
// 1; buildSupportAndLegal() relies on this when it places dividers.
GlassCard* SettingsView::addCard(const QString& objectName, const QString& title)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* card = new GlassCard(body, 0);
    card->setObjectName(objectName);
    card->setAppearance(m_appearance);
    auto* header = new SettingsSectionHeader(title, *m_appearance);
    header->setObjectName(QStringLiteral("sectionHeader"));
    column->addWidget(header);
    m_frame->addCard(card);
    m_cards.append(card);
    return card;
}

void SettingsView::addRow(GlassCard* card, QWidget* row)
{
    // The cast holds for cards made by addCard(), whose content has a QVBoxLayout. The footer is
    // not such a card and must not be passed here.
    static_cast<QVBoxLayout*>(card->content()->layout())->addWidget(row);
}

void SettingsView::addDivider(GlassCard* card)
{
    auto* divider = new SettingsRowDivider(*m_appearance);
    divider->setObjectName(QStringLiteral("divider"));
    addRow(card, divider);
}

QStringList SettingsView::cardTitles() const
{
    QStringList titles;
    for (GlassCard* card : m_cards) {
        // The search goes by object name and type, so the name given in addCard() has to stay the
        // same. A card without a header adds an empty string, which keeps the titles aligned with
        // m_cards.
        const auto* header = card->content()->findChild<SettingsSectionHeader*>(QStringLiteral("sectionHeader"));
        titles.append(header ? header->text() : QString());
    }
    return titles;
}

// Lists what a card shows from top to bottom, with its header and dividers included. A null card
// gives an empty list.
QList<QWidget*> SettingsView::rowsOf(GlassCard* card) const
{
    QList<QWidget*> rows;
    QLayout* layout = card ? card->content()->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i) {
        // isVisibleTo() asks whether the widget would show if the card did, so the answer is right
        // even before the window is on screen. Rows hidden by a refresh are left out.
        if (QWidget* widget = layout->itemAt(i)->widget(); widget && widget->isVisibleTo(card))
            rows.append(widget);
    }
    return rows;
}

// Returns null when no card has the name. The footer is not in m_cards, so it is not found here.
GlassCard* SettingsView::card(const QString& objectName) const
{
    for (GlassCard* card : m_cards) {
        if (card->objectName() == objectName)
            return card;
    }
    return nullptr;
}

void SettingsView::buildTitle()
{
    m_frame->addTitle(tr("Settings"));
    // The settings page scrolls without an indicator.
    m_frame->setShowsScrollIndicator(false);
}

// --- Account -------------------------------------------------------------------------------------

void SettingsView::buildAccount()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("accountCard"), tr("Account"));

    // Both states of the account are built and added to the card; refreshAccount() shows exactly
    // one of them.
    m_signedIn = new QWidget;
    m_signedIn->setObjectName(QStringLiteral("signedIn"));
    auto* signedIn = boxIn<QVBoxLayout>(m_signedIn, 0, 0, 0, 0, 0);
    auto* identity = new QWidget;
    identity->setObjectName(QStringLiteral("identityRow"));
    auto* identityRow = boxIn<QHBoxLayout>(identity, SettingsRow::kPaddingH, 14, SettingsRow::kPaddingH, 14, 12);
    identityRow->addWidget(new AccountBadge(appearance));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(label(tr("Signed in with Apple"), Fonts::text(15, QFont::DemiBold), Theme::ink(), appearance));
    m_accountName = label(QString(), Fonts::text(13), Theme::inkTertiary(), appearance);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    // With the horizontal policy Ignored the label's own width counts for nothing, so a long name
    // or address cannot widen the page. The label takes what the stretch of the names column
    // leaves it.
    m_accountName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_accountName);
    identityRow->addLayout(names, 1);
    signedIn->addWidget(identity);
    // The dividers go into the signed-in block rather than through addDivider(), so that they
    // disappear with it when the user signs out.
    signedIn->addWidget(new SettingsRowDivider(appearance));
    m_signOutRow = new SettingsActionRow(QStringLiteral("rectangle.portrait.and.arrow.right"), tr("Sign out"),
                                         Theme::inkSecondary(), appearance);
    m_signOutRow->setObjectName(QStringLiteral("signOutRow"));
    signedIn->addWidget(m_signOutRow);
    signedIn->addWidget(new SettingsRowDivider(appearance));
    m_deleteRow = new SettingsActionRow(QStringLiteral("person.crop.circle.badge.xmark"), tr("Delete account"),
                                        fixedColor(Theme::danger()), appearance);
    m_deleteRow->setObjectName(QStringLiteral("deleteAccountRow"));
    signedIn->addWidget(m_deleteRow);
    addRow(card, m_signedIn);

    m_signedOut = new QWidget;
    m_signedOut->setObjectName(QStringLiteral("signedOut"));
    auto* signedOut = boxIn<QVBoxLayout>(m_signedOut, SettingsRow::kPaddingH, 14, SettingsRow::kPaddingH, 14, 12);
    AdaptiveLabel* explanation =
        label(tr("Sign in with Apple to keep your Zelm setup connected to your account."), Fonts::text(13),
              Theme::inkSecondary(), appearance, true);
    explanation->setLineSpacing(2);
    signedOut->addWidget(explanation);
    // Sits between the explanation and the button and takes up no room while hidden, which is its
    // state unless the last attempt failed.
    m_signInFailure = label(tr("Sign-in didn't finish. Please try again."), Fonts::text(12),
                            fixedColor(Theme::danger()), appearance);
    m_signInFailure->setObjectName(QStringLiteral("signInFailure"));
    signedOut->addWidget(m_signInFailure);
    m_signInButton = new MacWebSignInButton(MacWebSignInButton::ButtonType::signIn, appearance.isDark());
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setFixedSize(260, 44);
    // Capturing `this` bare is fine because the button becomes a descendant of this screen and is
    // destroyed with it.
    m_signInButton->setAction([this] { startBrowserSignIn(); });
    // The button got its appearance once, when it was constructed; this connection carries later
    // changes to it.
    connect(&appearance, &Appearance::appearanceChanged, m_signInButton, &MacWebSignInButton::setDarkAppearance);
    signedOut->addWidget(m_signInButton, 0, Qt::AlignLeft);
    addRow(card, m_signedOut);

    connect(m_signOutRow, &QAbstractButton::clicked, this, &SettingsView::signOut);
    connect(m_deleteRow, &QAbstractButton::clicked, this, &SettingsView::presentDeleteAccount);
}

// Derives the whole card from the account store and the two sign-in flags. It can run at any time
// and as often as wanted, since it changes nothing but the widgets.
void SettingsView::refreshAccount()
{
    if (!m_account)
        return;
    const bool signedIn = m_account->isSignedIn();
    m_signedIn->setVisible(signedIn);
    m_signedOut->setVisible(!signedIn);
    m_accountName->setText(m_account->displayName());
    // The flag alone is not enough: after a failed attempt the account may still become signed in
    // by another way, and the message has no place then.
    m_signInFailure->setVisible(!signedIn && m_signInFailed);
    m_signInButton->setBusy(m_signingIn);
}

// The early return keeps signingInChanged to real changes. The card is refreshed before the signal
// goes out, so a listener finds the button already in its new state.
void SettingsView::setSigningIn(bool signingIn)
{
    if (signingIn == m_signingIn)
        return;
    m_signingIn = signingIn;
    refreshAccount();
    Q_EMIT signingInChanged(signingIn);
}

void SettingsView::setSignInFailed(bool failed)
{
    if (failed == m_signInFailed)
        return;
    m_signInFailed = failed;
    refreshAccount();
}

void SettingsView::startBrowserSignIn()
{
    // One attempt at a time: a second click while the browser is open does nothing.
    if (m_signingIn || !m_account)
        return;
    // Both flags are set before the sign-in starts. A QCoro task begins to run at once, so an
    // outcome that is ready immediately reaches the callback before finishSignIn() returns, and
    // flags set afterwards would overwrite it.
    setSigningIn(true);
    setSignInFailed(false);
    // The returned task is dropped on purpose of running on: destroying it does not cancel the
    // coroutine. Only the outcome `failed` brings up the message; after any other outcome it stays
    // hidden.
    finishSignIn(m_account->signInWithBrowser(), this, [](SettingsView& view, SignInOutcome outcome) {
        view.setSigningIn(false);
        view.setSignInFailed(outcome == SignInOutcome::failed);
    });
}

void SettingsView::signOut()
{
    // Cleared first, because signing out brings the signed-out block back and a failure from an
    // earlier attempt would show up in it.
    setSignInFailed(false);
    if (m_account)
        m_account->signOut();
}

void SettingsView::presentDeleteAccount()
{
    // At most one sheet at a time; a further click while it is up is ignored.
    if (m_deleteSheet || !m_account)
        return;
    auto* view = new DeleteAccountView(*m_account, *m_appearance);
    SheetOverlay::Options options;
    options.escapeRequestsDismiss = true;
    m_deleteSheet = SheetOverlay::present(this, view, options, m_appearance);
    SheetOverlay* sheet = m_deleteSheet;
    // The sheet's own request to close and the end of the deletion view both lead to the same
    // dismiss. The sheet is the receiver of both connections, so they do not depend on this
    // screen.
    connect(sheet, &SheetOverlay::dismissRequested, sheet, &SheetOverlay::dismiss);
    connect(view, &DeleteAccountView::finished, sheet, &SheetOverlay::dismiss);
}

// --- Dictation -----------------------------------------------------------------------------------

void SettingsView::buildDictation()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("dictationCard"), tr("Dictation"));

    // Title and value stay empty here because both depend on the number of languages;
    // refreshDictation() sets them.
    m_dictationLanguagesRow = new SettingsValueRow(QStringLiteral("globe"), QString(), QString(), true, appearance);
    m_dictationLanguagesRow->setObjectName(QStringLiteral("dictationLanguagesRow"));
    // Qt sends hover events to a widget, and repaints it on enter and leave, only with this
    // attribute set.
    m_dictationLanguagesRow->setAttribute(Qt::WA_Hover);
    HoverRowHighlight::apply(m_dictationLanguagesRow)->setAppearance(&appearance);
    addRow(card, m_dictationLanguagesRow);
    addDivider(card);

    auto* style = new QWidget;
    style->setObjectName(QStringLiteral("styleBlock"));
    auto* styleColumn = boxIn<QVBoxLayout>(style, SettingsRow::kPaddingH, 12, SettingsRow::kPaddingH, 12, 10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_styleSymbol = symbol(QString(), 18, Theme::accent(), appearance, SettingsValueRow::kSymbolFrame);
    m_styleSymbol->setObjectName(QStringLiteral("styleSymbol"));
    titleRow->addWidget(m_styleSymbol);
    titleRow->addWidget(label(tr("Default Style"), Fonts::text(16), Theme::ink(), appearance), 1);
    styleColumn->addLayout(titleRow);
    auto* buttons = new QHBoxLayout;
    // 40 is the symbol frame of 28 plus the gap of 12 in the row above, so the buttons begin
    // exactly under the words "Default Style".
    buttons->setContentsMargins(40, 0, 0, 0);
    buttons->setSpacing(8);
    for (const StyleInfo& info : styles()) {
        auto* button = new SettingsChoiceButton(QString(), info.title, appearance);
        button->setObjectName(QStringLiteral("style_") + caseName(info.style));
        const DictationStyle value = info.style;
        // The click only stores the style. The button gets its selected look when
        // dictationStyleChanged leads back to refreshDictation().
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            if (m_settings)
                m_settings->setDictationStyle(value);
        });
        m_styleButtons.append(button);
        // Equal stretch for every button, so they share the width equally instead of by the length
        // of their titles.
        buttons->addWidget(button, 1);
    }
    styleColumn->addLayout(buttons);
    addRow(card, style);

    auto* example = new QWidget;
    // No top margin and no divider above: the example reads as part of the style block, and its
    // bottom margin of 12 closes that block.
    auto* exampleRow = boxIn<QHBoxLayout>(example, SettingsRow::kPaddingH, 0, SettingsRow::kPaddingH, 12, 0);
    QFont italic = Fonts::text(12);
    italic.setItalic(true);
    m_styleExample = label(QString(), italic, Theme::inkTertiary(), appearance, true);
    m_styleExample->setObjectName(QStringLiteral("styleExample"));
    exampleRow->addWidget(m_styleExample);
    addRow(card, example);
    addDivider(card);

    // This row gets false for showsDisclosure because it opens a popover, not a page.
    m_warmSessionRow = new SettingsValueRow(QStringLiteral("mic.slash"), tr("Disable Dictation After"), QString(), false,
                                            appearance);
    m_warmSessionRow->setObjectName(QStringLiteral("warmSessionRow"));
    addRow(card, m_warmSessionRow);

    auto* explanation = new QWidget;
    auto* explanationRow = boxIn<QHBoxLayout>(explanation, SettingsRow::kPaddingH, 0, SettingsRow::kPaddingH, 14, 0);
    explanationRow->addWidget(label(tr("The mic stays warm after you stop, so the next dictation starts instantly."),
                                    Fonts::text(12), Theme::inkTertiary(), appearance, true));
    addRow(card, explanation);

    connect(m_dictationLanguagesRow, &QAbstractButton::clicked, this, &SettingsView::openDictationLanguages);
    connect(m_warmSessionRow, &QAbstractButton::clicked, this, &SettingsView::openTimeoutPopover);
}

void SettingsView::refreshDictation()
{
    if (!m_settings)
        return;
    const QList<SpeechLanguage>& languages = m_settings->dictationLanguages();
    // No language or a single one gives "Language"; from two on it is "Languages".
    m_dictationLanguagesRow->setTitle(languages.size() < 2 ? tr("Language") : tr("Languages"));
    // Without a summary function in the services the row lists the identifiers themselves,
    // separated by commas.
    m_dictationLanguagesRow->setValue(m_services.dictationLanguagesSummary
                                          ? m_services.dictationLanguagesSummary(languages)
                                          : speechLanguageIdentifiers(languages).join(QStringLiteral(", ")));

    const DictationStyle style = m_settings->dictationStyle();
    m_styleSymbol->setText(Symbols::text(styleInfo(style).symbol));
    // Goes by index, which works because the buttons were created from styles() in the same order.
    for (int i = 0; i < m_styleButtons.size(); ++i)
        m_styleButtons[i]->setSelected(styles()[i].style == style);
    m_styleExample->setText(styleExampleLine(style));

    m_warmSessionRow->setValue(warmSessionTimeoutLabel(m_settings->warmSessionTimeout()));
    if (m_timeoutPopover && m_timeoutPopover->isVisible()) {
        const auto rows = m_timeoutPopover->findChildren<PopoverOptionRow*>();
        // The rows are rebuilt when the popover opens again; a change while it is open (sync)
        // closes it rather than showing a stale check mark.
        for (PopoverOptionRow* row : rows) {
            // For example, with the popover open on 60 and the setting changed to 300, the "After
            // 1 minute" row is still marked but no longer matches, and the popover closes. A
            // choice made in the popover itself can come through here too, before
            // chooseWarmSessionTimeout() closes it.
            const bool selected = row->property("timeoutValue").toDouble() == m_settings->warmSessionTimeout();
            if (row->isSelected() != selected) {
                m_timeoutPopover->close();
                // One stale row settles it, so the rest need no look.
                break;
            }
        }
    }
}

bool SettingsView::showTimeoutPopover() const
{
    // A popover that has been closed but not yet replaced counts as not shown.
    return m_timeoutPopover && m_timeoutPopover->isVisible();
}

void SettingsView::openTimeoutPopover()
{
    if (!m_settings || showTimeoutPopover())
        return;
    // A closed popover is thrown away and built anew, so its check mark always comes from the
    // setting as it is now.
    if (m_timeoutPopover)
        delete m_timeoutPopover;
    auto* content = new QWidget;
    content->setFixedWidth(kTimeoutPopoverWidth);
    auto* column = boxIn<QVBoxLayout>(content, 6, 6, 6, 6, 2);
    const double current = m_settings->warmSessionTimeout();
    for (const TimeoutOption& option : warmSessionTimeoutOptions()) {
        const double value = option.value;
        auto* row = new PopoverOptionRow(option.label, option.value == current,
                                         [this, value] { chooseWarmSessionTimeout(value); });
        row->setAppearance(m_appearance);
        // The value is kept on the row so that refreshDictation() can compare it with the setting
        // later, without relying on the row's position.
        row->setProperty("timeoutValue", value);
        row->setObjectName(QStringLiteral("timeoutOption"));
        column->addWidget(row);
    }
    m_timeoutPopover = new Popover(content, *m_appearance, this);
    m_timeoutPopover->setObjectName(QStringLiteral("timeoutPopover"));
    m_timeoutPopover->setColors(Theme::card(), Theme::hairline());
    m_timeoutPopover->showFor(m_warmSessionRow, m_warmSessionRow->rect());
}

// Called by a row of the popover. The popover is closed rather than deleted here, since the
// calling row belongs to it. The pointer is tested after the setting is stored, as the store's
// signal may already have led to the popover being closed.
void SettingsView::chooseWarmSessionTimeout(double value)
{
    if (m_settings)
        m_settings->setWarmSessionTimeout(value);
    if (m_timeoutPopover)
        m_timeoutPopover->close();
}

// --- Dictation key and voice notes ---------------------------------------------------------------

void SettingsView::buildDictationKey()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("dictationKeyCard"), tr("Dictation Key"));

    // The rows follow allCases(), and refreshDictationKey() matches them by the same index, so a
    // key must not be skipped here.
    for (const MacDictationKey key : allCases<MacDictationKey>()) {
        // A divider goes before every row but the first: the card header needs none below it, and
        // n keys get n - 1 dividers.
        if (!m_dictationKeyRows.isEmpty())
            addDivider(card);
        auto* row = new SettingsKeyRow(SettingsKeyRow::Kind::dictationKey, QString(), dictationKeyCap(key),
                                       dictationKeyName(key), appearance);
        row->setObjectName(QStringLiteral("key_") + caseName(key));
        // Like the style buttons, the row only stores its key; the selection moves when the
        // setting reports its change.
        connect(row, &QAbstractButton::clicked, this, [this, key] {
            if (m_settings)
                m_settings->setMacDictationKey(key);
        });
        m_dictationKeyRows.append(row);
        addRow(card, row);
    }
    // Separates the last key from the accessibility status, which the loop does not do.
    addDivider(card);

    m_accessibilityStatus = new AccessibilityStatusRow(appearance);
    m_accessibilityStatus->setObjectName(QStringLiteral("accessibilityStatus"));
    addRow(card, m_accessibilityStatus);

    auto* enable = new QWidget;
    enable->setObjectName(QStringLiteral("enableAccessibility"));
    auto* enableRow = boxIn<QVBoxLayout>(enable, SettingsRow::kPaddingH, 0, SettingsRow::kPaddingH, 6, 8);
    auto* button = new SettingsGradientButton(tr("Enable Accessibility"), Fonts::text(15, QFont::DemiBold), 16, 12, 10,
                                              appearance);
    button->setObjectName(QStringLiteral("enableAccessibilityButton"));
    // Expanding horizontally makes the button as wide as the card's padding allows, instead of as
    // wide as its text.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enableRow->addWidget(button);
    // Why trust is missing here, when the platform can say (a Wayland session, say).
    m_trustExplanation = label(QString(), Fonts::text(12), Theme::inkTertiary(), appearance, true);
    m_trustExplanation->setObjectName(QStringLiteral("trustExplanation"));
    enableRow->addWidget(m_trustExplanation);
    // Hiding this one block takes the button and the explanation away together once trust is
    // granted.
    m_enableAccessibility = enable;
    addRow(card, enable);

    auto* hint = new QWidget;
    auto* hintRow = boxIn<QHBoxLayout>(hint, SettingsRow::kPaddingH, 8, SettingsRow::kPaddingH, 14, 0);
    hintRow->addWidget(label(tr("Hold the key in any app, speak, then release — Zelm types the polished text for you."),
                             Fonts::text(12), Theme::inkTertiary(), appearance, true));
    addRow(card, hint);

    // The click only asks for trust. The status row does not change here but when the poll reports
    // that trust is there.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_services.requestAccessibility)
            m_services.requestAccessibility();
    });
}

void SettingsView::buildVoiceNotes()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("voiceNotesCard"), tr("Voice Notes Shortcut"));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("voiceNoteRow"));
    auto* layout = boxIn<QHBoxLayout>(row, SettingsRow::kPaddingH, 16, SettingsRow::kPaddingH, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Used twice: as the visible title, and as the accessible name of the switch, which has no
    // text of its own.
    const QString voiceNoteTitle = tr("Create note with %1").arg(voiceNoteChordName());
    texts->addWidget(label(voiceNoteTitle, Fonts::text(16, QFont::Medium), Theme::ink(), appearance));
    texts->addWidget(label(tr("Hold the shortcut, dictate, then release. Zelm saves a new note automatically."),
                           Fonts::text(12), Theme::inkTertiary(), appearance, true));
    layout->addLayout(texts, 1);
    m_voiceNoteSwitch = new SettingsSwitch(appearance);
    m_voiceNoteSwitch->setObjectName(QStringLiteral("voiceNoteSwitch"));
    m_voiceNoteSwitch->setAccessibleName(voiceNoteTitle);
    layout->addWidget(m_voiceNoteSwitch, 0, Qt::AlignVCenter);
    addRow(card, row);
    // toggled is also emitted when the code calls setChecked(), which is why refreshDictationKey()
    // blocks the signal while it sets the switch.
    connect(m_voiceNoteSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_settings)
            m_settings->setMacVoiceNoteShortcutEnabled(on);
    });
}

void SettingsView::refreshDictationKey()
{
    if (!m_settings)
        return;
    const MacDictationKey key = m_settings->macDictationKey();
    // Row i stands for case i, as both were produced by the same allCases() order.
    for (int i = 0; i < m_dictationKeyRows.size(); ++i)
        m_dictationKeyRows[i]->setSelected(allCases<MacDictationKey>()[i] == key);
    // Without the blocker setChecked() would emit toggled and write the value just read back into
    // the settings. Only signals are held back: the switch's checkStateSet() is a virtual call and
    // still runs. The blocker lasts to the end of the function.
    const QSignalBlocker blocker(m_voiceNoteSwitch);
    m_voiceNoteSwitch->setChecked(m_settings->macVoiceNoteShortcutEnabled());
}

// Brings the status row, the enable button and the explanation in line with the poll's last
// answer. It does not ask the platform for the trust itself.
void SettingsView::refreshAccessibility(bool animated)
{
    const bool granted = m_poll->isTrusted();
    // A fade needs both: a caller that wants it and animations being enabled at all.
    m_accessibilityStatus->setGranted(granted, animated && Animations::enabled());
    m_enableAccessibility->setVisible(!granted);
    // The reason is asked for only while trust is missing; with trust granted the text is emptied.
    const QString why = granted ? QString() : m_services.trust->explanation();
    m_trustExplanation->setText(why);
    // An empty label would still take its line and the gap of 8 above it, so it is hidden when
    // there is nothing to explain.
    m_trustExplanation->setVisible(!why.isEmpty());
}

bool SettingsView::accessibilityGranted() const
{
    return m_poll->isTrusted();
}

bool SettingsView::isPollingAccessibility() const
{
    return m_poll->isRunning();
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Polling is tied to the page being shown, so a page nobody sees costs no checks. A language
    // picker covers only the card column inside this widget, which itself stays shown, so polling
    // goes on under it.
    m_poll->start();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll->stop();
}

// --- Translation ---------------------------------------------------------------------------------

void SettingsView::buildTranslation()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("translationCard"), tr("Translation"));

    m_translationLanguagesRow = new SettingsValueRow(QStringLiteral("character.bubble"), tr("Translate Languages"),
                                                     QString(), true, appearance);
    m_translationLanguagesRow->setObjectName(QStringLiteral("translationLanguagesRow"));
    m_translationLanguagesRow->setAttribute(Qt::WA_Hover);
    HoverRowHighlight::apply(m_translationLanguagesRow)->setAppearance(&appearance);
    addRow(card, m_translationLanguagesRow);
    addDivider(card);

    auto* switchRow = new QWidget;
    switchRow->setObjectName(QStringLiteral("translationSwitchRow"));
    auto* switchLayout = boxIn<QHBoxLayout>(switchRow, SettingsRow::kPaddingH, 12, SettingsRow::kPaddingH, 12, 6);
    switchLayout->addWidget(label(tr("Translation Shortcut"), Fonts::text(15), Theme::ink(), appearance), 1);
    m_translationSwitch = new SettingsSwitch(appearance);
    m_translationSwitch->setObjectName(QStringLiteral("translationSwitch"));
    m_translationSwitch->setAccessibleName(tr("Translation Shortcut"));
    switchLayout->addWidget(m_translationSwitch);
    addRow(card, switchRow);

    // Each key brings its own divider, the first one included, as the switch row stands above it.
    // Dividers and rows are both collected in m_translationShortcutWidgets, so that turning the
    // shortcut off leaves no stray lines behind; m_translationKeyRows holds the rows alone, for
    // the selection.
    for (const MacTranslationKey key : allCases<MacTranslationKey>()) {
        // Made by hand instead of with addDivider(), which does not return the divider that has to
        // be collected.
        auto* divider = new SettingsRowDivider(appearance);
        divider->setObjectName(QStringLiteral("divider"));
        addRow(card, divider);
        m_translationShortcutWidgets.append(divider);
        auto* row = new SettingsKeyRow(SettingsKeyRow::Kind::translationShortcut, QString(), translationKeyCap(key),
                                       translationKeyName(key), appearance);
        row->setObjectName(QStringLiteral("shortcut_") + caseName(key));
        connect(row, &QAbstractButton::clicked, this, [this, key] {
            if (m_settings)
                m_settings->setMacTranslationKey(key);
        });
        m_translationKeyRows.append(row);
        m_translationShortcutWidgets.append(row);
        addRow(card, row);
    }

    auto* hint = new QWidget;
    auto* hintRow = boxIn<QHBoxLayout>(hint, SettingsRow::kPaddingH, 6, SettingsRow::kPaddingH, 14, 0);
    hintRow->addWidget(label(tr("Select text in any app and press the shortcut to translate."), Fonts::text(12),
                             Theme::inkTertiary(), appearance, true));
    addRow(card, hint);

    connect(m_translationLanguagesRow, &QAbstractButton::clicked, this, &SettingsView::openTranslationLanguages);
    connect(m_translationSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_settings)
            m_settings->setMacTranslationShortcutEnabled(on);
    });
}

void SettingsView::refreshTranslation()
{
    if (!m_settings)
        return;
    const QStringList& codes = m_settings->enabledTranslationLanguages();
    QString summary;
    // The summary function decides the wording, also for an empty list. Without one, an empty list
    // reads "None" and other lists show their codes.
    if (m_services.translationLanguagesSummary)
        summary = m_services.translationLanguagesSummary(codes);
    else
        summary = codes.isEmpty() ? tr("None") : codes.join(QStringLiteral(", "));
    m_translationLanguagesRow->setValue(summary);

    const bool enabled = m_settings->macTranslationShortcutEnabled();
    {
        // Blocked for the same reason as the voice note switch, but in a scope of its own, so the
        // signal works again before the rest of the refresh.
        const QSignalBlocker blocker(m_translationSwitch);
        m_translationSwitch->setChecked(enabled);
    }
    // Hidden widgets leave the column entirely, so with the shortcut off the hint moves up right
    // under the switch.
    for (QWidget* widget : std::as_const(m_translationShortcutWidgets))
        widget->setVisible(enabled);
    const MacTranslationKey key = m_settings->macTranslationKey();
    // The selection is set even while the rows are hidden, so it is right as soon as they come
    // back.
    for (int i = 0; i < m_translationKeyRows.size(); ++i)
        m_translationKeyRows[i]->setSelected(allCases<MacTranslationKey>()[i] == key);
}

// --- Pages ---------------------------------------------------------------------------------------

void SettingsView::openDictationLanguages()
{
    // The m_page check allows one page at a time and is made before the factory runs, so no picker
    // is created just to be thrown away. The callback holds the screen weakly and does nothing if
    // the screen is gone when the picker is dismissed.
    if (m_services.dictationLanguagesPicker && !m_page)
        pushPage(m_services.dictationLanguagesPicker([view = QPointer<SettingsView>(this)] {
            if (view)
                view->popPage();
        }));
}

void SettingsView::openTranslationLanguages()
{
    if (m_services.translationLanguagesPicker && !m_page)
        pushPage(m_services.translationLanguagesPicker([view = QPointer<SettingsView>(this)] {
            if (view)
                view->popPage();
        }));
}

// Puts the page on top of the card column. A factory may return null, which leaves everything as
// it was.
void SettingsView::pushPage(QWidget* page)
{
    if (!page)
        return;
    m_page = page;
    // Adding the page to the stack also makes it a child of this screen, which then owns it. It
    // must be in the stack before it can become the current widget.
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void SettingsView::popPage()
{
    if (!m_page)
        return;
    QWidget* page = m_page;
    // Cleared before anything else changes, so a second dismissal of the same page finds nothing
    // to do and a new page can be opened.
    m_page = nullptr;
    // The cards become current before the page leaves the stack, so the stack does not have to
    // choose a successor itself.
    m_stack->setCurrentWidget(m_frame);
    // Removing the page from the layout neither hides nor deletes it; it stays a child of this
    // screen, so both are done by hand below.
    m_stack->removeWidget(page);
    // The page's own button may be what called us.
    page->hide();
    page->deleteLater();
}

// --- Appearance, updates, links ------------------------------------------------------------------

void SettingsView::buildAppearance()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("appearanceCard"), tr("Appearance"));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("appearanceOptions"));
    auto* layout = boxIn<QHBoxLayout>(row, SettingsRow::kPaddingH, 0, SettingsRow::kPaddingH, 16, 8);
    struct Option {
        ColorSchemePreference value;
        QString symbol;
        QString name;
    };
    // The order has to match allCases<ColorSchemePreference>(), because refreshAppearance()
    // compares button i with case i.
    const Option options[] = {
        {ColorSchemePreference::system, QStringLiteral("circle.lefthalf.filled"), QStringLiteral("System")},
        {ColorSchemePreference::light, QStringLiteral("sun.max"), QStringLiteral("Light")},
        {ColorSchemePreference::dark, QStringLiteral("moon.stars"), QStringLiteral("Dark")},
    };
    for (const Option& option : options) {
        auto* button = new SettingsChoiceButton(option.symbol, option.name, appearance);
        button->setObjectName(QStringLiteral("appearance_") + caseName(option.value));
        // `options` is local to this function, so the handler needs its own copy of the value.
        const ColorSchemePreference value = option.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            if (m_settings)
                m_settings->setColorSchemePreference(value);
        });
        m_appearanceButtons.append(button);
        layout->addWidget(button, 1);
    }
    addRow(card, row);
}

void SettingsView::refreshAppearance()
{
    if (!m_settings)
        return;
    const ColorSchemePreference preference = m_settings->colorSchemePreference();
    // Index i means the same choice in the buttons and in allCases(); reordering only one of them
    // would mark the wrong button.
    for (int i = 0; i < m_appearanceButtons.size(); ++i)
        m_appearanceButtons[i]->setSelected(allCases<ColorSchemePreference>()[i] == preference);
}

void SettingsView::buildUpdates()
{
    Appearance& appearance = *m_appearance;
    GlassCard* card = addCard(QStringLiteral("updatesCard"), tr("Software Updates"));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("updatesRow"));
    // This row pads its sides by 16, not by the 20 of SettingsRow.
    auto* layout = boxIn<QHBoxLayout>(row, 16, 16, 16, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(tr("Zelm for Linux"), Fonts::text(14, QFont::DemiBold), Theme::ink(), appearance));
    // Set once: the version comes from the services and cannot change while the page is open, so
    // no refresh touches this line.
    m_versionLine = label(versionLine(m_services.shortVersion, m_services.buildVersion), Fonts::text(12),
                          Theme::inkSecondary(), appearance);
    m_versionLine->setObjectName(QStringLiteral("versionLine"));
    texts->addWidget(m_versionLine);
    layout->addLayout(texts, 1);
    auto* check = new SettingsGradientButton(tr("Check for Updates"), Fonts::text(13, QFont::DemiBold), 14, 7, 10,
                                             appearance);
    check->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkForUpdates = check;
    layout->addWidget(check, 0, Qt::AlignVCenter);
    addRow(card, row);
    connect(check, &QAbstractButton::clicked, this, &SettingsView::checkForUpdates);
}

void SettingsView::checkForUpdates()
{
    // Always enabled: every click asks again, whatever the updater is doing.
    if (m_services.checkForUpdates)
        m_services.checkForUpdates();
}

void SettingsView::buildSupportAndLegal()
{
    Appearance& appearance = *m_appearance;
    struct Link {
        QString symbol;
        QString title;
        QString subtitle;
        QString link;
    };
    // Fills a card with link rows. The list passed in lives only for the duration of the call, so
    // anything a click needs later has to be copied.
    const auto addLinks = [this, &appearance](GlassCard* card, const QList<Link>& links) {
        for (const Link& link : links) {
            // The header counts as one item, so the first link sees a count of 1 and gets no
            // divider. The second sees 2 and gets one; with that divider and its row the count is
            // 4 when the third comes.
            if (card->content()->layout()->count() > 1)
                addDivider(card);
            auto* row = new SettingsLinkRow(link.symbol, link.title, link.subtitle, link.link, appearance);
            row->setObjectName(QStringLiteral("linkRow"));
            // A copy for the handler, as `link` refers into the caller's list.
            const QString target = link.link;
            connect(row, &QAbstractButton::clicked, this, [this, target] { openSettingsLink(target, m_services.openUrl); });
            m_linkRows.append(row);
            addRow(card, row);
        }
    };
    addLinks(addCard(QStringLiteral("supportCard"), tr("Support")),
             {
                 {QStringLiteral("envelope.fill"), QStringLiteral("Contact us"), kSupportEmail,
                  QStringLiteral("mailto:") + kSupportEmail},
                 {QStringLiteral("questionmark.bubble.fill"), QStringLiteral("FAQ"), kSiteHost + QStringLiteral("/#faq"),
                  QStringLiteral("https://") + kSiteHost + QStringLiteral("/#faq")},
                 {QStringLiteral("at"), QStringLiteral("Follow Zelm on X"), QLatin1Char('@') + kXAccount,
                  QStringLiteral("https://x.com/") + kXAccount + QStringLiteral("?s=21")},
             });
    addLinks(addCard(QStringLiteral("legalCard"), tr("Legal")),
             {
                 {QStringLiteral("doc.plaintext"), QStringLiteral("Terms of Service"), kSiteHost + QStringLiteral("/terms"),
                  QStringLiteral("https://") + kSiteHost + QStringLiteral("/terms")},
                 {QStringLiteral("hand.raised.fill"), QStringLiteral("Privacy Policy"),
                  kSiteHost + QStringLiteral("/privacy"), QStringLiteral("https://") + kSiteHost + QStringLiteral("/privacy")},
             });
}

// The footer goes straight to the frame rather than through this class's addCard(), so it has no
// header and no glass, and neither cardTitles() nor card() knows of it.
void SettingsView::buildFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    auto* column = boxIn<QVBoxLayout>(footer, 0, 28, 0, 0, 12);
    auto* wordmark = new PixelText(QStringLiteral("ZELM"), Theme::ink());
    wordmark->setObjectName(QStringLiteral("wordmark"));
    wordmark->setAppearance(m_appearance);
    // The grid keeps its proportions: at the full 150 wide it needs only its own height.
    wordmark->setFixedSize(150, wordmark->heightForWidth(150));
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    AdaptiveLabel* version = label(footerVersionText(m_services.shortVersion), Fonts::text(13), Theme::inkTertiary(), *m_appearance);
    version->setObjectName(QStringLiteral("footerVersion"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    m_frame->addCard(footer);
}

// --- AccessibilityStatusRow ----------------------------------------------------------------------

namespace {
// Shared by sizeHint() and paintState(), as are the fonts below; the row's height fits its content
// only while both use the same values.
constexpr int kStatusPaddingV = 14;
constexpr qreal kStatusSymbolSize = 22;
QFont statusTitleFont() { return Fonts::text(16, QFont::Medium); }
QFont statusSubtitleFont() { return Fonts::text(13); }
} // namespace

// Sets up the fade from 0 to 1 over 250 ms. m_fade is the share of the current state in what is
// painted, the remainder belonging to the opposite state.
AccessibilityStatusRow::AccessibilityStatusRow(Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(&appearance)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Every step stores the new share and asks for a repaint; the painting itself happens in
    // paintEvent().
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade = value.toDouble();
        update();
    });
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

void AccessibilityStatusRow::setGranted(bool granted, bool animated)
{
    // The same answer again changes nothing, so repeated refreshes neither restart a running fade
    // nor cause a repaint.
    if (granted == m_granted)
        return;
    m_granted = granted;
    // Has to come after m_granted is set, because title() reads it.
    setAccessibleName(title());
    // Needed in both cases: start() does nothing on an animation that is already running, and
    // without a fade a running one would go on overwriting m_fade.
    m_animation->stop();
    if (animated) {
        // A change in the middle of a fade starts over from 0, so the row jumps to the state being
        // left and fades from there.
        m_fade = 0;
        m_animation->start();
    } else {
        m_fade = 1;
    }
    update();
}

QString AccessibilityStatusRow::title() const
{
    // Describes the current state only. paintState() spells out the texts itself, because during a
    // fade it also has to paint the state being left.
    return m_granted ? tr("Accessibility enabled") : tr("Accessibility needed");
}

QString AccessibilityStatusRow::subtitle() const
{
    return m_granted ? tr("Hold your key in any app, speak, release") : tr("Lets Zelm detect your key in any app");
}

QString AccessibilityStatusRow::symbolName() const
{
    return m_granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
}

QSize AccessibilityStatusRow::sizeHint() const
{
    // Two lines with a gap of 2, rounded up, plus the padding above and below. With line heights
    // of 19.2 and 15.6 that is 36.8, rounded to 37, plus 28, so 65.
    const qreal texts = QFontMetricsF(statusTitleFont()).height() + 2 + QFontMetricsF(statusSubtitleFont()).height();
    return {300, qCeil(texts) + 2 * kStatusPaddingV};
}

void AccessibilityStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // There are just two states, so the one being left is always the opposite of m_granted. At a
    // fade of 0.25 it is painted at 0.75 with the new one over it at 0.25; once the fade is 1 only
    // the current state is painted.
    if (m_fade < 1)
        paintState(painter, !m_granted, 1 - m_fade);
    paintState(painter, m_granted, m_fade);
}

// Paints one complete state. It goes by its `granted` argument and not by m_granted, since a fade
// calls it once for each state.
void AccessibilityStatusRow::paintState(QPainter& painter, bool granted, qreal opacity) const
{
    // Saves the text work when nothing would be seen, as for the new state on the first frame of a
    // fade.
    if (opacity <= 0)
        return;
    // Opacity, font and pen must not carry over into the second call of a fade.
    painter.save();
    painter.setOpacity(opacity);
    const bool dark = m_appearance && m_appearance->isDark();
    const QRectF content = QRectF(rect()).adjusted(SettingsRow::kPaddingH, kStatusPaddingV, -SettingsRow::kPaddingH, -kStatusPaddingV);
    painter.setFont(Fonts::symbol(kStatusSymbolSize));
    // Both symbol tints are the same in light and dark, whereas the two text colours are resolved
    // for the appearance.
    painter.setPen(granted ? Theme::success() : QColor(0xFF, 0x95, 0x00));
    painter.drawText(QRectF(content.left(), content.top(), SettingsValueRow::kSymbolFrame, content.height()),
                     Qt::AlignCenter,
                     Symbols::text(granted ? u"checkmark.circle.fill" : u"exclamationmark.triangle.fill"));

    // The text starts at 20 + 28 + 12 = 60 from the row's left edge, past the padding, the symbol
    // frame and the gap, and may run to the right padding.
    const qreal left = content.left() + SettingsValueRow::kSymbolFrame + 12;
    const qreal width = content.right() - left;
    const QFontMetricsF titleMetrics(statusTitleFont());
    const QFontMetricsF subtitleMetrics(statusSubtitleFont());
    // Centres the two lines as one block. In a row 65 high the middle is 32.5; with texts of 36.8
    // in total the title starts at 14.1.
    const qreal top = content.center().y() - (titleMetrics.height() + 2 + subtitleMetrics.height()) / 2;
    painter.setFont(statusTitleFont());
    painter.setPen(Theme::ink().resolved(dark));
    // Elided to the width that is left, so a long translation ends in an ellipsis instead of
    // running over the padding.
    painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(granted ? tr("Accessibility enabled") : tr("Accessibility needed"),
                                             Qt::ElideRight, width));
    painter.setFont(statusSubtitleFont());
    painter.setPen(Theme::inkTertiary().resolved(dark));
    // The second line starts 2 below the title, the same gap that sizeHint() and `top` count in.
    painter.drawText(QRectF(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(granted ? tr("Hold your key in any app, speak, release")
                                                        : tr("Lets Zelm detect your key in any app"),
                                                Qt::ElideRight, width));
    painter.restore();
}

} // namespace zelm

/*
 * Translates text selected in another application and pastes the answer over it. A shortcut press
 * comes in through the key hub's tap or its global monitor and ends in toggle(), which reads the
 * selection, stores it and shows the panel; a digit key then runs translate(), which requests,
 * pastes and dismisses. The work runs in coroutines, so one serial for reads and one for
 * translations tell a flow that resumes late that a newer one has replaced it. The set of
 * swallowed keys depends on the stored shortcut, the enabled languages and the panel being open,
 * and regrab() brings it up to date when these change. start() connects the keys, and does so only
 * with accessibility trust.
 */
#include "desktop/mac_translation_manager.h"

#include "desktop/host_context_detection.h"
#include "desktop/translation_client.h"
#include "desktop/translation_panel.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/defaults/user_defaults.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/selection_copy.h"
#include "platform/input_synthesis/synthetic_keys.h"
#include "platform/keys/key_hub.h"
#include "platform/language/language_identifier.h"
#include "settings/app_settings.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <array>
#include <memory>

namespace zelm {

namespace {

// Each step from the shortcut to the paste, so a press that opened nothing can be traced.
Q_LOGGING_CATEGORY(lcTranslation, "app.Zelm.translation")

const QString kShortcutEnabledKey = QStringLiteral("macTranslationShortcutEnabled");
const QString kShortcutKey = QStringLiteral("macTranslationKey");
const QString kSelectTextFirst = QStringLiteral("Select text first");
const QString kTranslationFailed = QStringLiteral("Translation failed. Check connection.");

// The digits 1 to 9 on the main keyboard row, by position.
constexpr std::array<quint16, 9> kDigitKeyCodes{18, 19, 20, 21, 23, 22, 26, 28, 25};

// Keeps what stands before the first separator, in lower case: "en_US" gives "en" and "C.UTF-8"
// gives "c". An empty identifier, or one that begins with a separator, gives an empty string,
// which callers have to handle.
QString languageCodeOf(const QString& localeIdentifier)
{
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    return localeIdentifier.section(separators, 0, 0).toLower();
}

// True as soon as one bit of the flag is set, so a combination such as Control and Option has to
// be tested with one call for each modifier.
bool held(const KeyEvent& event, quint64 flag)
{
    return (event.modifierFlags & flag) != 0;
}

} // namespace

MacTranslationServices MacTranslationServices::production()
{
    MacTranslationServices services;
    services.settings = &AppSettings::shared();
    services.defaults = &DefaultsSuites::shared().standard();
    services.keyHub = &KeyHub::shared();
    services.trust = &AccessibilityTrust::shared();
    services.frontmost = &FrontmostApplication::shared();
    services.accessibility = &AccessibilityReader::shared();
    services.clipboard = &Clipboard::shared();
    services.keys = &SyntheticKeys::shared();
    services.languageIdentifier = &LanguageIdentifier::shared();
    // The lambda shares ownership of the client, so copies of the services use the same one and it
    // lives as long as the last copy, including the copy translate() holds during a request.
    auto client = std::make_shared<TranslationClient>();
    services.translate = [client](QString text, QString target) {
        return client->requestTranslation(std::move(text), std::move(target));
    };
    services.localeName = QLocale::system().name();
    return services;
}

MacTranslationManager::MacTranslationManager(MacTranslationServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

MacTranslationManager::~MacTranslationManager()
{
    // The panel was built from *this, so it goes while the members still exist. m_panel is a
    // QPointer: if the panel has already been deleted, this deletes null, which does nothing.
    delete m_panel;
}

MacTranslationManager& MacTranslationManager::shared()
{
    // Allocated once and not deleted, so its destructor does not run during static teardown, when
    // the Qt application object may already be gone.
    static MacTranslationManager* manager = new MacTranslationManager(MacTranslationServices::production());
    return *manager;
}

// --- Shortcut ---

void MacTranslationManager::start()
{
    // Without trust nothing is installed and nothing is remembered, so start() has to be called
    // again once trust is granted.
    if (!m_services.trust->isTrusted())
        return;
    KeyHub* hub = m_services.keyHub;
    // The monitor's id also guards the four connections below: once it is stored, a repeated
    // start() does not connect them a second time.
    if (m_globalMonitor == 0) {
        QPointer<MacTranslationManager> self(this);
        // Each event is handled in a task of its own on the main thread, in arrival order.
        m_globalMonitor = hub->addGlobalMonitor(
            KeyEventMask::kKeyDown | KeyEventMask::kFlagsChanged, this, [self](const KeyEvent& event) {
                QMetaObject::invokeMethod(
                    self, [self, event] { if (self) self->handleMonitorEvent(event); }, Qt::QueuedConnection);
            });
        // The grab follows the stored shortcut and, while the panel is open, the enabled languages.
        connect(m_services.defaults, &UserDefaults::changed, this, &MacTranslationManager::regrab);
        connect(m_services.settings, &AppSettings::macTranslationKeyChanged, this, &MacTranslationManager::regrab);
        connect(m_services.settings, &AppSettings::macTranslationShortcutEnabledChanged, this,
                &MacTranslationManager::regrab);
        connect(m_services.settings, &AppSettings::enabledTranslationLanguagesChanged, this,
                &MacTranslationManager::regrab);
    }
    if (m_eventTap)
        return;
    // Set once, this flag keeps the handler from being installed twice and also opens regrab(),
    // which does nothing before it.
    if (!m_tapRequested) {
        m_tapRequested = true;
        hub->setTapHandler(this, [this](const KeyEvent& event) { handleTapEvent(event); });
    }
    // Asked again at every start: the desktop may have let the shortcut go since.
    m_grabSucceeded = false;
    // With m_grabSucceeded cleared, regrab() cannot take its early return, so the hub is asked
    // even for an unchanged list and the flag then holds its answer.
    regrab();
    if (!m_grabSucceeded)
        return; // another client holds the shortcut: the monitor alone sees it
    // Set only after a successful grab. After a refusal it stays false, so the next start() gets
    // past the check above and tries again.
    m_eventTap = true;
    // A non-zero id is also what lets wantedGrabs() add Escape and the digits, so this monitor has
    // to be in place before the regrab() that ends start().
    m_localKeyboardMonitor = hub->addLocalMonitor(KeyEventMask::kKeyDown, this,
                                                  [this](const KeyEvent& event) { return handleLocalKey(event); });
    // Building the card costs the first press a third of a second: it is made ahead, off any press.
    QTimer::singleShot(kPanelPrepareDelay, this, [this] {
        // The conditions are tested when the timer fires: a press may have made the panel by then.
        // Where none is made here, showPanel() builds it on first use.
        if (!m_panel && m_services.showsPanel && TranslationPanel::targetScreen())
            m_panel = new TranslationPanel(*this);
    });
    // A panel opened through the monitor alone gets its keys now.
    regrab();
}

QString MacTranslationManager::storedShortcutRawValue(bool* enabled) const
{
    // Only a stored boolean false turns the shortcut off. A missing value, or one of another type,
    // leaves it on.
    const QVariant enabledValue = m_services.defaults->object(kShortcutEnabledKey);
    *enabled = !(UserDefaults::isBool(enabledValue) && !enabledValue.toBool());
    const QVariant key = m_services.defaults->object(kShortcutKey);
    if (!key.isValid())
        return caseName(MacTranslationKey::optionT);
    // A value of another kind names no shortcut.
    return m_services.defaults->string(kShortcutKey).value_or(QString());
}

// Of Shift, Control, Option and Command, the third value of each entry names those tapTest()
// leaves unchecked for that shortcut. For optionT that is Shift, while Control and Command, which
// tapTest() refuses, appear in neither place. A change to one function needs the same change in
// the other, or keys are swallowed without a toggle.
QList<KeyShortcut> MacTranslationManager::shortcutGrab(const QString& rawValue)
{
    using namespace ModifierFlags;
    // A raw value that names no case, such as the empty string storedShortcutRawValue() gives for
    // a value of the wrong kind, swallows nothing.
    const std::optional<MacTranslationKey> key = fromCaseName<MacTranslationKey>(rawValue);
    if (!key)
        return {};
    switch (*key) {
    case MacTranslationKey::optionT:
        return {{KeyCodes::kT, kOption, kShift}};
    case MacTranslationKey::cmdShiftT:
        return {{KeyCodes::kT, kCommand | kShift, kOption | kControl}};
    case MacTranslationKey::rightOption:
        return {{KeyCodes::kRightOption, kOption, kShift | kControl | kCommand}};
    case MacTranslationKey::optionControl:
        // No single key belongs to this shortcut: tapTest() takes any key-down or modifier change
        // while both Control and Option are held.
        return {{KeyCodes::kUnknown, kControl | kOption, kShift | kCommand}};
    }
    return {};
}

QList<KeyShortcut> MacTranslationManager::wantedGrabs() const
{
    bool enabled = true;
    const QString raw = storedShortcutRawValue(&enabled);
    // A disabled shortcut leaves this list empty, but the panel's keys are still added below if
    // the panel is open.
    QList<KeyShortcut> grabs = enabled ? shortcutGrab(raw) : QList<KeyShortcut>();
    // The panel never takes the focus, so its keys are taken from the application while it is open.
    if (m_notchVisible && m_localKeyboardMonitor != 0) {
        grabs.append({KeyCodes::kEscape, 0, 0});
        // Only digits that pick something are taken: three enabled languages grab 1 to 3 and leave
        // 4 to 9 to the application, and twelve stop at nine, the size of the table.
        const qsizetype digits = qMin<qsizetype>(kDigitKeyCodes.size(), enabledLanguages().size());
        for (qsizetype i = 0; i < digits; ++i)
            grabs.append({kDigitKeyCodes[size_t(i)], 0, 0});
    }
    return grabs;
}

void MacTranslationManager::regrab()
{
    // showPanel() and dismiss() can run before start() has installed the tap handler; swallowed
    // keys would then reach nobody.
    if (!m_tapRequested)
        return;
    const QList<KeyShortcut> wanted = wantedGrabs();
    // An unchanged list is skipped only if the hub accepted it. After a refusal every call asks
    // again.
    if (m_grabSucceeded && wanted == m_grabbed)
        return;
    // Records what was asked for, even if the hub refuses it; m_grabSucceeded tells the two cases
    // apart.
    m_grabbed = wanted;
    m_grabSucceeded = m_services.keyHub->setSwallowedShortcuts(wanted);
}

bool MacTranslationManager::tapTest(const QString& rawValue, const KeyEvent& event)
{
    using namespace ModifierFlags;
    const std::optional<MacTranslationKey> key = fromCaseName<MacTranslationKey>(rawValue);
    if (!key)
        return false;
    const bool keyDown = event.type == KeyEvent::Type::keyDown;
    switch (*key) {
    case MacTranslationKey::optionT:
        // Shift is not looked at, so Shift-Option-T counts as the shortcut too.
        return keyDown && event.keyCode == KeyCodes::kT && held(event, kOption) && !held(event, kControl)
            && !held(event, kCommand);
    case MacTranslationKey::cmdShiftT:
        return keyDown && event.keyCode == KeyCodes::kT && held(event, kCommand) && held(event, kShift);
    case MacTranslationKey::rightOption:
        // A modifier key reports through flagsChanged, not keyDown. Requiring the Option flag
        // rules out the release that leaves no Option key down.
        return event.type == KeyEvent::Type::flagsChanged && event.keyCode == KeyCodes::kRightOption
            && held(event, kOption);
    case MacTranslationKey::optionControl:
        return (keyDown || event.type == KeyEvent::Type::flagsChanged) && held(event, kControl)
            && held(event, kOption);
    }
    return false;
}

bool MacTranslationManager::monitorTest(MacTranslationKey key, const KeyEvent& event)
{
    // Only Option-T differs from the tap: the monitor lets Control be held.
    if (key == MacTranslationKey::optionT) {
        return event.type == KeyEvent::Type::keyDown && event.keyCode == KeyCodes::kT
            && held(event, ModifierFlags::kOption) && !held(event, ModifierFlags::kCommand);
    }
    return tapTest(caseName(key), event);
}

void MacTranslationManager::handleTapEvent(const KeyEvent& event)
{
    // The panel's keys are dealt with before the shortcut test. Otherwise, with optionControl
    // stored, a digit pressed while both modifiers are down would count as the shortcut and close
    // the panel.
    if (event.type == KeyEvent::Type::keyDown && m_notchVisible
        && (event.keyCode == KeyCodes::kEscape || translationDigitIndex(event.keyCode))) {
        qCDebug(lcTranslation) << "panel key" << event.keyCode << "repeat" << event.isRepeat;
        // A digit held down would otherwise start a request at every repeat, each one making the
        // answer to the one before unwanted.
        if (!event.isRepeat)
            handleLocalKey(event);
        return;
    }
    // Holding the shortcut toggles once, not at every auto-repeat.
    if (event.isRepeat) {
        qCDebug(lcTranslation) << "tap: auto-repeat of" << event.keyCode << "ignored";
        return;
    }
    if (!matchesShortcut(event))
        qCDebug(lcTranslation) << "tap: key" << event.keyCode << "flags" << Qt::hex << event.modifierFlags
                               << "is not the shortcut";
}

bool MacTranslationManager::matchesShortcut(const KeyEvent& event)
{
    bool enabled = true;
    const QString raw = storedShortcutRawValue(&enabled);
    // The stored values are read afresh for every event, the same ones wantedGrabs() uses, so the
    // test and the grab follow the same shortcut.
    if (!enabled || !tapTest(raw, event))
        return false;
    qCDebug(lcTranslation) << "tap: shortcut" << raw << "pressed";
    // Runs once the key has been dealt with, never inside the key hub's delivery.
    QMetaObject::invokeMethod(this, &MacTranslationManager::toggle, Qt::QueuedConnection);
    return true;
}

void MacTranslationManager::handleMonitorEvent(const KeyEvent& event)
{
    if (event.isRepeat || !m_services.settings->macTranslationShortcutEnabled())
        return;
    if (monitorTest(m_services.settings->macTranslationKey(), event)) {
        qCDebug(lcTranslation) << "monitor: shortcut pressed";
        // Called directly, unlike in matchesShortcut(): start() has already moved the event out of
        // the hub's delivery with a queued call.
        toggle();
    }
}

// An empty result means the key was used up here; the event itself comes back when the panel has
// no use for it. handleTapEvent() ignores the result.
std::optional<KeyEvent> MacTranslationManager::handleLocalKey(const KeyEvent& event)
{
    if (!m_notchVisible)
        return event;
    if (event.keyCode == KeyCodes::kEscape) {
        qCDebug(lcTranslation) << "escape closes the panel";
        dismiss();
        return std::nullopt;
    }
    if (const std::optional<int> index = translationDigitIndex(event.keyCode)) {
        const QList<TranslationLanguage> languages = enabledLanguages();
        // With two languages enabled the digit 3 has index 2, picks nothing and is handed back.
        if (*index >= languages.size())
            return event;
        // Copied before the call is queued, so a settings change in between cannot make the same
        // index mean another language.
        const TranslationLanguage language = languages.at(*index);
        qCDebug(lcTranslation) << "digit" << *index + 1 << "picks" << language.code;
        QPointer<MacTranslationManager> self(this);
        QMetaObject::invokeMethod(
            this, [self, language] { if (self) self->translate(language); }, Qt::QueuedConnection);
        return std::nullopt;
    }
    return event;
}

// Gives the zero-based position in the table, which is also the index into enabledLanguages(). The
// codes do not follow digit order: 23 gives 4, the digit 5, and 22 gives 5, the digit 6.
std::optional<int> MacTranslationManager::translationDigitIndex(quint16 keyCode)
{
    for (size_t i = 0; i < kDigitKeyCodes.size(); ++i) {
        if (kDigitKeyCodes[i] == keyCode)
            return int(i);
    }
    return std::nullopt;
}

// --- Flow ---

void MacTranslationManager::toggle()
{
    if (m_notchVisible) {
        qCDebug(lcTranslation) << "toggle: the panel is open, closing it";
        dismiss();
        return;
    }
    if (m_reading && m_readStarted.isValid() && m_readStarted.elapsed() < kReadLimit.count()) {
        // Pressed again before the panel came up: the read under way opens it. Cancelling it
        // would leave this press with nothing on screen, and a second read would fight the
        // first over the clipboard.
        qCDebug(lcTranslation) << "toggle: a read is under way for" << m_readStarted.elapsed()
                               << "ms; its panel answers this press";
        return;
    }
    // The lost read is not cancelled. Raising m_readSerial below makes its coroutine drop the text
    // if it ever resumes.
    if (m_reading)
        qCWarning(lcTranslation) << "toggle: a read pending for" << m_readStarted.elapsed() << "ms is abandoned";
    qCDebug(lcTranslation) << "toggle: reading the selection";
    setIsTranslating(false);
    setTargetLanguageName(QString());
    setErrorMessage(std::nullopt);
    // The first dictation language becomes the default one, which offeredLanguages() puts at the
    // head of its list. With none chosen, "pl-PL" is cut down to "pl".
    const QList<SpeechLanguage>& dictation = m_services.settings->dictationLanguages();
    setDefaultLanguage(translationLanguageForLocale(dictation.isEmpty() ? QStringLiteral("pl-PL")
                                                                        : dictation.first().rawValue));
    setSourceLanguage(std::nullopt);
    // Both are set before runToggle(), which runs at once up to its first suspension and relies on
    // them. Its task can be discarded: a QCoro::Task goes on without its handle.
    m_reading = true;
    m_readStarted.start();
    runToggle(++m_readSerial);
}

QCoro::Task<void> MacTranslationManager::runToggle(quint64 serial)
{
    // The manager may be destroyed during any co_await, so members are touched again only after
    // this pointer has been checked.
    QPointer<MacTranslationManager> self(this);
    // What an earlier, unfinished flow copied goes back before this one copies again.
    giveBackCopiedSelection();
    const QString text = co_await readSelection();
    if (!self)
        co_return;
    // The newer read owns m_reading and the fields, so this one leaves them alone and only returns
    // what its own copy may have taken off the clipboard.
    if (serial != m_readSerial) {
        qCDebug(lcTranslation) << "toggle: an abandoned read ended";
        giveBackCopiedSelection();
        co_return;
    }
    m_reading = false;
    // The text and its language are set before the panel appears. Empty text opens the panel as
    // well; picking a language then shows kSelectTextFirst.
    setCurrentSelectedText(text);
    setSourceLanguage(detectSourceLanguage(text));
    showPanel();
    qCDebug(lcTranslation) << "toggle: panel" << (m_notchVisible ? "shown" : "not shown (no screen)") << "after"
                           << m_readStarted.elapsed() << "ms with" << text.size() << "characters";
    Q_EMIT selectionShown();
}

QCoro::Task<QString> MacTranslationManager::readSelection()
{
    QPointer<MacTranslationManager> self(this);
    const std::optional<QString> read = co_await readSelectedTextByAccessibility();
    if (!self)
        co_return QString();
    // A selection of nothing but white space counts as unread and leads to the copy. Otherwise the
    // text is returned untrimmed, with the spaces and line ends the user selected.
    if (read && !read->trimmed().isEmpty())
        co_return *read;
    qCDebug(lcTranslation) << "read: nothing by accessibility or PRIMARY, copying";
    co_return co_await copySelectionByKeystroke();
}

QCoro::Task<std::optional<QString>> MacTranslationManager::readSelectedTextByAccessibility()
{
    const std::optional<FrontmostApp> app = m_services.frontmost->frontmost();
    // Recorded before any wait, because the copy and the later paste both use the application that
    // was in front when the read began. If there is none, the defaults replace those of an earlier
    // read.
    m_targetKeystrokes = app ? app->keystrokes : KeystrokeConvention::standard;
    m_target = app ? app->fetcher() : ClipboardFetcher();
    // This is not a failure of the whole read: the empty result sends readSelection() on to the
    // copy.
    if (!app || app->processId <= 0) {
        qCDebug(lcTranslation) << "read: no frontmost application";
        co_return std::nullopt;
    }
    QElapsedTimer timer;
    timer.start();
    // The reader is a process-wide service: it outlives this call.
    std::optional<QString> text = co_await m_services.accessibility->selectedText(app->processId);
    qCDebug(lcTranslation) << "read: accessibility and PRIMARY of" << app->processId << "gave"
                           << (text ? text->size() : -1) << "characters in" << timer.elapsed() << "ms";
    co_return text;
}

QCoro::Task<QString> MacTranslationManager::copySelectionByKeystroke()
{
    QPointer<MacTranslationManager> self(this);
    QPointer<Clipboard> clipboard(m_services.clipboard);
    // The zelm:: is needed: inside this class the bare name finds the member function, not the
    // free one.
    SelectionCopy copy = co_await zelm::copySelectionByKeystroke(*m_services.clipboard, *m_services.keys,
                                                                 m_targetKeystrokes, m_target, m_services.copyWait);
    if (!self) {
        // The manager is gone, so nobody else holds the snapshot: the user's clipboard is put back
        // here or not at all.
        if (!copy.text.isEmpty() && clipboard)
            clipboard->restore(copy.previous);
        co_return QString();
    }
    // Kept until giveBackCopiedSelection() takes it. A copy that gave no text leaves the member as
    // it was.
    if (!copy.text.isEmpty())
        m_copiedSelection = CopiedSelection{std::move(copy.previous), copy.text};
    qCDebug(lcTranslation) << "read: the copy gave" << copy.text.size() << "characters";
    co_return copy.text;
}

bool MacTranslationManager::giveBackCopiedSelection()
{
    if (!m_copiedSelection)
        return false;
    // Taken out before the clipboard is compared, so a snapshot is used at most once and is
    // dropped even when the clipboard has changed. A second call returns false.
    const CopiedSelection copied = std::move(*m_copiedSelection);
    m_copiedSelection.reset();
    // What the user copied since stays where it is.
    if (m_services.clipboard->text() != copied.copiedText)
        return false;
    m_services.clipboard->restore(copied.previous);
    return true;
}

std::optional<TranslationLanguage> MacTranslationManager::detectSourceLanguage(const QString& text) const
{
    // A detected language that the table does not know is treated like no detection: the locale
    // decides.
    if (const std::optional<QString> tag = m_services.languageIdentifier->dominantLanguage(text)) {
        if (auto language = TranslationLanguage::forLanguageTag(*tag))
            return language;
    }
    const QString code = languageCodeOf(m_services.localeName);
    // The C and POSIX locales name no language, so "C.UTF-8" ends up as English. Any other locale
    // may still give no language, if the table lacks it.
    if (code.isEmpty() || code == QLatin1String("c") || code == QLatin1String("posix"))
        return TranslationLanguage::lookup(QStringLiteral("en"));
    return TranslationLanguage::forLanguageTag(code);
}

std::optional<TranslationLanguage> MacTranslationManager::translationLanguageForLocale(const QString& identifier)
{
    const QString code = languageCodeOf(identifier);
    return TranslationLanguage::forLanguageTag(code.isEmpty() ? QStringLiteral("pl") : code);
}

QList<TranslationLanguage> MacTranslationManager::offeredLanguages(
    const std::optional<TranslationLanguage>& defaultLanguage,
    const std::optional<TranslationLanguage>& sourceLanguage, const QStringList& enabledCodes)
{
    // The order of the three steps is the order offered, and a repeat keeps its first place:
    // default pl, source en and enabled en, de, pl give pl, en, de.
    QList<TranslationLanguage> offered;
    auto add = [&offered](const TranslationLanguage& language) {
        if (!offered.contains(language))
            offered.append(language);
    };
    if (defaultLanguage)
        add(*defaultLanguage);
    if (sourceLanguage)
        add(*sourceLanguage);
    for (const QString& code : enabledCodes) {
        if (const auto language = TranslationLanguage::lookup(code))
            add(*language);
    }
    return offered;
}

QList<TranslationLanguage> MacTranslationManager::offeredLanguages() const
{
    return offeredLanguages(m_defaultLanguage, m_sourceLanguage, m_services.settings->enabledTranslationLanguages());
}

// The digit keys index this list, not offeredLanguages(): with en and de enabled, 1 picks en
// whatever the default language is. wantedGrabs() takes its length and handleLocalKey() its order,
// so the two have to keep using the same list.
QList<TranslationLanguage> MacTranslationManager::enabledLanguages() const
{
    QList<TranslationLanguage> languages;
    for (const QString& code : m_services.settings->enabledTranslationLanguages()) {
        if (const auto language = TranslationLanguage::lookup(code))
            languages.append(*language);
    }
    return languages;
}

QCoro::Task<void> MacTranslationManager::translate(TranslationLanguage language)
{
    if (m_currentSelectedText.isEmpty()) {
        qCDebug(lcTranslation) << "translate: no selected text to translate into" << language.code;
        setErrorMessage(kSelectTextFirst);
        co_return;
    }
    // Makes any earlier request stale. It is not stopped, but its answer no longer matches the
    // serial and is dropped.
    const quint64 serial = ++m_translationSerial;
    setIsTranslating(true);
    setTargetLanguageName(language.name);
    setErrorMessage(std::nullopt);
    QPointer<MacTranslationManager> self(this);
    // A copy: the services may be replaced while the request runs.
    const MacTranslationServices::Translate request = m_services.translate;
    // Stays empty if no translate function was supplied, which is then reported like a failed
    // request.
    std::optional<QString> translation;
    if (request)
        translation = co_await request(m_currentSelectedText, language.code);
    // Dismissed meanwhile, or another language picked since: this answer is not wanted.
    if (!self || serial != m_translationSerial)
        co_return;
    // The panel stays open with the message, and the selected text is kept, so another language
    // can be picked straight away.
    if (!translation) {
        qCDebug(lcTranslation) << "translate: no translation into" << language.code;
        setIsTranslating(false);
        setErrorMessage(kTranslationFailed);
        co_return;
    }
    qCDebug(lcTranslation) << "translate: answer into" << language.code << "of" << translation->size()
                           << "characters";
    // The digit that picked the language may still be down: an answer can come before its release.
    co_await untilNoKeyIsHeld(*m_services.keys);
    if (!self || serial != m_translationSerial)
        co_return;
    co_await pasteTranslation(*translation);
    if (!self)
        co_return;
    qCDebug(lcTranslation) << "translate: pasted";
    // pasteTranslation() has already used up the copied selection, so the give-back inside
    // dismiss() does not touch the clipboard the paste relies on. Handlers of pasted() find the
    // panel already marked closed.
    dismiss();
    Q_EMIT pasted(*translation);
}

QCoro::Task<void> MacTranslationManager::pasteTranslation(QString translation)
{
    QPointer<MacTranslationManager> self(this);
    QPointer<Clipboard> clipboard(m_services.clipboard);
    // The clipboard the user had before the shortcut is what comes back after the paste. The
    // application that made the copy pastes its own copy again until it has seen it lose the
    // clipboard, which it shows by asking the new owner for its formats.
    if (giveBackCopiedSelection()) {
        // The result is only logged: the paste goes ahead whether or not the application showed
        // that it noticed.
        const bool noticed = co_await untilClipboardAsked(*clipboard, m_target);
        qCDebug(lcTranslation) << "translate: the copying application" << (noticed ? "saw" : "did not show it saw")
                               << "the clipboard go back";
    }
    if (!self || !clipboard)
        co_return;
    // Uses the keystrokes and the fetcher recorded when the selection was read, not those of
    // whatever is in front now.
    insertText(translation, *m_services.clipboard, *m_services.keys, m_targetKeystrokes, m_target, m_services.giveBack);
}

void MacTranslationManager::dismiss()
{
    qCDebug(lcTranslation) << "dismiss";
    // A request still running cannot be recalled; the new serial makes translate() discard its
    // answer.
    ++m_translationSerial;
    // Comes before hidePanel() and regrab(): the first takes the panel down later only if this is
    // false, and the second gives Escape and the digits back to the application because of it.
    setNotchVisible(false);
    setIsTranslating(false);
    setTargetLanguageName(QString());
    setErrorMessage(std::nullopt);
    giveBackCopiedSelection();
    hidePanel();
    regrab();
}

// --- Panel ---

TranslationPanel* MacTranslationManager::panel() const
{
    return m_panel;
}

void MacTranslationManager::showPanel()
{
    // Without a screen m_notchVisible stays false, so no panel keys are grabbed and the next press
    // reads again instead of closing.
    if (!TranslationPanel::targetScreen())
        return;
    if (!m_panel)
        m_panel = new TranslationPanel(*this);
    m_panel->place();
    m_panel->orderFront();
    // Set before regrab(), because wantedGrabs() adds the panel's keys only while this is true.
    setNotchVisible(true);
    regrab();
}

void MacTranslationManager::hidePanel()
{
    if (!m_panel)
        return;
    m_panel->slideOut();
    // orderOut() waits 220 ms after slideOut() is called, so that it does not cut the slide short.
    QTimer::singleShot(kPanelExitMs, this, [this] {
        // Shown again meanwhile: it stays.
        if (!m_notchVisible && m_panel)
            m_panel->orderOut();
    });
}

// --- Fields ---

void MacTranslationManager::setNotchVisible(bool value)
{
    if (m_notchVisible == value)
        return;
    // As in the setters below, the value is stored before the signal, so a handler reads the new
    // state. A call that changes nothing emits nothing.
    m_notchVisible = value;
    Q_EMIT notchVisibleChanged();
    Q_EMIT changed();
}

void MacTranslationManager::setIsTranslating(bool value)
{
    if (m_isTranslating == value)
        return;
    m_isTranslating = value;
    Q_EMIT changed();
}

void MacTranslationManager::setTargetLanguageName(const QString& value)
{
    if (m_targetLanguageName == value)
        return;
    m_targetLanguageName = value;
    Q_EMIT changed();
}

void MacTranslationManager::setCurrentSelectedText(const QString& value)
{
    // Reading the same text again emits nothing from here; notchVisibleChanged() still tells of
    // the panel opening.
    if (m_currentSelectedText == value)
        return;
    m_currentSelectedText = value;
    Q_EMIT changed();
}

void MacTranslationManager::setDefaultLanguage(const std::optional<TranslationLanguage>& value)
{
    if (m_defaultLanguage == value)
        return;
    m_defaultLanguage = value;
    Q_EMIT changed();
}

void MacTranslationManager::setSourceLanguage(const std::optional<TranslationLanguage>& value)
{
    if (m_sourceLanguage == value)
        return;
    m_sourceLanguage = value;
    Q_EMIT changed();
}

void MacTranslationManager::setErrorMessage(const std::optional<QString>& value)
{
    // Two empty optionals compare equal, so clearing a message that is not there stays silent.
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT changed();
}

} // namespace zelm

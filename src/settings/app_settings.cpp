/*
 * Loads the settings from the standard defaults into members at construction, and from then on
 * each setter moves a value from member to signal to store. The constructor also publishes the
 * service address, token and translation languages to the group suite; later the dictation style
 * and translation setters keep their own group entries current. Reloading after a sync goes
 * through the same setters, so signals, normalisation and mirroring apply there too. The dictation
 * list has an extra step: whatever is assigned is normalised before it is stored.
 */
#include "settings/app_settings.h"

#include "settings/service_config.h"
#include "settings/translation_language.h"

namespace zelm {

namespace {

const QString kHasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString kDictationLanguages = QStringLiteral("dictationLanguages");
const QString kSelectedLanguage = QStringLiteral("selectedLanguage");
const QString kColorSchemePreference = QStringLiteral("colorSchemePreference");
const QString kAiCleanupEnabled = QStringLiteral("aiCleanupEnabled");
// Built from the header constant, so sync and this class cannot drift apart on the key.
// QStringLiteral accepts only a literal, hence QLatin1String.
const QString kDictationStyle = QLatin1String(AppSettings::kDictationStyleKey);
const QString kOpenAIAPIKey = QStringLiteral("openAIAPIKey");
const QString kTranslationLanguages = QStringLiteral("translationLanguages");
const QString kWarmSessionTimeout = QStringLiteral("warmSessionTimeout");
const QString kMacDictationKey = QStringLiteral("macDictationKey");
const QString kMacVoiceNoteShortcutEnabled = QStringLiteral("macVoiceNoteShortcutEnabled");
const QString kMacTranslationShortcutEnabled = QStringLiteral("macTranslationShortcutEnabled");
const QString kMacTranslationKey = QStringLiteral("macTranslationKey");

const QString kGroupWorkerUrl = QStringLiteral("worker.url");
const QString kGroupWorkerToken = QStringLiteral("worker.token");
const QString kGroupTranslateLanguages = QStringLiteral("translate.languages");
const QString kGroupDictationStyle = QLatin1String(AppSettings::kGroupDictationStyleKey);

// Normalising cuts a longer list down to this size, while toggling refuses to go beyond it.
constexpr int kMaxDictationLanguages = 3;

// The stored identifiers that are not empty, or nothing when there are none.
std::optional<QList<SpeechLanguage>> nonEmptyLanguages(const QStringList& identifiers)
{
    // Only empty strings are dropped here. Duplicates and a fourth language pass through and are
    // dealt with when the list is next saved.
    QList<SpeechLanguage> languages;
    for (const QString& identifier : identifiers) {
        if (!identifier.isEmpty())
            languages.append(SpeechLanguage(identifier));
    }
    if (languages.isEmpty())
        return std::nullopt;
    return languages;
}

// Gives nothing both when the key is absent and when the stored text matches no case. Callers that
// must tell these apart, as reloadFromDefaults does, also ask contains().
template <typename E>
std::optional<E> storedCase(const UserDefaults& defaults, const QString& key)
{
    if (const auto name = defaults.string(key))
        return fromCaseName<E>(*name);
    return std::nullopt;
}

std::optional<bool> storedBool(const UserDefaults& defaults, const QString& key)
{
    // The type is checked first because QVariant::toBool converts text as well: a stored "no"
    // would come out as true.
    const QVariant value = defaults.object(key);
    if (UserDefaults::isBool(value))
        return value.toBool();
    return std::nullopt;
}

std::optional<double> storedNumber(const UserDefaults& defaults, const QString& key)
{
    // Without the type check, text that is no number would convert to 0.0 and pass for a real
    // setting.
    const QVariant value = defaults.object(key);
    if (UserDefaults::isNumber(value))
        return value.toDouble();
    return std::nullopt;
}

// Keeps the first occurrence of each language, so the primary one stays in front. Duplicates go
// before the cut to three: en, en, pl, de, fr gives en, pl, de, whereas cutting first would leave
// just en, pl. Running it on its own result changes nothing, and saveDictationLanguages relies on
// that to stop.
QList<SpeechLanguage> normalizedLanguages(const QList<SpeechLanguage>& languages)
{
    QList<SpeechLanguage> result;
    for (const auto& language : languages) {
        if (!result.contains(language))
            result.append(language);
    }
    if (result.isEmpty())
        result.append(SpeechLanguage::fallback());
    if (result.size() > kMaxDictationLanguages)
        result.resize(kMaxDictationLanguages);
    return result;
}

} // namespace

// Keeps a reference to the suites, which must therefore outlive this object.
AppSettings::AppSettings(DefaultsSuites& suites, QObject* parent)
    : QObject(parent)
    , m_suites(suites)
{
    // Has to come before publishing: the payload below is built from
    // m_enabledTranslationLanguages, which until now holds just its initial value.
    readAtCreation();
    // One handle and one transaction: the group suite is opened anew for each use.
    if (const auto group = m_suites.group()) {
        group->setValues({{kGroupWorkerUrl, serviceBaseUrl().toString()},
                          {kGroupWorkerToken, serviceToken()},
                          {kGroupTranslateLanguages, translationLanguagesPayload(m_enabledTranslationLanguages)}});
    }
}

AppSettings& AppSettings::shared()
{
    // Held by pointer, so no destructor runs at exit and references handed out stay valid during
    // static destruction.
    static auto* settings = new AppSettings(DefaultsSuites::shared());
    return *settings;
}

QUrl AppSettings::serviceBaseUrl()
{
    return ServiceConfig::baseUrl();
}

QString AppSettings::serviceToken()
{
    return ServiceConfig::accessToken();
}

// Assigns the members directly instead of calling the setters, so loading emits no signals and
// writes nothing back. An unusable stored value stays in the store until a setter or
// reloadFromDefaults replaces it. The fallbacks repeat the member initialisers in the header;
// change both together.
void AppSettings::readAtCreation()
{
    const UserDefaults& defaults = m_suites.standard();

    m_hasCompletedOnboarding = defaults.boolValue(kHasCompletedOnboarding);

    // The older single-language key counts only when the list is absent or empty. A list holding
    // nothing but empty strings goes straight to the fallback language. The loaded list is not
    // normalised, so until the next write it can hold duplicates or more than three entries.
    const auto stored = defaults.stringArray(kDictationLanguages);
    if (stored && !stored->isEmpty()) {
        m_dictationLanguages = nonEmptyLanguages(*stored).value_or(QList{SpeechLanguage::fallback()});
    } else {
        const auto selected = defaults.string(kSelectedLanguage);
        m_dictationLanguages = {selected && !selected->isEmpty() ? SpeechLanguage(*selected)
                                                                 : SpeechLanguage::fallback()};
    }

    m_colorSchemePreference =
        storedCase<ColorSchemePreference>(defaults, kColorSchemePreference).value_or(ColorSchemePreference::system);
    m_aiCleanupEnabled = storedBool(defaults, kAiCleanupEnabled).value_or(true);
    m_dictationStyle = storedCase<DictationStyle>(defaults, kDictationStyle).value_or(DictationStyle::casual);
    m_openAIAPIKey = defaults.string(kOpenAIAPIKey).value_or(QString());
    // "en" stands in only when no list is stored; a stored empty list stays empty.
    m_enabledTranslationLanguages =
        defaults.stringArray(kTranslationLanguages).value_or(QStringList{QStringLiteral("en")});
    m_warmSessionTimeout = storedNumber(defaults, kWarmSessionTimeout).value_or(60.0);
    m_macDictationKey = storedCase<MacDictationKey>(defaults, kMacDictationKey).value_or(MacDictationKey::fn);
    m_macVoiceNoteShortcutEnabled = storedBool(defaults, kMacVoiceNoteShortcutEnabled).value_or(false);
    m_macTranslationShortcutEnabled = storedBool(defaults, kMacTranslationShortcutEnabled).value_or(true);
    m_macTranslationKey =
        storedCase<MacTranslationKey>(defaults, kMacTranslationKey).value_or(MacTranslationKey::optionT);
}

// The pattern of the setters below: the member changes before the signal, so slots read the new
// value through the getter, and the store is written last, so a slot reading the defaults directly
// still finds the old one.
void AppSettings::setHasCompletedOnboarding(bool value)
{
    if (m_hasCompletedOnboarding != value) {
        m_hasCompletedOnboarding = value;
        Q_EMIT hasCompletedOnboardingChanged();
    }
    m_suites.standard().set(kHasCompletedOnboarding, value);
}

// The signal goes out before normalising, so one call can notify twice. With pl held, assigning
// en, en first announces en, en and then, from the nested call, en alone.
void AppSettings::setDictationLanguages(const QList<SpeechLanguage>& value)
{
    if (m_dictationLanguages != value) {
        m_dictationLanguages = value;
        Q_EMIT dictationLanguagesChanged();
    }
    saveDictationLanguages();
}

void AppSettings::saveDictationLanguages()
{
    const QList<SpeechLanguage> normalized = normalizedLanguages(m_dictationLanguages);
    if (normalized != m_dictationLanguages) {
        // Assigning again notifies and comes back here with nothing left to normalise.
        setDictationLanguages(normalized);
        return;
    }
    // The primary language is also written under the single-language key, which readAtCreation
    // uses when no list is stored. first() needs a non-empty list, and normalising has ensured
    // one.
    m_suites.standard().set(kDictationLanguages, speechLanguageIdentifiers(m_dictationLanguages));
    m_suites.standard().set(kSelectedLanguage, m_dictationLanguages.first().rawValue);
}

void AppSettings::setColorSchemePreference(ColorSchemePreference value)
{
    if (m_colorSchemePreference != value) {
        m_colorSchemePreference = value;
        Q_EMIT colorSchemePreferenceChanged();
    }
    // Enums are stored as case names, the form storedCase reads back, not as numbers.
    m_suites.standard().set(kColorSchemePreference, caseName(value));
}

void AppSettings::setAiCleanupEnabled(bool value)
{
    if (m_aiCleanupEnabled != value) {
        m_aiCleanupEnabled = value;
        Q_EMIT aiCleanupEnabledChanged();
    }
    m_suites.standard().set(kAiCleanupEnabled, value);
}

void AppSettings::setDictationStyle(DictationStyle value)
{
    if (m_dictationStyle != value) {
        m_dictationStyle = value;
        Q_EMIT dictationStyleChanged();
    }
    m_suites.standard().set(kDictationStyle, caseName(value));
    // The group may be unavailable; the standard defaults then still hold the new style.
    if (const auto group = m_suites.group())
        group->set(kGroupDictationStyle, caseName(value));
}

void AppSettings::setOpenAIAPIKey(const QString& value)
{
    if (m_openAIAPIKey != value) {
        m_openAIAPIKey = value;
        Q_EMIT openAIAPIKeyChanged();
    }
    m_suites.standard().set(kOpenAIAPIKey, value);
}

void AppSettings::setEnabledTranslationLanguages(const QStringList& value)
{
    if (m_enabledTranslationLanguages != value) {
        m_enabledTranslationLanguages = value;
        Q_EMIT enabledTranslationLanguagesChanged();
    }
    m_suites.standard().set(kTranslationLanguages, value);
    // Runs for an unchanged list too, which restores the group entry if it has fallen out of step.
    publishTranslationLanguages(value);
}

void AppSettings::setWarmSessionTimeout(double value)
{
    if (m_warmSessionTimeout != value) {
        m_warmSessionTimeout = value;
        Q_EMIT warmSessionTimeoutChanged();
    }
    m_suites.standard().set(kWarmSessionTimeout, value);
}

void AppSettings::setMacDictationKey(MacDictationKey value)
{
    if (m_macDictationKey != value) {
        m_macDictationKey = value;
        Q_EMIT macDictationKeyChanged();
    }
    m_suites.standard().set(kMacDictationKey, caseName(value));
}

void AppSettings::setMacVoiceNoteShortcutEnabled(bool value)
{
    if (m_macVoiceNoteShortcutEnabled != value) {
        m_macVoiceNoteShortcutEnabled = value;
        Q_EMIT macVoiceNoteShortcutEnabledChanged();
    }
    m_suites.standard().set(kMacVoiceNoteShortcutEnabled, value);
}

void AppSettings::setMacTranslationShortcutEnabled(bool value)
{
    if (m_macTranslationShortcutEnabled != value) {
        m_macTranslationShortcutEnabled = value;
        Q_EMIT macTranslationShortcutEnabledChanged();
    }
    m_suites.standard().set(kMacTranslationShortcutEnabled, value);
}

void AppSettings::setMacTranslationKey(MacTranslationKey value)
{
    if (m_macTranslationKey != value) {
        m_macTranslationKey = value;
        Q_EMIT macTranslationKeyChanged();
    }
    m_suites.standard().set(kMacTranslationKey, caseName(value));
}

// Builds the list afresh and leaves trimming to the save. With pl, en, de held, choosing fr gives
// fr, pl, en, de and then fr, pl, en; choosing de merely reorders to de, pl, en.
void AppSettings::setPrimaryDictationLanguage(const SpeechLanguage& language)
{
    QList<SpeechLanguage> languages{language};
    for (const auto& existing : m_dictationLanguages) {
        if (existing != language)
            languages.append(existing);
    }
    setDictationLanguages(languages);
}

bool AppSettings::toggleDictationLanguage(const SpeechLanguage& language)
{
    if (m_dictationLanguages.contains(language)) {
        // Removing the sole language would leave an empty list, which normalising would fill with
        // the fallback, a language the user did not pick.
        if (m_dictationLanguages.size() < 2)
            return false;
        m_dictationLanguages.removeAll(language);
    } else {
        // Tests for at least three, not exactly three, because a list loaded from the store may be
        // longer.
        if (m_dictationLanguages.size() >= kMaxDictationLanguages)
            return false;
        m_dictationLanguages.append(language);
    }
    // The member was edited directly, so the signal that setDictationLanguages would send is
    // emitted here. Both refusals return before this point, without signal or write.
    Q_EMIT dictationLanguagesChanged();
    saveDictationLanguages();
    return true;
}

QString AppSettings::dictationLanguageCodes() const
{
    return speechLanguageIdentifiers(m_dictationLanguages).join(QStringLiteral(", "));
}

// Covers the settings listed below; the onboarding flag and the OpenAI key are not read again. A
// usable value is also written back by its setter, which normalises languages and refreshes the
// group entries.
void AppSettings::reloadFromDefaults()
{
    const UserDefaults& defaults = m_suites.standard();
    // A stored value that cannot be used is replaced by the current one, so the setting does not
    // revert at the next launch and sync does not carry the bad value on.
    const auto reload = [&](const QString& key, const auto& stored, const auto& assign, const auto& current) {
        if (stored)
            assign(*stored);
        else if (defaults.contains(key))
            assign(current);
    };

    // A list of empty strings counts as unusable here and is replaced by the current languages,
    // unlike at creation, where it leads to the fallback.
    std::optional<QList<SpeechLanguage>> languages;
    if (const auto stored = defaults.stringArray(kDictationLanguages))
        languages = nonEmptyLanguages(*stored);
    reload(kDictationLanguages, languages, [this](const auto& v) { setDictationLanguages(v); }, m_dictationLanguages);
    reload(kColorSchemePreference, storedCase<ColorSchemePreference>(defaults, kColorSchemePreference),
           [this](auto v) { setColorSchemePreference(v); }, m_colorSchemePreference);
    reload(kAiCleanupEnabled, storedBool(defaults, kAiCleanupEnabled), [this](bool v) { setAiCleanupEnabled(v); },
           m_aiCleanupEnabled);
    reload(kDictationStyle, storedCase<DictationStyle>(defaults, kDictationStyle),
           [this](auto v) { setDictationStyle(v); }, m_dictationStyle);
    // An empty list is a usable value, so it clears the current languages.
    reload(kTranslationLanguages, defaults.stringArray(kTranslationLanguages),
           [this](const QStringList& v) { setEnabledTranslationLanguages(v); }, m_enabledTranslationLanguages);
    reload(kWarmSessionTimeout, storedNumber(defaults, kWarmSessionTimeout),
           [this](double v) { setWarmSessionTimeout(v); }, m_warmSessionTimeout);
    reload(kMacDictationKey, storedCase<MacDictationKey>(defaults, kMacDictationKey),
           [this](auto v) { setMacDictationKey(v); }, m_macDictationKey);
    reload(kMacVoiceNoteShortcutEnabled, storedBool(defaults, kMacVoiceNoteShortcutEnabled),
           [this](bool v) { setMacVoiceNoteShortcutEnabled(v); }, m_macVoiceNoteShortcutEnabled);
    reload(kMacTranslationShortcutEnabled, storedBool(defaults, kMacTranslationShortcutEnabled),
           [this](bool v) { setMacTranslationShortcutEnabled(v); }, m_macTranslationShortcutEnabled);
    reload(kMacTranslationKey, storedCase<MacTranslationKey>(defaults, kMacTranslationKey),
           [this](auto v) { setMacTranslationKey(v); }, m_macTranslationKey);
}

// Writes to the group suite alone; the member and the standard defaults keep their values.
void AppSettings::publishTranslationLanguages(const QStringList& codes)
{
    const QVariantList payload = translationLanguagesPayload(codes);
    if (const auto group = m_suites.group())
        group->set(kGroupTranslateLanguages, payload);
}

} // namespace zelm

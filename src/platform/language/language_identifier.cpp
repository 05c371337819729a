#include "platform/language/language_identifier.h"

#include <QByteArray>

// cld2's header uses FILE without including its declaration.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>

namespace zelm {

namespace {

constexpr qsizetype kMaxCharacters = 20000;

// cld2 keeps a few codes that language tags have since replaced, and names simplified Chinese and
// Bokmål by their language alone; the tags given out are those of current BCP 47 usage.
QString languageTagOf(const char* cld2Code)
{
    struct Replacement {
        const char* cld2;
        const char* tag;
    };
    static const Replacement replacements[] = {
        {"zh", "zh-Hans"}, {"no", "nb"}, {"iw", "he"}, {"jw", "jv"}, {"in", "id"},
    };
    for (const Replacement& r : replacements) {
        if (qstrcmp(cld2Code, r.cld2) == 0)
            return QString::fromLatin1(r.tag);
    }
    return QString::fromLatin1(cld2Code);
}

} // namespace

std::optional<QString> Cld2LanguageIdentifier::dominantLanguage(const QString& text) const
{
    // The opening of a long selection tells its language as well as the whole would.
    const QByteArray utf8 = text.left(kMaxCharacters).toUtf8();
    if (utf8.trimmed().isEmpty())
        return std::nullopt;
    bool reliable = false;
    int validBytes = 0;
    const CLD2::Language language = CLD2::DetectLanguageCheckUTF8(
        utf8.constData(), int(utf8.size()), /*is_plain_text=*/true, &reliable, &validBytes);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    if (!code || !*code)
        return std::nullopt;
    return languageTagOf(code);
}

LanguageIdentifier& LanguageIdentifier::shared()
{
    static Cld2LanguageIdentifier identifier;
    return identifier;
}

} // namespace zelm

#pragma once

#include <QString>

#include <optional>

namespace zelm {

// Tells which language a text is written in (the other platform's language recogniser).
class LanguageIdentifier {
public:
    virtual ~LanguageIdentifier() = default;

    // The dominant language of the whole text as a language tag ("en", "de", "zh-Hant"); nothing
    // when it cannot be told.
    virtual std::optional<QString> dominantLanguage(const QString& text) const = 0;

    // The identifier of this system (cld2), built on first use.
    static LanguageIdentifier& shared();
};

// Compact Language Detector 2, with its full tables.
class Cld2LanguageIdentifier : public LanguageIdentifier {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override;
};

} // namespace zelm

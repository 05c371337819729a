#pragma once

#include "platform/language/language_identifier.h"

#include <QString>

#include <optional>

namespace zelm {

// Answers what the test put in and remembers what it was asked.
class FakeLanguageIdentifier : public LanguageIdentifier {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override
    {
        m_asked = text;
        return m_answer;
    }
    void setAnswer(std::optional<QString> answer) { m_answer = std::move(answer); }
    const QString& lastText() const { return m_asked; }

private:
    std::optional<QString> m_answer;
    mutable QString m_asked;
};

} // namespace zelm

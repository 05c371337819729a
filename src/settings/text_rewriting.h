#pragma once

#include "settings/dictionary_entry.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace zelm {

// Rewrites a finished dictation with the personal dictionary: longest words first, each matched
// case-insensitively where no letter or number touches it. A replacing entry carries a spoken
// capital onto its replacement; a protecting entry (no replacement, holding a capital or a digit)
// puts the word back in its stored form. Pure; runs on any thread.
// A replacement of a phrase the user said is always made, however long. Replacements of phrases
// found inside earlier replacements may add at most 16 times the text's length plus 10,000
// characters: a pass that would add more is skipped (and logged), so entries feeding each other
// stay cheap.
QString applyDictionary(const QString& text, const QList<DictionaryEntry>& entries);

// Expands snippet triggers, longest first, into their replacements taken literally.
QString applySnippets(const QString& text, const QList<Snippet>& snippets);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString& text);

// Case classes of one user-perceived character, by the Unicode Uppercase, Lowercase and Cased
// properties and the full case mappings.
bool isUpperCaseCharacter(QStringView character);
bool isLowerCaseCharacter(QStringView character);

} // namespace zelm

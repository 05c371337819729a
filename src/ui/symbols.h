#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelm {

// Maps the symbol names the screens use ("sun.max", "pin.fill", ...) to glyphs of the bundled
// Material Icons font (Fonts::symbol()). New screens add their names to the table in symbols.cpp.
class Symbols {
public:
    static std::optional<char32_t> codepoint(QStringView name);
    // The glyph as text, or an empty text for a name the table does not know.
    static QString text(QStringView name);
    static QStringList names();
};

} // namespace zelm

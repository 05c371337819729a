/*
 * Looks up symbol names in a fixed table and yields the codepoint of the glyph drawn for them.
 * codepoint does the search, text turns its result into a string ready for painting, and names
 * lists the keys. The search is binary and relies on the table's byte order, which a compile-time
 * check enforces. The table is constant data, so no set-up call has to come first.
 */
#include "ui/symbols.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zelm {

namespace {
// One row of the table. Rows may share a codepoint, as "pin", "pin.fill" and "pin.slash" do, so a
// glyph cannot be traced back to a single name.
struct Entry {
    // Views a string literal, which lives as long as the program; the row owns no memory and can
    // be built at compile time.
    std::string_view name;
    // Wide enough for a codepoint above 0xFFFF, which a single QChar could not hold.
    char32_t codepoint;
};

// Sorted by name; the nearest Material glyph stands in where no exact one exists.
constexpr Entry kSymbols[] = {
    {"accessibility", 0xe84e},                      // accessibility
    {"apple.logo", 0xe853},                         // account_circle (no maker logos in the font)
    {"arrow.right", 0xe5c8},                        // arrow_forward
    {"arrow.triangle.2.circlepath", 0xe627},        // sync
    {"arrow.up.right", 0xf1e1},                     // north_east
    {"arrow.uturn.backward", 0xe166},               // undo
    {"at", 0xe0e6},                                 // alternate_email
    {"bell.badge.fill", 0xe7f7},                    // notifications_active
    {"bolt.fill", 0xea0b},                          // bolt
    {"briefcase", 0xe8f9},                          // work
    {"character.book.closed", 0xea19},              // menu_book
    {"character.book.closed.fill", 0xea19},         // menu_book
    {"character.bubble", 0xe8e2},                   // translate
    {"character.bubble.fill", 0xe8e2},              // translate
    {"checkmark", 0xe5ca},                          // check
    {"checkmark.circle.fill", 0xe86c},              // check_circle
    {"checkmark.seal.fill", 0xef76},                // verified
    {"chevron.down", 0xe5cf},                       // expand_more
    {"chevron.left", 0xe5cb},                       // chevron_left
    {"chevron.right", 0xe5cc},                      // chevron_right
    {"chevron.right.2", 0xeac9},                    // keyboard_double_arrow_right
    {"chevron.up", 0xe5ce},                         // expand_less
    {"chevron.up.chevron.down", 0xe5d7},            // unfold_more
    {"circle", 0xe836},                             // radio_button_unchecked
    {"circle.fill", 0xe061},                        // fiber_manual_record
    {"circle.lefthalf.filled", 0xeb37},             // contrast
    {"clock.arrow.circlepath", 0xe889},             // history
    {"doc.on.doc", 0xe14d},                         // content_copy
    {"doc.plaintext", 0xe873},                      // description
    {"ellipsis", 0xe5d3},                           // more_horiz
    {"envelope.fill", 0xe0be},                      // email
    {"exclamationmark.triangle.fill", 0xe002},      // warning
    {"eye", 0xe8f4},                                // visibility
    {"face.smiling", 0xe813},                       // sentiment_satisfied
    {"gearshape", 0xe8b8},                          // settings
    {"globe", 0xe894},                              // language
    {"hand.raised", 0xe925},                        // pan_tool
    {"hand.raised.fill", 0xe925},                   // pan_tool
    {"info.circle", 0xe88e},                        // info
    {"iphone", 0xe32c},                             // smartphone
    {"keyboard", 0xe312},                           // keyboard
    {"keyboard.chevron.compact.down", 0xe31a},      // keyboard_hide
    {"keyboard.fill", 0xe312},                      // keyboard
    {"laptopcomputer", 0xe31e},                     // laptop
    {"lock.shield.fill", 0xf013},                   // gpp_good
    {"magnifyingglass", 0xe8b6},                    // search
    {"mic.fill", 0xe029},                           // mic
    {"mic.slash", 0xe02b},                          // mic_off
    {"moon.stars", 0xea46},                         // nights_stay
    {"note.text", 0xe873},                          // description
    {"person.crop.circle.badge.xmark", 0xe510},     // person_off
    {"pin", 0xf10d},                                // push_pin (the font has one pin only)
    {"pin.fill", 0xf10d},                           // push_pin
    {"pin.slash", 0xf10d},                          // push_pin (the font has no crossed-out pin)
    {"plus", 0xe145},                               // add
    {"questionmark.bubble.fill", 0xe887},           // help
    {"rectangle.portrait.and.arrow.right", 0xe9ba}, // logout
    {"sparkles", 0xe65f},                           // auto_awesome
    {"square.and.arrow.up", 0xe6b8},                // ios_share
    {"square.grid.3x3.fill", 0xe5c3},               // apps
    {"sun.and.horizon", 0xe1c6},                    // wb_twilight
    {"sun.max", 0xe430},                            // wb_sunny
    {"text.badge.plus", 0xea20},                    // post_add
    {"text.insert", 0xe890},                        // input
    {"text.magnifyingglass", 0xe880},               // find_in_page
    {"text.quote", 0xe244},                         // format_quote
    {"textformat", 0xe165},                         // text_format
    {"trash", 0xe872},                              // delete
    {"wand.and.rays", 0xe663},                      // auto_fix_high
    {"waveform", 0xe1b8},                           // graphic_eq
    {"wifi.slash", 0xe648},                         // wifi_off
    {"xmark.circle.fill", 0xe5c9},                  // cancel
};

// Compares neighbours with a strict less-than, so a name entered twice fails as well as one out of
// place. The order is that of the bytes, not of a dictionary: the full stop sorts before letters,
// which puts "text.quote" ahead of "textformat", and digits do too, which puts "chevron.right.2"
// ahead of "chevron.up".
constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < std::size(kSymbols); ++i)
        if (!(kSymbols[i - 1].name < kSymbols[i].name))
            return false;
    return true;
}
// At run time a misplaced row would go unnoticed: the binary search would miss some names and
// report them as unknown. Here it stops the build instead.
static_assert(sortedByName(), "keep the symbol table sorted by name");
} // namespace

// Finds the row by binary search and returns nothing for a name without one. The match is exact
// and case-sensitive, with no fallback from "pin.circle" to "pin".
std::optional<char32_t> Symbols::codepoint(QStringView name)
{
    // The table holds plain ASCII names, so one byte per character is enough to compare. A
    // character outside Latin-1 usually becomes a question mark, which no name in the table
    // contains, so such a key finds nothing.
    const QByteArray latin = name.toLatin1();
    // Only a view of latin, which has to stay alive until the comparison with the found row is
    // done.
    const std::string_view key(latin.constData(), std::size_t(latin.size()));
    // Gives the first row whose name is not less than the key. "pin.fill" lands on its own row,
    // "pin.circle" also lands on "pin.fill", its next neighbour, and "zzz" runs to the end.
    const auto it = std::lower_bound(std::begin(kSymbols), std::end(kSymbols), key,
                                     [](const Entry& e, std::string_view k) { return e.name < k; });
    // The end test has to come first, as the end cannot be dereferenced; the name test then tells
    // a match from a mere neighbour.
    if (it == std::end(kSymbols) || it->name != key)
        return std::nullopt;
    return it->codepoint;
}

// Lets a caller draw the result without a check: an unknown name gives an empty text, which paints
// nothing.
QString Symbols::text(QStringView name)
{
    const auto cp = codepoint(name);
    if (!cp)
        return {};
    // The length of 1 is needed because a lone codepoint has no terminator after it. "sun.max"
    // becomes a string of one character, U+E430.
    return QString::fromUcs4(&*cp, 1);
}

// Builds a new list at each call, in table order and therefore sorted by byte.
QStringList Symbols::names()
{
    QStringList list;
    // The size is passed along because a string_view does not promise a terminating zero.
    for (const Entry& e : kSymbols)
        list << QString::fromLatin1(e.name.data(), qsizetype(e.name.size()));
    return list;
}

} // namespace zelm

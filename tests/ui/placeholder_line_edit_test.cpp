/*
 * Compares grabs of a PlaceholderLineEdit with those of a plain QLineEdit given the same look,
 * pixel by pixel. One kept edit goes through all the cases while the plain one is made afresh for
 * each, so anything stale carried over from an earlier look shows up as a difference.
 */
#include "ui/fonts.h"
#include "ui/placeholder_line_edit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPalette>

namespace zelm {
namespace {

struct Look {
    QFont font;
    QSize size;
    Qt::Alignment alignment;
    QMargins textMargins;
    QString text;
};

// Both edits must go through here, since any setting applied to only one would make the images
// differ.
void dress(QLineEdit& edit, const Look& look)
{
    edit.setFrame(false);
    edit.setFont(look.font);
    edit.setAlignment(look.alignment);
    edit.setTextMargins(look.textMargins);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, QColor(120, 40, 200, 160));
    edit.setPalette(palette);
    edit.resize(look.size);
    edit.setText(look.text);
}

// The kept placeholder lands on the pixels QLineEdit gives its own, elided or not, wherever the
// field aligns it, and goes while there is text; a new placeholder or font shows at once.
TEST(PlaceholderLineEdit, PaintsWhatQLineEditPaints)
{
    ASSERT_TRUE(Fonts::load());
    const QString placeholder = QStringLiteral(u"Word or phrase — e.g. “SwiftUI” or “btw”");
    struct Case {
        const char* name;
        Look look;
    };
    // The first two cases differ only in width, 420 against 160, so the same text fits in one and
    // is elided in the other.
    const Case cases[] = {
        {"fits", {Fonts::text(15), {420, 42}, Qt::AlignLeft | Qt::AlignVCenter, {}, {}}},
        {"elided", {Fonts::text(15), {160, 42}, Qt::AlignLeft | Qt::AlignVCenter, {}, {}}},
        {"odd height, margins", {Fonts::text(13, QFont::Medium), {300, 31}, Qt::AlignLeft | Qt::AlignVCenter, {5, 2, 3, 1}, {}}},
        {"top", {Fonts::text(14), {300, 40}, Qt::AlignLeft | Qt::AlignTop, {}, {}}},
        {"bottom, right", {Fonts::text(14), {420, 40}, Qt::AlignRight | Qt::AlignBottom, {}, {}}},
        {"with text", {Fonts::text(15), {420, 42}, Qt::AlignLeft | Qt::AlignVCenter, {}, QStringLiteral("Zelm")}},
    };
    PlaceholderLineEdit kept;
    for (const Case& c : cases) {
        QLineEdit plain;
        dress(plain, c.look);
        plain.setPlaceholderText(placeholder);
        // From the second case on, the edit already holds this placeholder when its font, size and
        // alignment change, so the new look has to show although the string stays the same.
        dress(kept, c.look);
        kept.setPlaceholder(placeholder);
        const QImage expected = plain.grab().toImage();
        // The second grab repeats the first with nothing changed, so a drawing that is reused must
        // match as well as a new one.
        for (int paint = 0; paint < 2; ++paint)
            EXPECT_EQ(kept.grab().toImage(), expected) << c.name << ", paint " << paint;
    }
    // The last case left "Zelm" in the edit, which would keep the placeholder hidden.
    kept.setText({});
    kept.setPlaceholder(QStringLiteral("Replace with…"));
    QLineEdit plain;
    dress(plain, {Fonts::text(15), kept.size(), kept.alignment(), kept.textMargins(), {}});
    plain.setPlaceholderText(QStringLiteral("Replace with…"));
    EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << "a new placeholder";
    // QLineEdit's own placeholder stays empty, otherwise the base class would paint it too.
    EXPECT_TRUE(kept.placeholderText().isEmpty());
    // What a screen reader says of the empty field stays the placeholder, as QLineEdit's.
    EXPECT_EQ(kept.accessibleDescription(), QStringLiteral("Replace with…"));
}

} // namespace
} // namespace zelm

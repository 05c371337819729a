#include "ui/fonts.h"
#include "ui/placeholder_text_edit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QPlainTextEdit>

namespace zelm {
namespace {

struct EditorLook {
    QFont font;
    QSize size;
    qreal documentMargin;
    QString text;
};

void dressEditor(QPlainTextEdit& edit, const EditorLook& look)
{
    edit.setFrameShape(QFrame::NoFrame);
    edit.setFont(look.font);
    edit.document()->setDocumentMargin(look.documentMargin);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, QColor(120, 40, 200, 160));
    edit.setPalette(palette);
    edit.viewport()->setPalette(palette);
    edit.resize(look.size);
    edit.setPlainText(look.text);
}

// The kept placeholder lands on the pixels QPlainTextEdit gives its own, on one line or wrapped
// onto several, and goes while there is text; a new placeholder, font or width shows at once.
TEST(PlaceholderTextEdit, PaintsWhatQPlainTextEditPaints)
{
    ASSERT_TRUE(Fonts::load());
    const QString placeholder = QStringLiteral(u"Expansion — what “btw” turns into when you say it, on as many lines as it needs");
    struct Case {
        const char* name;
        EditorLook look;
        QString placeholder;
    };
    const Case cases[] = {
        {"one line", {Fonts::text(15), {900, 110}, 0, {}}, QStringLiteral("Snippet text")},
        {"wrapped", {Fonts::text(15), {260, 110}, 0, {}}, placeholder},
        {"wrapped narrower, margin", {Fonts::text(13, QFont::Medium), {170, 140}, 4, {}}, placeholder},
        {"own line breaks", {Fonts::text(15), {300, 110}, 0, {}}, QStringLiteral("First line\nsecond line")},
        {"with text", {Fonts::text(15), {260, 110}, 0, QStringLiteral("Zelm")}, placeholder},
        {"with a space", {Fonts::text(15), {260, 110}, 0, QStringLiteral(" ")}, placeholder},
    };
    PlaceholderTextEdit kept;
    for (const Case& c : cases) {
        QPlainTextEdit plain;
        dressEditor(plain, c.look);
        plain.setPlaceholderText(c.placeholder);
        dressEditor(kept, c.look);
        kept.setPlaceholder(c.placeholder);
        const QImage expected = plain.viewport()->grab().toImage();
        for (int paint = 0; paint < 2; ++paint)
            EXPECT_EQ(kept.viewport()->grab().toImage(), expected) << c.name << ", paint " << paint;
    }
    EXPECT_TRUE(kept.placeholderText().isEmpty());
    // What a screen reader says of the field is the placeholder, as the line edit's.
    EXPECT_EQ(kept.accessibleDescription(), placeholder);
}

} // namespace
} // namespace zelm

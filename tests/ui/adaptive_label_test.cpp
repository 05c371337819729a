/*
 * Checks that a label does not keep stale lines when its text, font, wrapping, width or alignment
 * changes. One test compares heights for a width, the other compares painted pixels with those of
 * a label that went into the new state before its first paint.
 */
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPixmap>
#include <QtMath>

#include <functional>
#include <memory>

namespace zelm {
namespace {

// Height of one line in the label's current font, rounded up to whole pixels, so 15.2 counts as
// 16. It stays right after a font change because the font is read anew.
int oneLine(const AdaptiveLabel& label)
{
    return qCeil(QFontMetricsF(label.font()).height());
}

// A label keeps its lines for a width; whatever they are made of changing lays them out anew.
TEST(AdaptiveLabel, ChangesAfterALayoutAreMeasuredAnew)
{
    ASSERT_TRUE(Fonts::load());
    struct Case {
        const char* name;
        std::function<void(AdaptiveLabel&)> change;
        // Whether the height at the same width is right after the change.
        std::function<bool(const AdaptiveLabel&, int before, int after)> holds;
    };
    // The font case expects more than double the height: 26 is twice 13, so lines are about twice
    // as tall, and the wider words also need more lines.
    const Case cases[] = {
        {"shorter text", [](AdaptiveLabel& l) { l.setText(QStringLiteral("Short")); },
         [](const AdaptiveLabel& l, int, int after) { return after == oneLine(l); }},
        {"wrapping turned off", [](AdaptiveLabel& l) { l.setWordWrap(false); },
         [](const AdaptiveLabel& l, int, int after) { return after == oneLine(l); }},
        {"larger font", [](AdaptiveLabel& l) { l.setFont(Fonts::text(26)); },
         [](const AdaptiveLabel&, int before, int after) { return after > 2 * before; }},
    };
    for (const Case& c : cases) {
        AdaptiveLabel label(QStringLiteral("A sentence long enough to wrap onto several lines in a narrow label"),
                            Fonts::text(13), adaptiveHexColor(QStringLiteral("FFFFFF"), QStringLiteral("000000")));
        label.setWordWrap(true);
        // This first measurement gives the label lines to keep; without it the change would come
        // before any layout and the test would show nothing.
        const int before = label.heightForWidth(120);
        // The text must really wrap at 120, or the two cases that expect one line would hold
        // without any new layout.
        ASSERT_GT(before, oneLine(label)) << c.name;
        c.change(label);
        EXPECT_TRUE(c.holds(label, before, label.heightForWidth(120))) << c.name << ": " << label.heightForWidth(120);
    }
}

// A label paints the lines it shaped once; whatever they are made of changing after a paint
// shows exactly what a label made with the new state shows.
TEST(AdaptiveLabel, PaintsWhatItsStateShowsAfterAChange)
{
    ASSERT_TRUE(Fonts::load());
    const AdaptiveColor ink = adaptiveHexColor(QStringLiteral("FFFFFF"), QStringLiteral("000000"));
    const QString longText = QStringLiteral("A sentence long enough to wrap onto several lines in a narrow label");
    struct Case {
        const char* name;
        std::function<void(AdaptiveLabel&)> change;
    };
    const Case cases[] = {
        {"new text", [](AdaptiveLabel& l) { l.setText(QStringLiteral("Other words")); }},
        {"larger font", [](AdaptiveLabel& l) { l.setFont(Fonts::text(17, QFont::Bold)); }},
        {"narrower", [](AdaptiveLabel& l) { l.resize(90, l.height()); }},
        {"wrapping off", [](AdaptiveLabel& l) { l.setWordWrap(false); }},
        {"centred", [](AdaptiveLabel& l) { l.setAlignment(Qt::AlignHCenter | Qt::AlignTop); }},
    };
    // Builds a label in one fixed starting state, with the change, if any, applied before anything
    // is painted.
    const auto made = [&](const std::function<void(AdaptiveLabel&)>& change) {
        auto label = std::make_unique<AdaptiveLabel>(longText, Fonts::text(13), ink);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->resize(180, 80);
        // An empty std::function would throw if called.
        if (change)
            change(*label);
        return label;
    };
    for (const Case& c : cases) {
        auto label = made(nullptr);
        // Grabbing paints the label, so lines are shaped in the old state before the change.
        const QImage before = label->grab().toImage();
        c.change(*label);
        const QImage after = label->grab().toImage();
        // The change must be visible, otherwise the comparison below would pass with stale lines
        // too.
        EXPECT_NE(after, before) << c.name;
        // The reference takes the same change without an earlier paint, so equal images mean that
        // nothing of the old layout is left.
        EXPECT_EQ(after, made(c.change)->grab().toImage()) << c.name;
    }
}

} // namespace
} // namespace zelm

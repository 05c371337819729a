#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QtMath>

#include <functional>

namespace zelm {
namespace {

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
        const int before = label.heightForWidth(120);
        ASSERT_GT(before, oneLine(label)) << c.name;
        c.change(label);
        EXPECT_TRUE(c.holds(label, before, label.heightForWidth(120))) << c.name << ": " << label.heightForWidth(120);
    }
}

} // namespace
} // namespace zelm

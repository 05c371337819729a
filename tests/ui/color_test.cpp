#include "ui/color.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace zelm {
namespace {

struct HexCase {
    const char16_t* text;
    QRgb argb;
};

TEST(ColorFromHex, ReadsTheTextByItsTrimmedLength)
{
    const HexCase cases[] = {
        // six digits: RRGGBB, opaque
        {u"131311", 0xFF131311},
        {u"#131311", 0xFF131311},
        {u"131311 ", 0xFF131311},
        {u"  #e45b33\n", 0xFFE45B33},
        // eight digits: AARRGGBB
        {u"1FFFFFFF", 0x1FFFFFFF},
        {u"FFFFFFFF", 0xFFFFFFFF},
        {u"00FFFFFF", 0x00FFFFFF},
        {u"14131311", 0x14131311},
        // three digits, each times 17
        {u"##FFF", 0xFFFFFFFF},
        {u"F80", 0xFFFF8800},
        {u"-fff-", 0xFFFFFFFF},
        // the leading run of hex digits is read; the length still picks the form
        {u"12345G", 0xFF012345},
        {u"GGGGGG", 0xFF000000},
        {u"0x1234", 0xFF001234},
        {u"12G", 0xFF001122},
        // characters inside the text stay and count
        {u"12 345", 0xFF000012},
        // any other length: opaque black
        {u"", 0xFF000000},
        {u"#", 0xFF000000},
        {u"12345", 0xFF000000},
        {u"1234567", 0xFF000000},
        {u"FFFFFFFFF", 0xFF000000},
        {u"FFFFFFFFFFFFFFFFFFFFFFFF", 0xFF000000},
        // letters of other scripts are alphanumeric, so they are not trimmed
        {u"\u00C4BC", 0xFF000000},
        {u"\U0001D400FF", 0xFF000000}, // one letter outside the BMP, two UTF-16 units
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QColor color = colorFromHex(text);
        EXPECT_EQ(color.rgba(), c.argb) << "text: \"" << text.toStdString() << "\" gave " << std::hex << color.rgba();
        EXPECT_EQ(color.spec(), QColor::Rgb) << text.toStdString();
    }
}

TEST(AdaptiveHexColor, PicksTheValueOfTheAppearance)
{
    const AdaptiveColor color = adaptiveHexColor(QStringLiteral("FFFDFC"), QStringLiteral("131311"));
    EXPECT_EQ(color.resolved(true).rgba(), 0xFFFFFDFCu);
    EXPECT_EQ(color.resolved(false).rgba(), 0xFF131311u);
    EXPECT_EQ(adaptiveHexColor(true, QStringLiteral("1FFFFFFF"), QStringLiteral("14131311")).rgba(), 0x1FFFFFFFu);
    EXPECT_EQ(adaptiveHexColor(false, QStringLiteral("1FFFFFFF"), QStringLiteral("14131311")).rgba(), 0x14131311u);
    const AdaptiveColor half = color.withOpacity(0.5);
    EXPECT_NEAR(half.resolved(true).alphaF(), 0.5, 0.01);
    EXPECT_EQ(half.resolved(true).rgb(), color.resolved(true).rgb());
}

TEST(Appearance, EmitsOnlyOnARealChange)
{
    Appearance appearance;
    QSignalSpy spy(&appearance, &Appearance::appearanceChanged);
    appearance.setDark(false);
    EXPECT_EQ(spy.count(), 0);
    appearance.setDark(true);
    appearance.setDark(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(appearance.isDark());
}

} // namespace
} // namespace zelm

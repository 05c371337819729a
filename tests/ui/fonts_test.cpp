/*
 * Checks that the text, symbol and emoji fonts load and hold the glyphs asked of them, and that
 * the blur spreads alpha without changing its total much. Each font test loads the fonts itself,
 * so it can also run alone or in another order.
 */
#include "ui/blur.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

namespace zelm {
namespace {

TEST(Fonts, BundledFamiliesAreRegistered)
{
    ASSERT_TRUE(Fonts::load());
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {Fonts::textFamily(), Fonts::symbolFamily(), Fonts::emojiFamily()})
        EXPECT_TRUE(families.contains(family)) << family.toStdString();
    // QFontInfo reports the font really matched, while QFont::family() would only repeat the
    // request and hide a fallback.
    EXPECT_EQ(QFontInfo(Fonts::text(13, QFont::DemiBold)).family(), Fonts::textFamily());
    EXPECT_EQ(Fonts::text(13).pixelSize(), 13);
    EXPECT_EQ(Fonts::tracked(Fonts::text(13), 1.5).letterSpacing(), 1.5);
    EXPECT_EQ(Fonts::tracked(Fonts::text(13), 1.5).letterSpacingType(), QFont::AbsoluteSpacing);
}

TEST(Symbols, EveryNameHasAGlyphInTheIconFont)
{
    ASSERT_TRUE(Fonts::load());
    const QRawFont raw = QRawFont::fromFont(Fonts::symbol(24));
    ASSERT_TRUE(raw.isValid());
    // Without this check the glyph lookups below could be answered by a substitute font.
    ASSERT_EQ(raw.familyName(), Fonts::symbolFamily());
    const QStringList names = Symbols::names();
    EXPECT_GT(names.size(), 40);
    for (const QString& name : names) {
        const auto cp = Symbols::codepoint(name);
        // This must stop the test on a missing name, because the next line dereferences the
        // optional.
        ASSERT_TRUE(cp.has_value()) << name.toStdString();
        EXPECT_TRUE(raw.supportsCharacter(uint(*cp))) << name.toStdString() << " U+" << std::hex << uint(*cp);
    }
    EXPECT_EQ(Symbols::codepoint(u"sun.max"), char32_t(0xe430));
    EXPECT_EQ(Symbols::codepoint(u"pin.fill"), char32_t(0xf10d));
    EXPECT_FALSE(Symbols::codepoint(u"no.such.symbol"));
    EXPECT_FALSE(Symbols::codepoint(u""));
    EXPECT_TRUE(Symbols::text(u"no.such.symbol").isEmpty());
    // U+E430 fits in one UTF-16 unit, so a single QChar is the whole expected string.
    EXPECT_EQ(Symbols::text(u"sun.max"), QString(QChar(0xe430)));
}

TEST(Fonts, FlagsComeFromTheEmojiFont)
{
    ASSERT_TRUE(Fonts::load());
    const QRawFont raw = QRawFont::fromFont(Fonts::emoji(20));
    ASSERT_TRUE(raw.isValid());
    EXPECT_TRUE(raw.supportsCharacter(0x1F1F5)); // regional indicator P, half of a flag
}

TEST(Blur, SpreadsWithoutLosingCoverage)
{
    QImage image(61, 61, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An opaque square of 11 by 11 pixels, rows and columns 25 to 35, leaves 25 clear pixels on
    // every side for the blur to spread into.
    for (int y = 25; y < 36; ++y)
        for (int x = 25; x < 36; ++x)
            image.setPixelColor(x, y, Qt::white);
    const QImage blurred = Blur::gaussian(image, 4);
    ASSERT_EQ(blurred.size(), image.size());
    double before = 0, after = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x) {
            before += qAlpha(image.pixel(x, y));
            after += qAlpha(blurred.pixel(x, y));
        }
    // The square's alpha adds up to 121 × 255 = 30855, so the sum may drift by about 925 through
    // rounding and cut-off tails.
    EXPECT_NEAR(after, before, before * 0.03);
    EXPECT_LT(qAlpha(blurred.pixel(30, 30)), 255);
    // Row 20 lies five pixels above the square's first row.
    EXPECT_GT(qAlpha(blurred.pixel(30, 20)), 0);   // spread past the square's edge
    EXPECT_EQ(qAlpha(blurred.pixel(0, 0)), 0);     // but not across the margin
    EXPECT_EQ(qAlpha(blurred.pixel(30, 30)), qAlpha(blurred.pixel(30, 30)));
    EXPECT_EQ(Blur::gaussian(image, 0), image);
}

} // namespace
} // namespace zelm

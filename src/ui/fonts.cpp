#include "ui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QResource>
#include <QScreen>

// Resource initialisers live in the global namespace; a static library's copy is linked only
// when something calls it.
static void initialiseFontResources()
{
    Q_INIT_RESOURCE(zelm_fonts);
}

namespace zelm {

namespace {
constexpr const char* kFontFiles[] = {
    "MaterialIcons-Regular.ttf", "Inter-Light.otf", "Inter-Regular.otf",  "Inter-Medium.otf",
    "Inter-SemiBold.otf",        "Inter-Bold.otf",  "NotoColorEmoji.ttf",
};

struct LoadState {
    bool attempted = false;
    bool ok = false;
};

LoadState& loadState()
{
    static LoadState state;
    return state;
}

// From the resource's own bytes where they are stored uncompressed: registering by path copies
// the whole file (11 MB for the emoji font) and makes every page of it resident, where FreeType
// reads only the tables it needs.
int registerFont(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

QFont sized(const QString& family, qreal size)
{
    QFont font(family);
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}
} // namespace

bool Fonts::load()
{
    LoadState& state = loadState();
    if (state.attempted)
        return state.ok;
    state.attempted = true;
    initialiseFontResources();
    bool ok = true;
    for (const char* file : kFontFiles) {
        const QString path = QStringLiteral(":/zelm/fonts/") + QLatin1String(file);
        if (registerFont(path) < 0) {
            qWarning("Zelm fonts: cannot register %s", file);
            ok = false;
        }
    }
    state.ok = ok;
    return ok;
}

QString Fonts::textFamily()
{
    return QStringLiteral("Inter");
}

QString Fonts::symbolFamily()
{
    return QStringLiteral("Material Icons");
}

QString Fonts::emojiFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

QFont Fonts::text(qreal size, QFont::Weight weight)
{
    load();
    QFont font = sized(textFamily(), size);
    font.setWeight(weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont Fonts::symbol(qreal size)
{
    load();
    QFont font = sized(symbolFamily(), size);
    // Ligatures and hinting only get in the way of single icon glyphs.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont Fonts::emoji(qreal size)
{
    load();
    return sized(emojiFamily(), size);
}

QFont Fonts::tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

qreal Fonts::pixelSize(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    qreal dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return font.pointSizeF() * dpi / 72.0;
}

} // namespace zelm

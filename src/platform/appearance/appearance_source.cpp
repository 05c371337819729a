#include "platform/appearance/appearance_source.h"

#include <QPalette>

namespace zelm {

bool AppearanceSource::paletteIsDark(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // Text lighter than its background is the surest sign; lightness alone decides a tie.
    if (text.lightness() != window.lightness())
        return text.lightness() > window.lightness() && window.lightness() < 128;
    return window.lightness() < 128;
}

} // namespace zelm

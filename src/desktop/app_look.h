#pragma once

class QMenu;
class QScrollBar;

namespace zelm {

// Gives a menu the look of the app's popovers in the dark or the light appearance: a rounded
// card with a hairline border, roomy rows, the accent under the pointer, a thin divider. Its
// submenus, present now, take the same look.
void styleAppMenu(QMenu& menu, bool dark);

// Gives a vertical scroll bar the app's slim indicator: a rounded handle in a faint ink colour,
// no track and no arrow buttons, `width` wide in all.
void styleScrollIndicator(QScrollBar& bar, bool dark, int width);

} // namespace zelm

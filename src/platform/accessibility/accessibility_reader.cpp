/*
 * Joins and tests the collected texts, and provides the one reader that the whole process shares.
 */
#include "platform/accessibility/accessibility_reader.h"

#include "platform/accessibility/atspi_accessibility_reader.h"

namespace zelm {

QString AccessibilityTexts::joined() const
{
    return (application + focusedWindow + focusedElement + focusedElementParent).join(QLatin1Char(' '));
}

bool AccessibilityTexts::isEmpty() const
{
    return application.isEmpty() && focusedWindow.isEmpty() && focusedElement.isEmpty()
        && focusedElementParent.isEmpty();
}

// Never deleted, so the reader's destructor, which waits for its threads, does not run at exit.
AccessibilityReader& AccessibilityReader::shared()
{
    static AtspiAccessibilityReader* reader = new AtspiAccessibilityReader();
    return *reader;
}

} // namespace zelm

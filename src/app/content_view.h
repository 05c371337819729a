#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace zelm {

class Appearance;
class Sidebar;

// The main content of the window once onboarding is done: the sidebar with one row per tab and
// the selected tab's screen beside it.
//
// Screens hang in through factories, so this library never depends on the screens built above
// it: the program registers one factory per tab (TabScreens::set) and ContentView calls it the
// first time the tab is shown, with the content area as the parent. A built screen is kept,
// hidden while another tab shows, so a switch back finds its state, scroll position and live
// queries as they were. The screen of a tab the user leaves is hidden itself (its isHidden() is
// true, unlike when only the window closes), so it can end what must not outlive the visit, such
// as a sheet listening to the microphone. A tab without a factory shows an empty page.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { home, notes, dictionary, snippets, settings };
    Q_ENUM(Tab)
    static constexpr std::array<Tab, 5> kTabs{Tab::home, Tab::notes, Tab::dictionary, Tab::snippets, Tab::settings};

    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;

    // The tab of a raw value ("home", "notes", ...), case-sensitive; nothing for any other text.
    static std::optional<Tab> tabFromRawValue(const QString& raw);
    static QString rawValue(Tab tab);
    static QString label(Tab tab);
    static QString symbolName(Tab tab);

    static constexpr int kSidebarWidth = 216;

    explicit ContentView(QHash<Tab, ScreenFactory> screens, Appearance* appearance = nullptr, QWidget* parent = nullptr);

    Tab selectedTab() const { return m_selectedTab; }
    // Shows the tab, building its screen the first time; the tab already shown stays as it is.
    void selectTab(Tab tab);
    // The screen on show: an empty page (objectName "emptyScreen") for a tab without a factory.
    QWidget* currentScreen() const { return m_screen; }
    Sidebar* sidebar() const { return m_sidebar; }
    QWidget* contentArea() const { return m_content; }

    // The "settings" URL: shows the settings tab.
    void showSettings();

Q_SIGNALS:
    void selectedTabChanged(zelm::ContentView::Tab tab);

private:
    void showScreen();

    QHash<Tab, ScreenFactory> m_screens;
    QHash<Tab, QPointer<QWidget>> m_built;
    Sidebar* m_sidebar = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_screen;
    Tab m_selectedTab = Tab::home;
};

} // namespace zelm

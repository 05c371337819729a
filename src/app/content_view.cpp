#include "app/content_view.h"

#include "app/sidebar.h"
#include "desktop/background_gradient.h"
#include "desktop/theme.h"
#include "ui/color.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace zelm {

namespace {
// The area the screens fill, on the background they all share, so a tab without a screen yet
// (or a screen with a transparent background) still looks finished.
class TabContent : public QWidget {
public:
    TabContent(Appearance* appearance, QWidget* parent)
        : QWidget(parent)
        , m_appearance(appearance)
    {
        // Every pixel is painted: the window's own background is not filled under it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(appearance, &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Copied from a kept image: moving decoration over it repaints parts of it with every
        // frame, and a copy costs far less than the gradient.
        QPainter painter(this);
        paintBackgroundGradient(painter, size(), m_appearance && m_appearance->isDark(), event->region());
    }

private:
    QPointer<Appearance> m_appearance;
};
} // namespace

std::optional<ContentView::Tab> ContentView::tabFromRawValue(const QString& raw)
{
    for (Tab tab : kTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString ContentView::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::home: return QStringLiteral("home");
    case Tab::notes: return QStringLiteral("notes");
    case Tab::dictionary: return QStringLiteral("dictionary");
    case Tab::snippets: return QStringLiteral("snippets");
    case Tab::settings: return QStringLiteral("settings");
    }
    return {};
}

QString ContentView::label(Tab tab)
{
    switch (tab) {
    case Tab::home: return QStringLiteral("Home");
    case Tab::notes: return QStringLiteral("Notes");
    case Tab::dictionary: return QStringLiteral("Dictionary");
    case Tab::snippets: return QStringLiteral("Snippets");
    case Tab::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString ContentView::symbolName(Tab tab)
{
    switch (tab) {
    case Tab::home: return QStringLiteral("waveform");
    case Tab::notes: return QStringLiteral("note.text");
    case Tab::dictionary: return QStringLiteral("character.book.closed");
    case Tab::snippets: return QStringLiteral("text.badge.plus");
    case Tab::settings: return QStringLiteral("gearshape");
    }
    return {};
}

ContentView::ContentView(QHash<Tab, ScreenFactory> screens, Appearance* appearance, QWidget* parent)
    : QWidget(parent)
    , m_screens(std::move(screens))
{
    setObjectName(QStringLiteral("contentView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!appearance)
        appearance = &Appearance::shared();
    m_sidebar = new Sidebar(appearance, this);
    for (Tab tab : kTabs)
        m_sidebar->addRow(symbolName(tab), label(tab));
    connect(m_sidebar, &Sidebar::rowClicked, this, [this](int index) { selectTab(kTabs[std::size_t(index)]); });
    layout->addWidget(m_sidebar);

    m_content = new TabContent(appearance, this);
    m_content->setObjectName(QStringLiteral("tabContent"));
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    layout->addWidget(m_content, 1);
    // The sidebar's highlight shadows must not be painted over by the screen next to it.
    m_sidebar->raise();

    // Every control inside is tinted with the accent: selections, focus rings, checked states.
    auto tint = [this, appearance] {
        QPalette palette = this->palette();
        const QColor accent = Theme::accent().resolved(appearance->isDark());
        palette.setColor(QPalette::Highlight, accent);
        palette.setColor(QPalette::Link, accent);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        setPalette(palette);
    };
    tint();
    connect(appearance, &Appearance::appearanceChanged, this, tint);

    m_sidebar->setSelectedIndex(0);
    showScreen();
}

void ContentView::selectTab(Tab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    m_sidebar->setSelectedIndex(int(std::find(kTabs.begin(), kTabs.end(), tab) - kTabs.begin()));
    showScreen();
    Q_EMIT selectedTabChanged(tab);
}

void ContentView::showSettings()
{
    selectTab(Tab::settings);
}

void ContentView::showScreen()
{
    // Swapped at once, never animated: the old screen is hidden before the new one shows.
    if (m_screen)
        m_screen->hide();
    QPointer<QWidget>& screen = m_built[m_selectedTab];
    if (!screen) {
        const auto factory = m_screens.value(m_selectedTab);
        screen = factory ? factory(m_content) : nullptr;
        if (!screen) {
            screen = new QWidget(m_content);
            screen->setAttribute(Qt::WA_TranslucentBackground);
            screen->setObjectName(QStringLiteral("emptyScreen"));
        }
        screen->setParent(m_content);
        m_content->layout()->addWidget(screen);
    }
    screen->show();
    m_screen = screen;
}

} // namespace zelm

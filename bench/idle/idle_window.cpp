// The window the idle and screen-switch benchmarks measure, in a process of its own: Zelm's own
// window (the program's screens, onboarding, tray item and key monitors, wired as the program
// wires them) or a plain Qt Widgets window of the same size and layout as the baseline.
//
//   zelm_idle_window zelm|plain TAB|onboarding:STEP   shows that page, says "ready" and idles
//   zelm_idle_window zelm|plain switch ROUNDS          times sidebar switches and prints them
//
// The notes come from $XDG_DATA_HOME/zelm/notes.sqlite, which the benchmark fills.
#include "app/home_view.h"
#include "app/content_view.h"
#include "app/main_window.h"
#include "app/zelm_app.h"
#include "desktop/mac_translation_manager.h"
#include "onboarding/onboarding_view.h"
#include "platform/window_manager/display_connection.h"
#include "screens/dictionary_view.h"
#include "screens/notes_view.h"
#include "screens/settings_view.h"
#include "screens/snippets_view.h"
#include "settings/app_settings.h"
#include "settings/note_store.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using Tab = zelm::ContentView::Tab;

// The baseline: a sidebar list, stacked pages (a 53 by 7 grid, the notes in a list, short lists,
// a settings form, an onboarding page) and a tray item.
class PlainWindow : public QWidget {
public:
    explicit PlainWindow(const QList<zelm::Note>& notes)
    {
        setWindowTitle(QStringLiteral("Plain"));
        setFixedSize(zelm::MainWindow::kWidth, zelm::MainWindow::kHeight);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_sidebar = new QListWidget;
        m_sidebar->setFixedWidth(zelm::ContentView::kSidebarWidth);
        for (Tab tab : zelm::ContentView::kTabs)
            m_sidebar->addItem(zelm::ContentView::label(tab));
        layout->addWidget(m_sidebar);
        m_pages = new QStackedWidget;
        layout->addWidget(m_pages, 1);
        m_factories = {
            [] { // home: a headline, figures and the 53 by 7 activity grid
                auto* page = new QWidget;
                auto* column = new QVBoxLayout(page);
                column->addWidget(new QLabel(QStringLiteral("SPEAK FREELY\nZELM WRITES")));
                column->addWidget(new QLabel(QStringLiteral("1,234 words  ·  56 wpm  ·  7 days")));
                auto* grid = new QTableWidget(7, 53);
                grid->horizontalHeader()->setDefaultSectionSize(12);
                grid->verticalHeader()->setDefaultSectionSize(12);
                grid->horizontalHeader()->hide();
                grid->verticalHeader()->hide();
                column->addWidget(grid);
                column->addStretch();
                return page;
            },
            [notes] {
                auto* list = new QListWidget;
                list->setUniformItemSizes(true);
                for (const zelm::Note& note : notes)
                    list->addItem(note.content.left(80));
                return static_cast<QWidget*>(list);
            },
            [] { return listOf(QStringLiteral("Word %1"), 40); },
            [] { return listOf(QStringLiteral("Snippet %1"), 20); },
            [] {
                auto* scroll = new QScrollArea;
                auto* form = new QWidget;
                auto* rows = new QFormLayout(form);
                for (int i = 0; i < 24; ++i)
                    rows->addRow(QStringLiteral("Setting %1").arg(i), new QCheckBox);
                scroll->setWidget(form);
                return static_cast<QWidget*>(scroll);
            },
            [] { // an onboarding step: a title, a text and a button
                auto* page = new QWidget;
                auto* column = new QVBoxLayout(page);
                column->addStretch();
                column->addWidget(new QLabel(QStringLiteral("Let's set up")), 0, Qt::AlignCenter);
                column->addWidget(new QLabel(QStringLiteral("A few steps and you can speak anywhere.")), 0, Qt::AlignCenter);
                column->addWidget(new QPushButton(QStringLiteral("Continue")), 0, Qt::AlignCenter);
                column->addStretch();
                return page;
            },
        };
        m_built.resize(m_factories.size(), nullptr);
        connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) { showPage(row); });
        m_tray.setIcon(QIcon(QPixmap(22, 22)));
        m_tray.show();
    }

    // Built on the first visit and kept, as a QStackedWidget is used.
    void showPage(int index)
    {
        if (!m_built[std::size_t(index)]) {
            m_built[std::size_t(index)] = m_factories[std::size_t(index)]();
            m_pages->addWidget(m_built[std::size_t(index)]);
        }
        m_pages->setCurrentWidget(m_built[std::size_t(index)]);
    }
    static constexpr int kOnboardingPage = 5;

private:
    static QWidget* listOf(const QString& pattern, int count)
    {
        auto* list = new QListWidget;
        for (int i = 0; i < count; ++i)
            list->addItem(pattern.arg(i));
        return list;
    }

    QListWidget* m_sidebar;
    QStackedWidget* m_pages;
    std::vector<std::function<QWidget*()>> m_factories;
    std::vector<QWidget*> m_built;
    QSystemTrayIcon m_tray;
};

// Zelm's window as the program builds it.
struct ZelmWindow {
    explicit ZelmWindow(bool onboarding)
    {
        zelm::AppSettings::shared().setHasCompletedOnboarding(!onboarding);
        zelm::ZelmAppConfig config = zelm::ZelmAppConfig::production(zelm::NoteStore::shared());
        config.screens[Tab::home] = [](QWidget* parent) { return new zelm::HomeView(parent); };
        config.screens[Tab::notes] = [](QWidget* parent) { return new zelm::NotesView(parent); };
        config.screens[Tab::dictionary] = [](QWidget* parent) { return new zelm::DictionaryView(parent); };
        config.screens[Tab::snippets] = [](QWidget* parent) { return new zelm::SnippetsView(parent); };
        config.screens[Tab::settings] = [](QWidget* parent) { return new zelm::SettingsView(parent); };
        config.hooks.startTranslation = [] { zelm::MacTranslationManager::shared().start(); };
        config.onboarding = [](QWidget* parent, std::function<void()> finished) {
            auto* view = new zelm::OnboardingView(zelm::AppSettings::shared(), parent);
            QObject::connect(view, &zelm::OnboardingView::finished, view, std::move(finished));
            return view;
        };
        app = std::make_unique<zelm::ZelmApp>(std::move(config));
        app->start({});
    }
    std::unique_ptr<zelm::ZelmApp> app;
};

// Runs the event loop for `ms`.
void idleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(ms - timer.elapsed()));
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct SwitchTime {
    double ms = 0;
    // The main thread's own CPU time in it: at load the wall time is mostly waiting for a CPU.
    double cpuMs = 0;
};

// A switch as the user sees it: the page swapped, laid out, painted and handed to the server.
SwitchTime timeSwitch(QWidget* window, const std::function<void()>& select)
{
    const double cpuBefore = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    select();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return {double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore};
}

} // namespace

int main(int argc, char** argv)
{
    // Zelm's window reaches the server as the program's does; the baseline keeps Qt's defaults.
    const bool zelmKind = argc > 1 && std::strcmp(argv[1], "zelm") == 0;
    QApplication app(argc, argv);
    if (zelmKind)
        zelm::DisplayConnection::reserveFrameBuffer();
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zelm_idle_window zelm|plain TAB|onboarding:STEP|switch [ROUNDS]\n");
        return 2;
    }
    if (args[1] == QLatin1String("cover")) {
        // Another application's window over the measured one, or (aside) beside it, active.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        if (args[2] == QLatin1String("aside"))
            other.setGeometry(1760, 960, 120, 80);
        else
            other.setGeometry(0, 0, 1920, 1080);
        other.show();
        other.activateWindow();
        std::printf("ready %lld\n", static_cast<long long>(other.winId()));
        std::fflush(stdout);
        return app.exec();
    }
    const bool plain = args[1] == QLatin1String("plain");
    const QString page = args[2];
    zelm::Fonts::load();

    std::unique_ptr<PlainWindow> plainWindow;
    std::unique_ptr<ZelmWindow> zelmWindow;
    QWidget* window = nullptr;
    if (plain) {
        plainWindow = std::make_unique<PlainWindow>(zelm::NoteStore::shared().fetch({}));
        window = plainWindow.get();
        plainWindow->show();
    } else {
        zelmWindow = std::make_unique<ZelmWindow>(page.startsWith(QLatin1String("onboarding:")));
        window = zelmWindow->app->window();
    }
    idleFor(300);

    if (page == QLatin1String("switch")) {
        // The pointer rests on the sidebar, as after the click that switches: Qt then checks
        // what is under it at every show and hide, in both windows alike.
        QCursor::setPos(window->mapToGlobal(QPoint(zelm::ContentView::kSidebarWidth / 2, window->height() / 2)));
        idleFor(200);
        const int rounds = std::max(1, args.value(3, QStringLiteral("5")).toInt());
        // First visits in the sidebar's order after Home, then later visits round and round.
        const auto select = [&](int index) {
            return timeSwitch(window, [&] {
                if (plain)
                    plainWindow->showPage(index);
                else
                    zelmWindow->app->contentView()->selectTab(zelm::ContentView::kTabs[std::size_t(index)]);
            });
        };
        if (plain)
            select(0);
        for (int round = 0; round <= rounds; ++round) {
            for (int index : {1, 2, 3, 4, 0}) {
                const SwitchTime time = select(index);
                idleFor(50);
                const bool first = round == 0 && index != 0;
                std::printf("%s %s %.3f %.3f\n", qPrintable(zelm::ContentView::rawValue(zelm::ContentView::kTabs[std::size_t(index)])),
                            first ? "first" : "later", time.ms, time.cpuMs);
            }
        }
        std::fflush(stdout);
        return 0;
    }

    if (page.startsWith(QLatin1String("onboarding:"))) {
        const int step = page.mid(11).toInt();
        if (plain) {
            plainWindow->showPage(PlainWindow::kOnboardingPage);
        } else if (auto* onboarding = window->findChild<zelm::OnboardingView*>()) {
            for (int i = 0; i < step; ++i) {
                onboarding->advance();
                idleFor(800); // the step's entrance plays out
            }
        }
    } else if (const auto tab = zelm::ContentView::tabFromRawValue(page)) {
        const int index = int(std::find(zelm::ContentView::kTabs.begin(), zelm::ContentView::kTabs.end(), *tab)
                              - zelm::ContentView::kTabs.begin());
        if (plain)
            plainWindow->showPage(index);
        else if (zelmWindow->app->contentView())
            zelmWindow->app->contentView()->selectTab(*tab);
    }
    window->raise();
    window->activateWindow();
    // Start-up work (the purge, the audio system readied a second after the key monitors, the
    // entrance animations) is over before the benchmark looks.
    idleFor(2500);
    std::printf("ready %lld\n", static_cast<long long>(window->winId()));
    std::fflush(stdout);
    return app.exec();
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace zelm {

class Appearance;
class DefaultsSuites;

// The time the words saved, short: "45s", "2m", "1h 5m".
QString formatTimeSaved(qint64 seconds);

// Ends Zelm at once, whatever its windows show ("Quit Zelm", Control+Q).
void quitZelmNow();

// The tray item: how many words were dictated and the typing time that saved (re-read each time
// the menu opens), "Open Zelm" and "Quit Zelm".
class MacStatusBarController : public QObject {
    Q_OBJECT
public:
    explicit MacStatusBarController(DefaultsSuites& suites, QObject* parent = nullptr);
    ~MacStatusBarController() override;

    static MacStatusBarController& shared();

    // Installs the item and its menu once; later calls do nothing.
    void install();
    bool isInstalled() const { return m_statusItem != nullptr; }
    // Rewrites the two figure lines from the statistics.
    void refresh();

    // The window "Open Zelm" brings forward; without one, the first ordinary top-level window.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // The appearance the menu is drawn in (the shared one for shared()); light without one.
    void setAppearance(Appearance* appearance);
    // What "Quit Zelm" does; quits the application unless replaced.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    void openZelm();
    void quitZelm();

    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* menu() const { return m_menu; }
    QAction* wordsItem() const { return m_wordsItem; }
    QAction* timeSavedItem() const { return m_timeSavedItem; }

private:
    QWidget* mainWindow() const;
    void styleMenu();

    DefaultsSuites& m_suites;
    QSystemTrayIcon* m_statusItem = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_wordsItem = nullptr;
    QAction* m_timeSavedItem = nullptr;
    QPointer<QWidget> m_mainWindow;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    std::function<void()> m_quit;
};

} // namespace zelm

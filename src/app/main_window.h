#pragma once

#include "ui/color.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace zelm {

class Appearance;
class SheetOverlay;
class WindowControls;

// Zelm's one window: 960 by 720, not resizable, showing onboarding or the main content. Its title
// bar is hidden where the window manager can move an undecorated window (the content then
// reaches the top edge, with close and minimise buttons of its own and its empty top band and
// sidebar as the handle); elsewhere the window manager decorates it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 720;
    // The band along the top that moves an undecorated window.
    static constexpr int kDragBandHeight = 48;

    struct Behaviour {
        bool hideTitleBar = false;
        // Whether a tray item exists to bring the window back: closing then only hides it.
        std::function<bool()> hasTrayItem;
        std::function<void()> quit;
        std::function<void()> checkForUpdates;
    };

    MainWindow(Behaviour behaviour, Appearance* appearance, QWidget* parent = nullptr);

    // Replaces what the window shows; the previous page is deleted.
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }
    bool hidesTitleBar() const { return m_behaviour.hideTitleBar; }
    WindowControls* windowControls() const { return m_controls; }

    // Shows the window and brings it to the front.
    void present();

    // Shows `content` as a sheet over whatever the window shows: centred on a dimmed backdrop,
    // taking the input until it is dismissed. A sheet already shown is replaced.
    void presentSheet(QWidget* content);
    void dismissSheet();
    // The sheet's content, nullptr when none is shown.
    QWidget* sheet() const;
    // The window's own menu ("Check for Updates..."), in the app's look; the caller owns it.
    QMenu* makeWindowMenu();

Q_SIGNALS:
    // The user asked to close the sheet (Escape); the owner decides.
    void sheetDismissRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeWindowControls();

    Behaviour m_behaviour;
    QPointer<QWidget> m_page;
    QPointer<SheetOverlay> m_sheet;
    QPointer<Appearance> m_appearance;
    WindowControls* m_controls = nullptr;
};

} // namespace zelm

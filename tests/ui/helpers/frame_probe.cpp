// A panel on the X server whose three moving parts repaint through the frame ticker: one on an
// opaque panel inside the window, one there too but partly under a badge stacked over the panel,
// and an opaque one that draws its frames itself. Beside it a see-through panel with a moving
// part of its own. Once the content has settled it prints whether the window's pixels are shared
// with the server, how many frames were drawn, and how many pixels the server shows of each
// window apart from a whole repaint of it.
#include "platform/window_manager/display_connection.h"
#include "ui/frame_presenter.h"
#include "ui/frame_ticker.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// A kept picture, as the program's backdrops are: a gradient filled part by part rounds
// differently from one filled whole.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;
    QColor from{250, 236, 226};

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_picture.size() != size()) {
            m_picture = QImage(size(), QImage::Format_RGB32);
            QPainter fill(&m_picture);
            QLinearGradient gradient(0, 0, width(), height());
            gradient.setColorAt(0, from);
            gradient.setColorAt(1, QColor(90, 120, 200));
            fill.fillRect(rect(), gradient);
        }
        QPainter(this).drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

// Clear around its disc, so every frame shows the backdrop through it.
class Moving : public QWidget {
public:
    using QWidget::QWidget;
    int value = 0;
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++frames;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor::fromHsv(value % 360, 200, 230, 180));
        painter.setPen(Qt::NoPen);
        const int shift = value % 20;
        painter.drawEllipse(QRectF(shift, 5, width() - 25, height() - 10));
    }
};

// Opaque, with a disc over a gradient of its own, drawn straight by frames.
class Direct : public QWidget, public zelm::DirectlyPainted {
public:
    explicit Direct(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int value = 0;
    int directFrames = 0;

    void paintFrame(QPainter& painter, const QRegion&) override
    {
        ++directFrames;
        draw(painter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        draw(painter);
    }

private:
    void draw(QPainter& painter)
    {
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(30, 30, 60));
        gradient.setColorAt(1, QColor(220, 200, 90));
        painter.fillRect(rect(), gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor::fromHsv(value % 360, 180, 240));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(value % 15, 4, 30, 30));
    }
};

void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A panel that never takes the focus animates whenever it shows, whatever else is active.
    Backdrop window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(1660, 860, 220, 160);
    auto* panel = new Backdrop(&window);
    panel->from = QColor(40, 160, 90);
    panel->setAttribute(Qt::WA_OpaquePaintEvent);
    panel->setGeometry(10, 10, 200, 140);
    auto* moving = new Moving(panel);
    moving->setGeometry(110, 60, 80, 70);
    auto* covered = new Moving(panel);
    covered->setGeometry(15, 15, 80, 70);
    auto* badge = new QWidget(&window);
    badge->setAutoFillBackground(true);
    badge->setPalette(QPalette(QColor(200, 30, 40)));
    badge->setGeometry(40, 40, 50, 24);
    auto* direct = new Direct(&window);
    direct->setGeometry(120, 10, 50, 40);
    zelm::FrameTicker directTicker(direct, zelm::FrameTicker::kIdleFramesPerSecond);
    zelm::FrameTicker ticker(moving, zelm::FrameTicker::kIdleFramesPerSecond);
    zelm::FrameTicker coveredTicker(covered, zelm::FrameTicker::kIdleFramesPerSecond);
    // Each frame of a see-through window starts clear, or the last one would show through.
    QWidget glass(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    glass.setAttribute(Qt::WA_ShowWithoutActivating);
    glass.setAttribute(Qt::WA_TranslucentBackground);
    glass.setGeometry(1660, 660, 160, 120);
    auto* floating = new Moving(&glass);
    floating->setGeometry(20, 20, 120, 80);
    zelm::FrameTicker glassTicker(floating, zelm::FrameTicker::kIdleFramesPerSecond);
    window.show();
    glass.show();
    waitMs(300);
    const int before = moving->frames;
    const int directBefore = direct->directFrames;
    // The content changes far more often than frames come; only frames show it.
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, [moving, covered, floating, direct] {
        ++moving->value;
        direct->value += 2;
        covered->value += 7;
        floating->value += 3;
    });
    change.start(7);
    waitMs(600);
    change.stop();
    waitMs(250);
    const QImage& pixels = *static_cast<QImage*>(window.backingStore()->paintDevice());
    std::printf("shared %d\n", zelm::DisplayConnection::sharesWithServer(pixels.constBits()) ? 1 : 0);
    std::printf("frames %d\n", moving->frames - before);
    std::printf("direct frames %d\n", direct->directFrames - directBefore);
    // The colour channels as the server holds them (premultiplied where the window has alpha).
    const auto differing = [](QWidget& w) {
        const QImage shown = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage whole = w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (shown.size() != whole.size())
            return -1;
        int count = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                count += (shown.pixel(x, y) & 0xffffff) != (whole.pixel(x, y) & 0xffffff);
        }
        return count;
    };
    std::printf("differing %d\n", differing(window));
    std::printf("see-through differing %d\n", differing(glass));
    std::fflush(stdout);
    return 0;
}

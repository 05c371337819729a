#include "ui/frame_presenter.h"

#include "platform/window_manager/display_connection.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace zelm::FramePresenter {

namespace {
// Whether a window's pixels are shared with the server, asked again only when they move.
bool sharedPixels(const QImage& image)
{
    static const uchar* lastPixels = nullptr;
    static QSize lastSize;
    static bool lastShared = false;
    if (image.constBits() != lastPixels || image.size() != lastSize) {
        lastPixels = image.constBits();
        lastSize = image.size();
        lastShared = DisplayConnection::sharesWithServer(lastPixels);
    }
    return lastShared;
}
} // namespace

bool present(QWidget* window, const QRegion& region)
{
    if (!window || !window->isWindow())
        return false;
    QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    if (!handle || !store || !handle->isExposed() || !window->updatesEnabled())
        return false;
    const QRegion area = region & window->rect();
    if (area.isEmpty())
        return true;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    // A backing store not yet resized to the window draws nothing useful.
    const qreal dpr = handle->devicePixelRatio();
    if (image->isNull() || image->size() != (QSizeF(window->size()) * dpr).toSize()
        || !qFuzzyCompare(image->devicePixelRatio(), dpr))
        return false;

    const bool shared = sharedPixels(*image);
    if (!shared) {
        // Through the connection, the backing store must know what changed to send it.
        store->beginPaint(area);
        device = store->paintDevice();
    } else if (handle->format().hasAlpha()) {
        // What the backing store's own start of painting does, without its wait: a see-through
        // window starts each frame clear.
        QPainter clear(image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : area)
            clear.fillRect(rect, Qt::transparent);
    }
    // The region's corner lands where the offset says: in place.
    window->render(device, area.boundingRect().topLeft(), area, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (!shared)
        store->endPaint();
    store->flush(area, handle);
    return true;
}

} // namespace zelm::FramePresenter

#include "ui/frame_presenter.h"

#include "platform/window_manager/display_connection.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

// Whether a visible widget outside `widget` is stacked over it within `area` (window coordinates).
bool coveredFromOutside(const QWidget* widget, const QWidget* window, const QRegion& area)
{
    for (const QWidget* child = widget; child != window; child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        const QObjectList& siblings = parent->children();
        const QRegion inParent = area.translated(-parent->mapTo(window, QPoint()));
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
            if (sibling && !sibling->isWindow() && sibling->isVisible() && inParent.intersects(sibling->geometry()))
                return true;
        }
    }
    return false;
}

// Whether a visible child of `widget` lies within `area` (the widget's coordinates).
bool hasVisibleChildIn(const QWidget* widget, const QRegion& area)
{
    for (const QObject* child : widget->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible() && area.intersects(w->geometry()))
            return true;
    }
    return false;
}

// The widget a part is drawn from: the nearest at or above the part's own that paints every one
// of its pixels, holds the whole area and is covered by nothing else there; the window when none
// is. Drawing from the window would first walk every widget in it, the screens not shown too.
QWidget* drawingRoot(QWidget* widget, QWidget* window, const QRegion& area)
{
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (!w->testAttribute(Qt::WA_OpaquePaintEvent))
            continue;
        const QRect bounds(w->mapTo(window, QPoint()), w->size());
        if ((area - bounds).isEmpty() && !coveredFromOutside(w, window, area))
            return w;
    }
    return window;
}
} // namespace

bool present(QWidget* window, const std::vector<Part>& parts)
{
    if (!window || !window->isWindow())
        return false;
    QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    if (!handle || !store || !handle->isExposed() || !window->updatesEnabled())
        return false;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    // A backing store not yet resized to the window draws nothing useful.
    const qreal dpr = handle->devicePixelRatio();
    if (image->isNull() || image->size() != (QSizeF(window->size()) * dpr).toSize()
        || !qFuzzyCompare(image->devicePixelRatio(), dpr))
        return false;

    // Each part in the window's coordinates, gathered by the widget it is drawn from.
    std::vector<std::pair<QWidget*, QRegion>> roots;
    QRegion whole;
    for (const auto& [widget, region] : parts) {
        if (!widget || !widget->isVisible() || widget->window() != window)
            continue;
        const QRegion area = region.translated(widget->mapTo(window, QPoint())) & window->rect();
        if (area.isEmpty())
            continue;
        QWidget* root = drawingRoot(widget, window, area);
        const auto it = std::find_if(roots.begin(), roots.end(), [root](const auto& r) { return r.first == root; });
        if (it == roots.end())
            roots.emplace_back(root, area);
        else
            it->second += area;
        whole += area;
    }
    if (whole.isEmpty())
        return true;

    const bool shared = sharedPixels(*image);
    if (!shared) {
        // Through the connection, the backing store must know what changed to send it.
        store->beginPaint(whole);
        device = store->paintDevice();
    } else if (handle->format().hasAlpha()) {
        // What the backing store's own start of painting does, without its wait: a see-through
        // window starts each frame clear.
        QPainter clear(image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : whole)
            clear.fillRect(rect, Qt::transparent);
    }
    for (const auto& [root, area] : roots) {
        const QPoint origin = root->mapTo(window, QPoint());
        const QRegion inRoot = area.translated(-origin);
        const bool children = hasVisibleChildIn(root, inRoot);
        if (auto* direct = dynamic_cast<DirectlyPainted*>(root); direct && root != window && !children) {
            QPainter painter(device);
            painter.translate(origin);
            painter.setClipRegion(inRoot);
            direct->paintFrame(painter, inRoot);
            continue;
        }
        // The region's corner lands where the offset says: in place.
        const QPoint offset = origin + inRoot.boundingRect().topLeft();
        const auto flags = QWidget::DrawWindowBackground | QWidget::DrawChildren;
        if (children) {
            // Rendered through one painter, the widgets of the root share its engine instead of
            // each starting one of its own; a root alone paints as cheaply without.
            QPainter painter(device);
            root->render(&painter, offset, inRoot, flags);
        } else {
            root->render(device, offset, inRoot, flags);
        }
    }
    if (!shared)
        store->endPaint();
    store->flush(whole, handle);
    return true;
}

} // namespace zelm::FramePresenter

#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace zelm {

// The small indeterminate progress indicator: an arc turning while it is shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int side = 16, QColor color = Qt::white);

    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace zelm

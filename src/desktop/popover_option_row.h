#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

namespace zelm {

class Appearance;

// One choice of a small settings popover: its label on the leading side, a check mark on the
// trailing side when it is the current choice, and a soft highlight under the pointer that
// switches at once. A click anywhere on the row runs its action; the caller rebuilds the rows
// with the new choice.
class PopoverOptionRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 8;
    static constexpr int kPaddingH = 12;
    static constexpr int kPaddingV = 8;
    static constexpr int kSpacing = 8;

    PopoverOptionRow(const QString& label, bool selected, std::function<void()> action, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // Appearance::shared() unless set.
    void setAppearance(Appearance* appearance);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_label;
    bool m_selected;
    std::function<void()> m_action;
    bool m_hovered = false;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
};

} // namespace zelm

#pragma once

#include <QDialog>

class QPushButton;

namespace zelm {

// Shown while the browser has the sign-in: the user can give up here, since closing the browser
// tab tells us nothing. Cancel, Escape and closing the window all reject it.
class WebAuthWaitingDialog : public QDialog {
    Q_OBJECT
public:
    explicit WebAuthWaitingDialog(QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_cancel = nullptr;
};

} // namespace zelm

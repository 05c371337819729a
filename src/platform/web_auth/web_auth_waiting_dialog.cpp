/*
 * Builds the small dialog shown during a browser sign-in: a bold title, a wrapped explanation and
 * a Cancel button. It keeps no sign-in state; whoever shows it learns of a cancel through
 * QDialog's rejected signal.
 */
#include "platform/web_auth/web_auth_waiting_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelm {

WebAuthWaitingDialog::WebAuthWaitingDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("webAuthWaitingDialog"));
    setWindowTitle(QStringLiteral("Sign In"));

    auto* title = new QLabel(QStringLiteral("Waiting for sign-in…"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Scales the inherited size instead of fixing one: a 10 pt font gives an 11.5 pt title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);

    auto* detail = new QLabel(QStringLiteral("Finish signing in in your browser. Zelm continues as soon as the browser "
                                             "sends you back."),
                              this);
    detail->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    // Routes the button into reject(), the same path Escape takes, so one signal covers both.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

} // namespace zelm

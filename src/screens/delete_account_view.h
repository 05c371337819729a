#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace zelm {

class AccountStore;
class Appearance;
class DeleteAccountButton;
class DeleteAccountField;

// The sheet behind "Delete account": the user types a fixed phrase before the destructive button
// becomes active. Confirming signs the account out; nothing is sent anywhere from here. The
// presenter closes the sheet on finished().
class DeleteAccountView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    DeleteAccountView(AccountStore& account, Appearance& appearance, QWidget* parent = nullptr);

    static QString requiredText() { return QStringLiteral("DELETE ACCOUNT"); }
    // The text, without white space and line breaks around it, is exactly the phrase.
    static bool isConfirmed(const QString& confirmationText);
    bool isConfirmed() const;

    QString confirmationText() const;
    QLineEdit* confirmationField() const;
    QAbstractButton* cancelButton() const;
    QAbstractButton* deleteButton() const;

    // "Cancel": closes, nothing else.
    void cancel();
    // Signs the account out, then closes. Does nothing unless confirmed.
    void deleteAccount();

    QSize sizeHint() const override;

Q_SIGNALS:
    // The sheet should close.
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AccountStore> m_account;
    QPointer<Appearance> m_appearance;
    DeleteAccountField* m_field;
    DeleteAccountButton* m_cancel;
    DeleteAccountButton* m_delete;
    QWidget* m_bar;
};

} // namespace zelm

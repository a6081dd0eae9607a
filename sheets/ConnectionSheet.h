#pragma once

#include "core/ConnectionProfile.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Velmorant {

class AppStore;
class RevealablePasswordField;

// The modal sheet in which the user creates or edits a connection profile with its password,
// tests it on a throw-away connection and saves it through the store. The presenter opens it
// while the store's showConnection holds and clears that flag when the sheet has finished.
class ConnectionSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;

    // dismiss closes the sheet; without one the dialog finishes itself, accepted after a save.
    ConnectionSheet(AppStore *store, ConnectionProfile profile, QWidget *parent = nullptr,
        std::function<void()> dismiss = {});

    // What the presenter hands in: the profile being edited, or a new one.
    static ConnectionProfile profileToEdit(const AppStore &store);

    const ConnectionProfile &profile() const { return m_profile; }
    const QString &password() const { return m_password; }
    const QString &error() const { return m_error; }
    bool testing() const { return m_testing; }
    const QString &testMessage() const { return m_testMessage; }
    bool passwordUnavailable() const { return m_passwordUnavailable; }

    // The footer's and the CA row's actions.
    void test();
    void save();
    void cancel();
    void chooseCAFile();

    // Escape and the window's close button cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void loadPassword();
    void refresh();
    void refreshPort();
    void updateHeight();

    AppStore *m_store;
    std::function<void()> m_dismiss;
    bool m_shown = false;

    ConnectionProfile m_profile;
    QString m_password;
    QString m_error;
    bool m_testing = false;
    QString m_testMessage;
    bool m_passwordUnavailable = false;

    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QFrame *m_form = nullptr;
    QFormLayout *m_formLayout = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_user = nullptr;
    RevealablePasswordField *m_passwordField = nullptr;
    QLineEdit *m_database = nullptr;
    QComboBox *m_tls = nullptr;
    QWidget *m_caRow = nullptr;
    QLineEdit *m_caPath = nullptr;
    QPushButton *m_chooseCA = nullptr;
    QLabel *m_tlsHelp = nullptr;
    QCheckBox *m_readOnly = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_testMessageLabel = nullptr;
    QPushButton *m_testButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace Velmorant

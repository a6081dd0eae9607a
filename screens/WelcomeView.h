#pragma once

#include <QWidget>

namespace Velmorant {

class AppStore;

// The start screen of the detail pane while no session is active: fixed texts and one button
// that opens the connection sheet for a new profile.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AppStore *store, QWidget *parent = nullptr);

    // One feature column: symbol, title and text.
    QWidget *feature(const QString &symbol, const QString &title, const QString &text);

    // The button's action: clears the profile being edited, then asks for the sheet.
    void newConnection();

private:
    AppStore *m_store;
};

} // namespace Velmorant

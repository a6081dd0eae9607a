/*
 * Lays out the sidebar and the detail pane and keeps them in step with the store, whose change
 * signal runs refresh(). That method swaps the detail view when the active session changes and
 * brings the connection sheet and the error alert into line with the store. Neither dialog opens
 * inside refresh(): each is queued for the next turn of the event loop, where the store is asked
 * again. Closing a dialog writes back to the store, so that the request and its window end
 * together.
 */
#include "screens/RootView.h"

#include "controls/Palette.h"
#include "screens/ConnectionsSidebar.h"
#include "screens/SessionView.h"
#include "screens/WelcomeView.h"
#include "session/AppStore.h"
#include "sheets/ConnectionSheet.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>

namespace Velmorant {

RootView::RootView(AppStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("rootView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::background());
    colours.setColor(QPalette::Highlight, Palette::accent());
    colours.setColor(QPalette::Link, Palette::accent());
    setPalette(colours);
    QFont standard = font();
    standard.setPixelSize(15);
    setFont(standard);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("rootSplitter"));
    // Dragging the handle stops at the minimum widths set below instead of folding a side away.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new ConnectionsSidebar(store, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_detailPane = new QWidget(m_splitter);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    m_detailPane->setMinimumWidth(detailMinimum);
    m_detailLayout = new QStackedLayout(m_detailPane);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailPane);
    m_splitter->setStretchFactor(0, 0);
    // Extra window width goes to the detail pane, while the sidebar keeps the width it has.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal, 100000});
    layout->addWidget(m_splitter);

    connect(m_store, &AppStore::changed, this, &RootView::refresh);
    refresh();
}

QWidget *RootView::detail() const
{
    return m_detail;
}

ConnectionSheet *RootView::connectionSheet() const
{
    return m_sheet;
}

QMessageBox *RootView::errorAlert() const
{
    return m_alert;
}

void RootView::refresh()
{
    refreshDetail();

    // Until the timer fires m_sheet is still null, so the flag alone keeps a second change from
    // queueing a second sheet.
    if (m_store->showConnection() && !m_sheet && !m_sheetQueued) {
        // Opened after the current change has reached every view.
        m_sheetQueued = true;
        QTimer::singleShot(0, this, &RootView::presentSheet);
    } else if (!m_store->showConnection() && m_sheet) {
        m_sheet->cancel();
    }

    if (m_store->error() && !m_alert && !m_alertQueued) {
        m_alertQueued = true;
        QTimer::singleShot(0, this, &RootView::presentAlert);
    } else if (m_store->error() && m_alert && m_alert->text() != *m_store->error()) {
        // An error that changes while the alert is open replaces its text instead of stacking
        // another alert.
        m_alert->setText(*m_store->error());
    }
}

// Leaves the pane alone while it already shows what the store asks for. A deleted session reads as
// null in the guarded pointer, so a new session at the same address is not taken for the old one.
void RootView::refreshDetail()
{
    ServerSession *active = m_store->active();
    QWidget *replacement = nullptr;
    if (active) {
        // A fresh view per session, so that its own state starts over.
        if (m_detail && !m_detailIsWelcome && m_detailSession == active)
            return;
        replacement = new SessionView(m_store, active, m_detailPane);
        m_detailSession = active;
        m_detailIsWelcome = false;
    } else {
        if (m_detail && m_detailIsWelcome)
            return;
        replacement = new WelcomeView(m_store, m_detailPane);
        m_detailSession = nullptr;
        m_detailIsWelcome = true;
    }
    if (QWidget *old = m_detail) {
        m_detailLayout->removeWidget(old);
        old->hide();
        // It may be inside a nested event loop of its own (an alert, a panel).
        old->deleteLater();
    }
    m_detail = replacement;
    m_detailLayout->addWidget(replacement);
    m_detailLayout->setCurrentWidget(replacement);
}

void RootView::presentSheet()
{
    m_sheetQueued = false;
    // The request may have been withdrawn since the timer was started.
    if (!m_store->showConnection() || m_sheet)
        return;
    auto *sheet = new ConnectionSheet(m_store, ConnectionSheet::profileToEdit(*m_store), window());
    sheet->setObjectName(QStringLiteral("connectionSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        // Forgotten before the store is told: a refresh() set off by the store then finds no sheet
        // left to cancel.
        if (m_sheet == sheet)
            m_sheet = nullptr;
        if (m_store->showConnection())
            m_store->setShowConnection(false);
    });
    sheet->open();
}

void RootView::presentAlert()
{
    m_alertQueued = false;
    if (!m_store->error() || m_alert)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmorant"),
        *m_store->error(), QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("storeErrorAlert"));
    // Shown literally, so that < or & in an error is not read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    // Closed by its button or otherwise, the alert clears the error.
    connect(alert, &QDialog::finished, this, [this, alert] {
        alert->deleteLater();
        // Same order as for the sheet: the pointer goes first, then the error is cleared.
        if (m_alert == alert)
            m_alert = nullptr;
        if (m_store->error())
            m_store->setError(std::nullopt);
    });
    alert->open();
}

} // namespace Velmorant

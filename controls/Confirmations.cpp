#include "controls/Confirmations.h"

#include "controls/SQLView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace Velmorant {

namespace {

// A warning alert with the confirming button first and "Cancel" second; Escape and closing the
// window answer Cancel.
QPushButton *prepare(
    QMessageBox &box, const QString &title, const QString &detail, const QString &button)
{
    box.setIcon(QMessageBox::Warning);
    // Both texts carry profile, database and table names: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(detail);
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *confirm = box.addButton(button, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.setEscapeButton(cancel);
    return confirm;
}

// QMessageBox has no accessory view: the preview goes into its grid between the texts and the
// buttons. Done last, because setting texts rebuilds that grid.
void addAccessory(QMessageBox &box, QWidget *accessory)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QDialogButtonBox *>();
    if (!grid || !buttons) {
        box.layout()->addWidget(accessory);
        return;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(buttons);
    grid->addWidget(accessory, row, 0, 1, grid->columnCount());
    grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
}

} // namespace

bool confirmAction(const QString &title, const QString &detail, const QString &button)
{
    QMessageBox box;
    QPushButton *confirm = prepare(box, title, detail, button);
    box.exec();
    return box.clickedButton() == confirm;
}

bool confirmSQL(const QString &sql, const QString &title, const QString &detail)
{
    QMessageBox box;
    QPushButton *confirm = prepare(box, title, detail, QStringLiteral("Run SQL"));

    // Read-only keeps the text selectable for copying.
    auto *preview = new SQLView(14, &box);
    preview->setObjectName(QStringLiteral("sqlPreview"));
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview->setFixedSize(620, 210);
    preview->setSQL(sql);
    addAccessory(box, preview);

    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace Velmorant

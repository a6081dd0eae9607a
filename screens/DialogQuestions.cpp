/*
 * Puts each question to the user in a modal dialog and returns the answer to the caller.
 * Confirmations and file panels are passed on to shared helpers; the rename dialog is built and
 * run here.
 */
#include "screens/DialogQuestions.h"

#include "controls/Confirmations.h"
#include "controls/FilePanels.h"
#include "controls/TextField.h"
#include "screens/SessionFrame.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velmorant {

using namespace SessionLook;

bool DialogQuestions::confirmAction(
    const QString &title, const QString &detail, const QString &button)
{
    // The namespace must be written out: inside the class the bare name finds this method, which
    // would call itself without end. The same holds for confirmSQL.
    return Velmorant::confirmAction(title, detail, button);
}

bool DialogQuestions::confirmSQL(const QString &sql, const QString &title, const QString &detail)
{
    return Velmorant::confirmSQL(sql, title, detail);
}

std::optional<QString> DialogQuestions::askSave(const SaveRequest &request)
{
    return FilePanels::askSave(request.suggestedName, request.nameFilters, request.defaultSuffix);
}

std::optional<QString> DialogQuestions::askOpen(const OpenRequest &request)
{
    return FilePanels::askOpen(request.nameFilters);
}

// Returns the text exactly as typed, so it may be empty or equal to the current name. Cancelling
// or closing the dialog gives nullopt.
std::optional<QString> DialogQuestions::askRename(const QString &current)
{
    // On the heap: the window may go while the dialog's loop runs, and takes the dialog along.
    QPointer<QDialog> dialog = new QDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("renameTableDialog"));
    dialog->setWindowTitle(QStringLiteral("Rename table"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto *message = new QLabel(QStringLiteral("Rename table"), dialog);
    message->setFont(textFont(13, QFont::Bold));
    auto *field = new TextField(current, dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setFixedSize(300, 26);
    field->selectAll();
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *review
        = buttons->addButton(QStringLiteral("Review SQL"), QDialogButtonBox::AcceptRole);
    // Return in the field accepts the dialog through this default button.
    review->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addWidget(buttons);
    const int answer = dialog->exec();
    // The QPointer is null if the dialog was destroyed during exec; its field went with it and
    // must not be read.
    if (!dialog)
        return std::nullopt;
    // Read before the delete, since the field is the dialog's child. Without the delete, the
    // dialog would live on as long as its parent window.
    const QString typed = field->text();
    delete dialog.data();
    if (answer != QDialog::Accepted)
        return std::nullopt;
    return typed;
}

} // namespace Velmorant

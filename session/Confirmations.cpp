/*
 * Puts yes-or-no questions to the user in a modal warning box, or passes them to a replacement
 * function when one is set. Each public question looks at its own hook first; only when that is
 * empty does it build a message box, which one shared helper fits with buttons, runs and turns
 * into a bool. The hooks last for the whole process, so one stays in force until it is replaced.
 */
#include "session/Confirmations.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace Velmorant {

namespace {

ConfirmActionHook &actionHook()
{
    // Created empty on first use. The setter and the question share this one object through the
    // returned reference.
    static ConfirmActionHook hook;
    return hook;
}

ConfirmSQLHook &sqlHook()
{
    static ConfirmSQLHook hook;
    return hook;
}

// Runs the alert; true only when the confirming button answered (Escape and closing are Cancel).
bool ask(QMessageBox &box, const QString &button)
{
    QPushButton *confirm = box.addButton(button, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.setEscapeButton(cancel);
    box.exec();
    // With buttons added by hand, the value exec() returns does not tell them apart, so the
    // clicked button is compared instead.
    return box.clickedButton() == confirm;
}

} // namespace

bool confirmAction(const QString &title, const QString &detail, const QString &button)
{
    if (actionHook())
        return actionHook()(title, detail, button);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(detail);
    return ask(box, button);
}

bool confirmSQL(const QString &sql, const QString &title, const QString &detail)
{
    if (sqlHook())
        return sqlHook()(sql, title, detail);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(detail);

    // The box owns the preview and deletes it when it goes out of scope.
    auto *preview = new QPlainTextEdit(&box);
    preview->setObjectName(QStringLiteral("sqlPreview"));
    preview->setPlainText(sql);
    // Read-only keeps the text selectable for copying.
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    preview->setFont(font);
    preview->setFixedSize(620, 210);
    // QMessageBox has no accessory view: the preview goes into its grid below the texts.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addWidget(preview, grid->rowCount(), 0, 1, grid->columnCount());
    return ask(box, QStringLiteral("Run SQL"));
}

void setConfirmActionHook(ConfirmActionHook hook)
{
    actionHook() = std::move(hook);
}

void setConfirmSQLHook(ConfirmSQLHook hook)
{
    sqlHook() = std::move(hook);
}

} // namespace Velmorant

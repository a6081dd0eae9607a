/*
 * Asks the user for a path to save to or to open, or lets an installed hook answer in the dialog's
 * place. The hooks are process-wide, so one that is set stays in force until it is replaced or
 * emptied.
 */
#include "session/FilePanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace Velmorant::FilePanels {

namespace {

SaveHook &saveHook()
{
    static SaveHook hook;
    return hook;
}

OpenHook &openHook()
{
    static OpenHook hook;
    return hook;
}

// Null when no window of the application is active; the dialog is then a top-level window of its
// own.
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

std::optional<QString> askSave(const SaveRequest &request)
{
    if (saveHook())
        return saveHook()(request);
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Comes after the filters and suffix, so the name is set on a dialog already configured.
    dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

std::optional<QString> askOpen(const OpenRequest &request)
{
    if (openHook())
        return openHook()(request);
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

void setSaveHook(SaveHook hook)
{
    saveHook() = std::move(hook);
}

void setOpenHook(OpenHook hook)
{
    openHook() = std::move(hook);
}

// Works on a copy and swaps each slash for an underscore: "a/b" becomes "a_b".
QString safeFileName(const QString &name)
{
    QString safe = name;
    return safe.replace(u'/', u'_');
}

} // namespace Velmorant::FilePanels

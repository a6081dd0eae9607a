/*
 * Sets up a file dialog over the active window for saving or opening, then leaves one shared
 * helper to run it and turn the outcome into a path or nothing.
 */
#include "controls/FilePanels.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace Velmorant::FilePanels {

namespace {

// The first selected file of an accepted panel.
std::optional<QString> chosenFile(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An empty path counts as declined, so a returned value is never an empty string.
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

std::optional<QString> askSave(
    const QString &suggestedName, const QStringList &nameFilters, const QString &defaultSuffix)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    // With "sql", a typed "dump" comes back as "dump.sql", while "dump.txt" stays as it is.
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(suggestedName);
    return chosenFile(dialog);
}

std::optional<QString> askOpen(const QStringList &nameFilters)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);
    return chosenFile(dialog);
}

} // namespace Velmorant::FilePanels

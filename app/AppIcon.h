#pragma once

#include <QImage>
#include <QString>

namespace Velmorant {

// Draws the application icon afresh at size by size pixels (never scaled from another size).
QImage drawAppIcon(int size);

// Writes the ten PNG files of the icon set into the folder, creating it and any missing parent
// folders. Throws AppError naming the folder or the file that could not be written.
void createAppIcon(const QString &folder);

} // namespace Velmorant

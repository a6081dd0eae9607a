#pragma once

#include <QFile>

namespace Velmorant::FileRead {

// Opens the file named by `file` for reading when it is a regular file, or a link to one, and
// throws AppError otherwise, with the system's reason or the refusal. Opening a named pipe waits
// for a writer, possibly for ever, and a device may never end: they are refused before they
// are opened.
void openRegular(QFile &file);

} // namespace Velmorant::FileRead

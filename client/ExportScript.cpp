#include "client/ExportScript.h"

namespace Velmorant {

QByteArray ExportScript::hex(const char *bytes, unsigned long length)
{
    return QByteArray(bytes, qsizetype(length)).toHex();
}

QString ExportScript::commentText(const QString &text)
{
    return text;
}

} // namespace Velmorant

#include "session/StoreLock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Velmorant {

StoreLock::StoreLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.lock"));
    const int descriptor
        = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return;
    // flock belongs to the open file, so a second store of this same process is kept out too.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        m_heldElsewhere = errno == EWOULDBLOCK;
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

StoreLock::~StoreLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace Velmorant

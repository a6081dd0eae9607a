#pragma once

#include <QString>

namespace Velmorant {

// Keeps other running copies of the program away from a store folder: each would write the files
// from its own memory and drop what the other saved. The system lets go of the lock when the
// process ends, however it ends, so a crash leaves nothing to clean up.
class StoreLock {
public:
    // Takes the lock of the folder unless another store holds it. Where no lock can be made (a
    // folder that cannot be written), there is none and nobody is kept away.
    explicit StoreLock(const QString &folder);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Another store, in this process or another, holds the folder.
    bool heldElsewhere() const { return m_heldElsewhere; }

private:
    int m_descriptor = -1;
    bool m_heldElsewhere = false;
};

} // namespace Velmorant

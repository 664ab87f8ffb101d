#pragma once
// The state folder (task file, instance lock) opened and checked once for everything kept in it:
// a real folder, not a symbolic link, owned by this user and writable by nobody else, else
// another user could plant or swap what the program reads and writes there.

#include <QString>

namespace ta {

// `fd` is -1 when the folder is missing (`missing`) or refused (`problem` names the folder).
struct OpenedFolder {
    int fd = -1;
    bool missing = false;
    QString problem;

    OpenedFolder() = default;
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
    ~OpenedFolder();
};

// Opens `folder` without following a symbolic link; `create` makes a missing one for the owner
// alone. A folder that passes is made the owner's alone (mode 700).
void OpenFolder(const QString& folder, bool create, OpenedFolder& opened);

} // namespace ta

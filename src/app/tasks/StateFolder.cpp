#include "app/tasks/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ta {

OpenedFolder::~OpenedFolder() {
    if (fd >= 0)
        ::close(fd);
}

void OpenFolder(const QString& folder, bool create, OpenedFolder& opened) {
    if (folder.isEmpty()) {
        opened.problem = QStringLiteral("no state folder: neither XDG_STATE_HOME nor a home "
                                        "folder is known");
        return;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        QDir().mkpath(QFileInfo(folder).path());
        // Made for the owner alone; an existing one is checked below like any other.
        ::mkdir(path.constData(), 0700);
    }
    opened.fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened.fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) {
            opened.missing = true;
            return;
        }
        opened.problem = error == ELOOP || error == ENOTDIR
                             ? QStringLiteral("the state folder %1 is not a real folder (a "
                                              "symbolic link or a file); remove it")
                                   .arg(folder)
                             : QStringLiteral("cannot open the state folder %1: %2")
                                   .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    struct stat info {};
    QString why;
    if (::fstat(opened.fd, &info) != 0 || !S_ISDIR(info.st_mode))
        why = QStringLiteral("is not a real folder");
    else if (info.st_uid != ::geteuid())
        why = QStringLiteral("belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("may be written by other users (chmod 700 makes it yours alone)");
    if (!why.isEmpty()) {
        opened.problem = QStringLiteral("the state folder %1 %2: the task list is neither read "
                                        "from it nor written to it")
                             .arg(folder, why);
        ::close(opened.fd);
        opened.fd = -1;
        return;
    }
    // The rows name travellers and their documents: the owner's eyes only.
    ::fchmod(opened.fd, S_IRWXU);
}

} // namespace ta

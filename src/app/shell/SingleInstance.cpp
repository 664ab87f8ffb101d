#include "app/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>

#include "app/tasks/StateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ta {

namespace {

constexpr int kAnswerMs = 2000;
constexpr char kShowRequest[] = "show\n";
constexpr char kLockName[] = "instance.lock";

} // namespace

SingleInstance::SingleInstance(const QString& folder) : m_folder(folder) {}

SingleInstance::~SingleInstance() {
    m_server.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Claim SingleInstance::Take() {
    OpenedFolder folder;
    OpenFolder(m_folder, true, folder);
    if (folder.fd < 0) {
        m_problem = folder.problem;
        return Claim::Unchecked;
    }
    // No link followed, no wait on a FIFO; made for the owner alone.
    const int fd =
        ::openat(folder.fd, kLockName,
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("cannot open %1: %2")
                        .arg(QDir(m_folder).filePath(QLatin1String(kLockName)),
                             QString::fromLocal8Bit(std::strerror(errno)));
        return Claim::Unchecked;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        m_problem = QStringLiteral("%1 is not a regular file of this user's that only they may "
                                   "write; remove it")
                        .arg(QDir(m_folder).filePath(QLatin1String(kLockName)));
        ::close(fd);
        return Claim::Unchecked;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::AlreadyRunning;
        m_problem = QStringLiteral("cannot lock %1: %2")
                        .arg(QDir(m_folder).filePath(QLatin1String(kLockName)),
                             QString::fromLocal8Bit(std::strerror(error)));
        return Claim::Unchecked;
    }
    m_lockFd = fd;
    // For a person looking: the process that holds it.
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written =
            ::pwrite(fd, pid.constData(), static_cast<std::size_t>(pid.size()), 0);
        static_cast<void>(written);
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QDir(m_folder).filePath(QStringLiteral("instance.socket"));
    // We hold the lock: a socket left there belongs to a program that is gone.
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) {
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().startsWith(QByteArray(kShowRequest).trimmed()) && m_show)
                        m_show();
                    socket->disconnectFromServer();
                });
            }
        });
    }
    return Claim::First;
}

bool SingleInstance::AskFirstToShow() {
    QLocalSocket socket;
    socket.connectToServer(QDir(m_folder).filePath(QStringLiteral("instance.socket")));
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write(kShowRequest);
    // True means the request was written, not that the window came forward.
    return socket.waitForBytesWritten(kAnswerMs);
}

void SingleInstance::OnShowAsked(std::function<void()> show) {
    m_show = std::move(show);
}

} // namespace ta

/*
 * The lock file alone decides which start is first; the local socket only carries a later start's
 * request to show the window. Both lie in the same folder, so every start must be given the same
 * one. AskFirstToShow writes the request, and the handler set up by Take reads it and calls the
 * function stored by OnShowAsked.
 */
#include "app/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace ta {

namespace {

constexpr int kAnswerMs = 2000;
constexpr char kShowRequest[] = "show\n";

} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_folder(folder), m_lock(QDir(folder).filePath(QStringLiteral("instance.lock"))) {
    // A lock is only stale when its program is gone, whatever its age.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::Take() {
    if (!QDir().mkpath(m_folder))
        return Claim::Unchecked;
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Does not wait for the holder. Only LockFailedError means that somebody holds the lock; other
    // errors leave the question open.
    if (!m_lock.tryLock(0))
        return m_lock.error() == QLockFile::LockFailedError ? Claim::AlreadyRunning
                                                            : Claim::Unchecked;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QDir(m_folder).filePath(QStringLiteral("instance.socket"));
    // We hold the lock: a socket left there belongs to a program that is gone.
    QLocalServer::removeServer(name);
    // A failure to listen still yields First, since the lock is held; later starts then get no
    // answer.
    if (m_server->listen(name)) {
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // Compared without the line end, and ignored as long as no function has been
                    // stored.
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

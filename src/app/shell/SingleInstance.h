#pragma once
// One program per user: two programs would each write the one task file and delete the other's
// tasks. The first start holds a lock file in the state folder and listens on a local socket
// beside it; a second start finds the lock held, asks the first to bring its window forward and
// ends. The lock is an advisory lock on instance.lock, held by the open file: it goes with the
// process, so a lock left by a program that is gone is simply taken over, and what the file
// says is never trusted (nor read).

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace ta {

class SingleInstance : public QObject {
public:
    // `folder` is the user's state folder (made, for the owner only, when missing).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim { First, AlreadyRunning, Unchecked };
    // Takes the lock. AlreadyRunning: another program of this user holds it. Unchecked: the
    // folder cannot hold a lock, or the lock file is not a regular file of this user's that
    // nobody else may write (the program runs all the same; Problem() says why).
    Claim Take();
    const QString& Problem() const { return m_problem; }
    // After AlreadyRunning: asks the running program to show its window. False when it did not
    // answer.
    bool AskFirstToShow();
    // After First: `show` is called on the window's thread whenever a second start asks.
    void OnShowAsked(std::function<void()> show);

    static QString AlreadyRunningText() {
        return QStringLiteral("抢票助手已在运行，请使用已打开的窗口。");
    }

private:
    QString m_folder;
    int m_lockFd = -1;
    QString m_problem;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_show;
};

} // namespace ta

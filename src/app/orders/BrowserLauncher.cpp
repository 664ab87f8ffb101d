#include "app/orders/BrowserLauncher.h"

#include <QProcess>
#include <QWidget>

#include "app/shell/MessageBox.h"

namespace ta {

BrowserLauncher::BrowserLauncher(QWidget* parent) : QObject(parent), m_parent(parent) {}

BrowserLauncher::~BrowserLauncher() {
    // xdg-open may wait for the browser it started: that browser is the traveller's, not ours
    // to end with the window.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect();
        process->setParent(nullptr);
    }
}

QString BrowserLauncher::FailureText(const QUrl& page) {
    return QStringLiteral(
               "无法打开浏览器（本机没有可用的浏览器，或浏览器没有启动），请手动访问：") +
           page.toString();
}

void BrowserLauncher::Open(const QUrl& page) {
    if (m_command.isEmpty())
        return;
    auto* process = new QProcess(this);
    process->setProgram(m_command.front());
    process->setArguments(m_command.mid(1) << page.toString(QUrl::FullyEncoded));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto tell = [this, page] { MessageBox::Show(m_parent, FailureText(page)); };
    connect(process, &QProcess::errorOccurred, this, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        tell();
    });
    connect(process, &QProcess::finished, this,
            [process, tell](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status != QProcess::NormalExit || code != 0)
                    tell();
            });
    process->start();
}

} // namespace ta

#include "app/shell/PracticeSite.h"

#include "config/Settings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace ta {

namespace {

constexpr int kStartMs = 15000;

void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

PracticeSite::PracticeSite() {
    // Its complaints go straight to our standard error; its standard output is read line by line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PracticeSite::~PracticeSite() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.disconnect(this);
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QString PracticeSite::Start(const std::vector<std::string>& candidates, bool today) {
    QString program;
    QStringList tried;
    for (const std::string& candidate : candidates) {
        const QString path = QString::fromStdString(candidate);
        if (QFileInfo(path).isExecutable()) {
            program = path;
            break;
        }
        tried << path;
    }
    if (program.isEmpty())
        return QStringLiteral("cannot find the practice site: %1")
            .arg(tried.isEmpty() ? QStringLiteral("no place to look") : tried.join(u"; "));

    // Any free port on 127.0.0.1; it ends by itself when this process ends without stopping it.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--exit-with-parent"), QStringLiteral("--smtp-port"),
                          QStringLiteral("0")};
    if (today)
        arguments << QStringLiteral("--today");
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kStartMs))
        return QStringLiteral("cannot start the practice site %1: %2")
            .arg(program, m_process.errorString());
    // The first line names the address.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartMs))
            return QStringLiteral("the practice site %1 did not start").arg(program);
    }
    const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
    static const QRegularExpression listening(
        QStringLiteral("^listening on (http://127\\.0\\.0\\.1:[0-9]{1,5})$"));
    const QRegularExpressionMatch match = listening.match(first);
    if (!match.hasMatch())
        return QStringLiteral("the practice site %1 said \"%2\" instead of its address")
            .arg(program, first);
    m_origin = match.captured(1);
    // The second names its mail receiver.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartMs))
            return QStringLiteral("the practice site %1 did not start").arg(program);
    }
    static const QRegularExpression mail(
        QStringLiteral("^mail receiver on smtp://127\\.0\\.0\\.1:([0-9]{1,5})$"));
    const QRegularExpressionMatch mailMatch =
        mail.match(QString::fromUtf8(m_process.readLine()).trimmed());
    m_mailPort = mailMatch.hasMatch() ? mailMatch.captured(1).toInt() : 0;
    Print(QStringLiteral("practice site at %1 (text messages and notices it receives are printed "
                         "below)\n")
              .arg(m_origin)
              .toUtf8());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PracticeSite::onOutput);
    onOutput();
    return {};
}

void PracticeSite::Apply(Settings& settings) const {
    settings.bookingOrigin = m_origin.toStdString();
    settings.smsOrigin = m_origin.toStdString();
    // The practice site's published demo gateway account (sim/README.md), not a secret.
    settings.smsAccount = "smsdemo";
    settings.smsPassword = "smsdemo123";
    // Every push channel goes to the receivers that play its service; a real key never reaches
    // the real service from a rehearsal. The webhook is always on, so the notices show here.
    NotifySettings& notify = settings.notify;
    const std::string push = m_origin.toStdString() + "/push";
    notify.webhook = push + "/webhook";
    notify.barkServer = push + "/bark";
    notify.serverChanServer = push + "/serverchan";
    notify.pushPlusServer = push + "/pushplus";
    notify.telegramServer = push + "/telegram";
    if (notify.HasMail()) {
        notify.smtpServer = "127.0.0.1";
        notify.smtpPort = m_mailPort;
        notify.smtpTls = "none";
    }
}

void PracticeSite::onOutput() {
    m_pending += m_process.readAllStandardOutput();
    const qsizetype end = m_pending.lastIndexOf('\n');
    if (end < 0)
        return;
    Print(m_pending.left(end + 1));
    m_pending.remove(0, end + 1);
}

} // namespace ta

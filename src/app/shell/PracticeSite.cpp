#include "app/shell/PracticeSite.h"

#include "config/Settings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#include <sys/resource.h>

namespace ta {

namespace {

constexpr int kStartMs = 15000;

void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // Flushed at once, so a reader on a pipe sees each line as it comes.
    std::fflush(stdout);
}

} // namespace

PracticeSite::PracticeSite() {
    // Its complaints go straight to our standard error; its standard output is read line by line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It hears what the rehearsal types: no secret of ours in its environment, and no core file
    // even before it switches them off itself.
    m_process.setProcessEnvironment(ChildEnvironment(QProcessEnvironment::systemEnvironment()));
    m_process.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
}

QProcessEnvironment PracticeSite::ChildEnvironment(const QProcessEnvironment& ours) {
    // What a Qt program without a window needs to find its fonts, libraries and language, and
    // the sanitizers' options of a test build.
    static const QStringList kKept = {QStringLiteral("PATH"),
                                      QStringLiteral("HOME"),
                                      QStringLiteral("LANG"),
                                      QStringLiteral("LANGUAGE"),
                                      QStringLiteral("TZ"),
                                      QStringLiteral("TMPDIR"),
                                      QStringLiteral("XDG_RUNTIME_DIR"),
                                      QStringLiteral("LD_LIBRARY_PATH"),
                                      QStringLiteral("FONTCONFIG_FILE"),
                                      QStringLiteral("FONTCONFIG_PATH"),
                                      QStringLiteral("ASAN_OPTIONS"),
                                      QStringLiteral("UBSAN_OPTIONS"),
                                      QStringLiteral("LSAN_OPTIONS"),
                                      QStringLiteral("TSAN_OPTIONS")};
    QProcessEnvironment child;
    for (const QString& name : ours.keys())
        if (kKept.contains(name) || name.startsWith(QLatin1String("LC_")))
            child.insert(name, ours.value(name));
    return child;
}

PracticeSite::~PracticeSite() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The waits below can still bring in output; onOutput must not be called for an object being
    // destroyed.
    m_process.disconnect(this);
    m_process.terminate();
    // Ending takes at most about four seconds: three after the request to terminate, one more
    // after the kill.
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
    // --private: its control calls need the token it prints, its log hides what is typed.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--exit-with-parent"), QStringLiteral("--private"),
                          QStringLiteral("--smtp-port"), QStringLiteral("0")};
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
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartMs))
            return QStringLiteral("the practice site %1 gave no control token").arg(program);
    }
    const QString second = QString::fromUtf8(m_process.readLine()).trimmed();
    static const QRegularExpression tokenLine(QStringLiteral("^control token ([0-9a-f]{32})$"));
    const QRegularExpressionMatch token = tokenLine.match(second);
    if (!token.hasMatch())
        return QStringLiteral("the practice site %1 said \"%2\" instead of its control token")
            .arg(program, second);
    m_token = token.captured(1);
    // The third names its mail receiver.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kStartMs))
            return QStringLiteral("the practice site %1 did not start").arg(program);
    }
    static const QRegularExpression mail(
        QStringLiteral("^mail receiver on smtp://127\\.0\\.0\\.1:([0-9]{1,5})$"));
    const QRegularExpressionMatch mailMatch =
        mail.match(QString::fromUtf8(m_process.readLine()).trimmed());
    m_mailPort = mailMatch.hasMatch() ? mailMatch.captured(1).toInt() : 0;
    // On this terminal only: the control calls (the captcha's answer, the phone's part of the QR
    // login) need it, so other users of the computer cannot play the phone or read the log.
    Print(QStringLiteral("practice site at %1 (text messages and notices it receives are printed "
                         "below)\n"
                         "control calls: curl -H 'X-Sim-Token: %2' %1/sim/...\n")
              .arg(m_origin, m_token)
              .toUtf8());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PracticeSite::onOutput);
    onOutput();
    return {};
}

void PracticeSite::Apply(Settings& settings) const {
    settings.bookingOrigin = m_origin.toStdString();
    settings.smsOrigin = m_origin.toStdString();
    // The practice site is on this computer: the traveller's real proxy has no business seeing
    // the rehearsal.
    settings.proxy.clear();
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
    // The channels set up are played, but with stand-in keys: the traveller's real ones are
    // secrets the rehearsal has no need of, and the practice site would see them in its paths.
    const auto standIn = [](std::string& secret) {
        if (!secret.empty())
            secret = "practice";
    };
    standIn(notify.barkKey);
    standIn(notify.serverChanKey);
    standIn(notify.pushPlusToken);
    if (!notify.telegramToken.empty())
        notify.telegramToken = "1:practice";
    standIn(notify.smtpPassword);
}

void PracticeSite::onOutput() {
    m_pending += m_process.readAllStandardOutput();
    // With "ab\ncd" pending, "ab\n" is printed and "cd" stays until its line end arrives.
    const qsizetype end = m_pending.lastIndexOf('\n');
    if (end < 0)
        return;
    Print(m_pending.left(end + 1));
    m_pending.remove(0, end + 1);
}

} // namespace ta

// The program as started from the command line: options, settings errors, screenshots, the
// station list file, the practice mode.

#include "app/shell/CommandLine.h"
#include "app/shell/PracticeSite.h"
#include "booking/BookingClient.h"
#include "booking/StationTable.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Standard error without Qt's own notes about the test machine.
QStringList ErrorLines(const QString& err) {
    QStringList lines;
    // SkipEmptyParts drops the empty piece after the final newline, so the size of the result is
    // the number of messages: "QStandardPaths: x\nticket-assistant: y\n" gives one line.
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u"QStandardPaths:"_s))
            lines << line;
    return lines;
}

// What a finished run left behind. exitCode stays -1, with both texts empty, when the program did
// not start or did not end in time; -2 means it crashed or was killed; other values are the
// program's own.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program, waits for its end and collects its output, so it suits runs that end by
// themselves; tests that need the program alive use a QProcess of their own. The third parameter
// lets a copy in another folder be run.
Run RunProgram(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& program = QStringLiteral(TA_PROGRAM_PATH)) {
    QProcess process;
    QProcessEnvironment env = environment;
    // Set last, on a copy of the caller's environment, so no caller can make the child open real
    // windows.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // Also false when the program could not be started. On a timeout the destructor of process
    // kills the child, so nothing is left running.
    if (!process.waitForFinished(60000))
        return run;
    // exitCode() means something only after a normal exit, so a crash gets a value of its own and
    // cannot pass for 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Settings and state of its own, and no way off this machine.
QProcessEnvironment IsolatedEnvironment(const QTemporaryDir& home) {
    // The folders lie inside home, which deletes itself when destroyed: the caller has to keep it
    // until the program has ended.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
    env.insert(u"TA_BOOKING_ORIGIN"_s, u"http://127.0.0.1:9"_s);
    return env;
}

// The first status line of a plain GET of `path` on the loopback port.
QByteArray StatusOf(int port, const QByteArray& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (::write(fd, request.constData(), static_cast<size_t>(request.size())) ==
            request.size()) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                answer = QByteArray(buffer, n);
        }
    }
    ::close(fd);
    return answer.left(answer.indexOf('\r'));
}

// The processes `pid` started.
QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    QDirIterator tasks(u"/proc/%1/task"_s.arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile list(tasks.next() + u"/children"_s);
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray& child : list.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    children << child.trimmed().toLongLong();
    }
    return children;
}

QByteArray ReadProc(qint64 pid, const QString& name) {
    QFile file(u"/proc/%1/%2"_s.arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tells whether something accepts TCP connections on this port of the loopback address, by trying
// to connect. A port nobody listens on refuses at once.
bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons and htonl.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    // The column names and types must match the QFETCH lines in parse(), and the values of a row
    // follow the column order. In rows that expect a failure the middle columns are fillers, since
    // parse() stops before comparing them.
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("failed");
        QTest::newRow("nothing") << QStringList{} << QString() << QString() << false << false;
        // A path with a space is one argument and must come through whole.
        QTest::newRow("config") << QStringList{u"--config"_s, u"/a b/s.ini"_s} << u"/a b/s.ini"_s
                                << QString() << false << false;
        QTest::newRow("config=") << QStringList{u"--config=/x.ini"_s} << u"/x.ini"_s << QString()
                                 << false << false;
        QTest::newRow("screenshot")
            << QStringList{u"--screenshot"_s, u"out"_s} << QString() << u"out"_s << false << false;
        QTest::newRow("help") << QStringList{u"--help"_s} << QString() << QString() << true
                              << false;
        QTest::newRow("config without value")
            << QStringList{u"--config"_s} << QString() << QString() << false << true;
        // An equals sign with nothing behind it is an error, not an empty path.
        QTest::newRow("empty config")
            << QStringList{u"--config="_s} << QString() << QString() << false << true;
        QTest::newRow("unknown option")
            << QStringList{u"--password=x"_s} << QString() << QString() << false << true;
        QTest::newRow("stray argument")
            << QStringList{u"file.ini"_s} << QString() << QString() << false << true;
        QTest::newRow("practice today") << QStringList{u"--practice"_s, u"--today"_s} << QString()
                                        << QString() << false << false;
        // --today is refused on its own; the row above has it accepted together with --practice.
        QTest::newRow("today without practice")
            << QStringList{u"--today"_s} << QString() << QString() << false << true;
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, config);
        QFETCH(QString, screenshot);
        QFETCH(bool, help);
        QFETCH(bool, failed);
        // The parser takes the full argument list with the program name in front, as main()
        // receives it, while the rows hold just what follows.
        arguments.prepend(u"ticket-assistant"_s);
        const ta::CommandLine line = ta::ParseCommandLine(arguments);
        // A non-empty error text is the sign of failure; the other fields are compared only
        // without one.
        QCOMPARE(!line.error.isEmpty(), failed);
        if (failed)
            return;
        // value_or turns an option that was not given into the empty string the rows use for it.
        QCOMPARE(line.configPath.value_or(QString()), config);
        QCOMPARE(line.screenshotDir.value_or(QString()), screenshot);
        QCOMPARE(line.help, help);
    }

    void helpAndVersion() {
        const Run help = RunProgram({u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(u"--config PATH"_s));
        QVERIFY(help.out.contains(u"--screenshot DIR"_s));
        const Run version = RunProgram({u"--version"_s});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, u"ticket-assistant " TA_VERSION "\n"_s);
        // Asked without any display.
        QProcess bare;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // RunProgram would put QT_QPA_PLATFORM back, so this run is started by hand. With no
        // platform and no display named, the version has to be printed without needing a window
        // system.
        for (const QString& name : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
            env.remove(name);
        bare.setProcessEnvironment(env);
        bare.start(QStringLiteral(TA_PROGRAM_PATH), {u"--version"_s});
        QVERIFY(bare.waitForFinished(60000));
        QCOMPARE(bare.exitCode(), 0);
        QCOMPARE(bare.readAllStandardOutput(), QByteArray("ticket-assistant " TA_VERSION "\n"));
        // A wrong command line ends with 2, while unusable settings end with 1 in the next test.
        const Run wrong = RunProgram({u"--nonsense"_s});
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.err.contains(u"--nonsense"_s));
    }

    // --help, the manual page and the README list the same settings: every variable the settings
    // loader reads, with its INI key.
    void helpManualAndReadmeListTheSameSettings() {
        const auto read = [](const QString& path) {
            QFile file(QStringLiteral(TA_SOURCE_DIR "/") + path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString loader = read(u"src/config/Settings.cpp"_s);
        const QString readme = read(u"README.md"_s);
        const QString manual = read(u"packaging/man/ticket-assistant.1"_s);
        QVERIFY(!loader.isEmpty() && !readme.isEmpty() && !manual.isEmpty());
        const QString help = RunProgram({u"--help"_s}).out;
        QStringList variables;
        for (const auto& match : QRegularExpression(u"\"(TA_[A-Z_]+)\""_s).globalMatch(loader))
            // A name ending in "_" is a prefix ([notify]'s TA_NOTIFY_<KEY>), listed by its keys.
            if (!variables.contains(match.captured(1)) && !match.captured(1).endsWith(u'_'))
                variables << match.captured(1);
        QVERIFY(variables.size() >= 10);
        for (const QString& variable : variables) {
            const QRegularExpressionMatch row =
                QRegularExpression(u"\\| `\\[(\\w+)\\] (\\w+)` \\| `"_s + variable + u"` \\|"_s)
                    .match(readme);
            QVERIFY2(row.hasMatch(), qPrintable(variable + u" is not in the README's table"_s));
            const QString key = u"[%1] %2"_s.arg(row.captured(1), row.captured(2));
            QVERIFY2(help.contains(key) && help.contains(variable),
                     qPrintable(key + u" / "_s + variable + u" not in --help"_s));
            QVERIFY2(manual.contains(u"\"%1\" \", \" %2"_s.arg(key, variable)),
                     qPrintable(key + u" / "_s + variable + u" not in the manual page"_s));
        }
    }

    // A settings file that cannot be used stops the start with one clear message and never
    // shows the password it holds.
    void badSettingsGiveOneMessage() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A file named on the command line has to exist: the start fails and names the path
        // instead of going on with defaults.
        const Run missing = RunProgram({u"--config"_s, dir.filePath(u"none.ini"_s)});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(ErrorLines(missing.err).size(), 1);
        QVERIFY(missing.err.contains(dir.filePath(u"none.ini"_s)));

        const QString path = dir.filePath(u"bad.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The password stands in a proper entry and again in the broken line, so a message quoting
        // the offending line would be caught as well.
        file.write("[sms]\npassword = Secret-42\nthis line is broken Secret-42\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A second password comes in through the environment, to check that neither source reaches
        // the message.
        env.insert(u"TA_SMS_PASSWORD"_s, u"Other-Secret-7"_s);
        const Run broken = RunProgram({u"--config"_s, path}, env);
        QCOMPARE(broken.exitCode, 1);
        QCOMPARE(ErrorLines(broken.err).size(), 1);
        QVERIFY(!broken.err.contains(u"Secret-42"_s));
        QVERIFY(!broken.err.contains(u"Other-Secret-7"_s));
        QVERIFY(broken.out.isEmpty());
    }

    // A second start of the same user's program says the first runs and ends; the first goes
    // on, its task file untouched. Another user (another state folder) starts as usual.
    void aSecondStartEndsAtOnce() {
        // The first program must still be running while the second starts, so it gets its own
        // QProcess and only the second goes through RunProgram.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
        env.insert(u"TA_BOOKING_ORIGIN"_s, u"http://127.0.0.1:9"_s);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(TA_PROGRAM_PATH), {});
        QVERIFY(first.waitForStarted(20000));
        // The path follows from XDG_STATE_HOME above. The socket's appearance shows that the first
        // program has claimed the folder; a second start before that could come out as the first.
        const QString socket = home.filePath(u"state/ticket-assistant/instance.socket"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);

        // The same environment means the same state folder, which is what makes the two starts
        // collide.
        const Run second = RunProgram({}, env);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(u"已在运行"_s), qPrintable(second.err));
        QCOMPARE(first.state(), QProcess::Running);

        // The first program would go on running, so it is ended by force, and waited for before
        // home is deleted.
        first.kill();
        QVERIFY(first.waitForFinished(20000));
    }

    void screenshots() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = RunProgram({u"--screenshot"_s, dir.path()});
        QCOMPARE(run.exitCode, 0);
        // The client areas: the outer size less whatever frame the platform reports.
        const QImage main(dir.filePath(u"main-window.png"_s));
        QVERIFY(main.width() <= 1088 && main.width() > 1070);
        QVERIFY(main.height() <= 542 && main.height() > 520);
        const QImage confirm(dir.filePath(u"confirm-window.png"_s));
        QVERIFY(!confirm.isNull());
        QVERIFY(confirm.width() <= 785 && confirm.width() > 768);
        QVERIFY(confirm.height() <= 391 && confirm.height() > 365);
        for (int page = 2; page <= 5; ++page)
            QVERIFY(!QImage(dir.filePath(u"main-window-page%1.png"_s.arg(page))).isNull());
    }

    // The practice mode on this build's practice site: its address and the window's origin
    // agree, 出发站 offers 北京南 for bjn on the real window, and the site ends with the program.
    void practiceSelfCheck() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const Run run = RunProgram({u"--practice"_s, u"--self-check"_s}, IsolatedEnvironment(home));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QRegularExpressionMatch site =
            QRegularExpression(u"^practice site at (http://127\\.0\\.0\\.1:([0-9]+)) "_s,
                               QRegularExpression::MultilineOption)
                .match(run.out);
        QVERIFY2(site.hasMatch(), qPrintable(run.out));
        // The window must report the very origin the site announced, port included.
        QVERIFY(run.out.contains(u"self-check: booking site "_s + site.captured(1) + u'\n'));
        QVERIFY(run.out.contains(u"self-check: station list " TA_BUILD_STATION_LIST "\n"_s));
        QVERIFY(run.out.contains(u"self-check: 出发站 bjn offers 北京南|VNP"_s));
        // RunProgram has returned, so the program is gone; a site that outlived it would still
        // accept a connection here.
        QVERIFY(!Listening(site.captured(2).toInt()));
    }

    // --test-notify in practice mode sends the test message to the practice site's receivers of
    // every channel set up, prints each one's result and what the site received, and never a key.
    void practiceTestNotify() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(u"settings.ini"_s);
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[notify]\ndesktop = no\nbark_key = barkSecret\nserverchan_key = scSecret\n"
                   "pushplus_token = ppSecret\ntelegram_token = 1:tgSecret\n"
                   "telegram_chat_id = 42\nsmtp_server = smtp.example.org\nsmtp_user = me\n"
                   "smtp_password = mailSecret\nsmtp_from = a@example.org\n"
                   "smtp_to = b@example.org\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const Run run = RunProgram({u"--config"_s, config, u"--practice"_s, u"--test-notify"_s},
                                   IsolatedEnvironment(home));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        for (const QString& line :
             {u"\nWebhook：已发送\n"_s, u"\nBark：已发送\n"_s, u"\nServer酱：已发送\n"_s,
              u"\nPushPlus：已发送\n"_s, u"\nTelegram：已发送\n"_s, u"\n邮件：已发送\n"_s})
            QVERIFY2(run.out.contains(line), qPrintable(run.out));
        for (const QString& channel :
             {u"webhook"_s, u"bark"_s, u"serverchan"_s, u"pushplus"_s, u"telegram"_s, u"mail"_s})
            QVERIFY2(run.out.contains(u"\npush "_s + channel + u": 测试消息"_s),
                     qPrintable(run.out));
        QVERIFY(!run.out.contains(u"Secret"_s) && !run.err.contains(u"Secret"_s));
    }

    // --today makes the started practice site speak today's protocol (a client asking it takes
    // the QR and SMS road); without it the site is one of 2018.
    void practiceToday_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("today");
        QTest::newRow("today") << QStringList{u"--practice"_s, u"--today"_s} << true;
        QTest::newRow("2018") << QStringList{u"--practice"_s} << false;
    }

    void practiceToday() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, today);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess program;
        QProcessEnvironment env = IsolatedEnvironment(home);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(env);
        // Without --self-check the program stays up, which the client below needs in order to have
        // a site to ask.
        program.start(QStringLiteral(TA_PROGRAM_PATH), arguments);
        QVERIFY(program.waitForStarted(20000));
        // Waits for a whole line, as half an address would not match. The macro keeps the event
        // loop going, through which the child's output arrives.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 30000);
        // One line is read and matched, so the address has to be the first thing the program
        // prints.
        const QRegularExpressionMatch site =
            QRegularExpression(u"^practice site at (http://127\\.0\\.0\\.1:[0-9]+) "_s)
                .match(QString::fromUtf8(program.readLine()));
        QVERIFY(site.hasMatch());

        // The session is built on the jar, so the jar is declared first and thus destroyed last.
        ta::CookieJar jar;
        ta::BookingClient client(site.captured(1).toStdString(), ta::HttpSession(jar, {}),
                                 ta::StationTable::BuiltIn());
        const std::optional<ta::SiteProtocol> protocol = client.DetectProtocol();
        // The answer is in, so the site can go. The checks follow the kill because a failed one
        // leaves the test at once.
        program.kill();
        program.waitForFinished(20000);
        QVERIFY(protocol.has_value());
        // Compared as a yes or no: the "2018" row asks just that the answer is not Today.
        QCOMPARE(*protocol == ta::SiteProtocol::Today, today);
    }

    // A rehearsal keeps to itself: the practice site's control calls need the token printed on
    // this terminal, its environment holds none of the real settings and it writes no core; the
    // program uses no real proxy, and the real task file is neither read nor written.
    void practiceKeepsToItself() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = IsolatedEnvironment(home);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TA_PROXY"_s, u"127.0.0.1:9"_s);
        env.insert(u"TA_SMS_ORIGIN"_s, u"https://sms.example"_s);
        env.insert(u"TA_SMS_ACCOUNT"_s, u"real-account"_s);
        env.insert(u"TA_SMS_PASSWORD"_s, u"Real-Secret-5"_s);
        const QString real = home.filePath(u"state/ticket-assistant"_s);
        QVERIFY(QDir().mkpath(real));
        QVERIFY(
            QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray tasks = "{\"version\": 1, \"tasks\": [{\"trainCode\": \"G1\", "
                                 "\"fromStation\": \"\", \"toStation\": \"\", \"trainDate\": "
                                 "\"2030-01-01\", \"passenger\": \"\", \"ticketType\": \"\", "
                                 "\"document\": \"\", \"seatOrder\": \"\", \"status\": "
                                 "\"manualCheck\"}]}";
        QFile file(real + u"/tasks.json"_s);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(tasks) == tasks.size());
        file.close();

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TA_PROGRAM_PATH), {u"--practice"_s});
        QVERIFY(program.waitForStarted(20000));
        QString out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                program.waitForReadyRead(100);
                out += QString::fromUtf8(program.readAllStandardOutput());
                return out.count(u'\n') >= 2;
            },
            30000));
        const QRegularExpressionMatch site =
            QRegularExpression(u"^practice site at http://127\\.0\\.0\\.1:([0-9]+) .*\n"
                               "control calls: curl -H 'X-Sim-Token: ([0-9a-f]{32})'"_s)
                .match(out);
        QVERIFY2(site.hasMatch(), qPrintable(out));
        const int port = site.captured(1).toInt();
        QCOMPARE(StatusOf(port, "/sim/log"), QByteArray("HTTP/1.1 403 Forbidden"));
        QCOMPARE(StatusOf(port, "/sim/health"), QByteArray("HTTP/1.1 200 OK"));

        const QList<qint64> children = ChildrenOf(program.processId());
        QCOMPARE(children.size(), 1);
        const QByteArray environ = ReadProc(children[0], u"environ"_s);
        QVERIFY(environ.contains("PATH="));
        for (const char* secret : {"TA_SMS_PASSWORD", "Real-Secret-5", "TA_PROXY", "TA_SMS"})
            QVERIFY2(!environ.contains(secret), secret);
        QVERIFY(ReadProc(children[0], u"limits"_s).contains("Max core file size        0"));
        program.kill();
        QVERIFY(program.waitForFinished(20000));

        // A whole rehearsal (the window closed with no task) leaves the real list as it was.
        const Run run = RunProgram({u"--practice"_s, u"--self-check"_s}, env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QFile after(real + u"/tasks.json"_s);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), tasks);
        QVERIFY(QFile::exists(home.filePath(u"state/ticket-assistant-practice/tasks.json"_s)));

        ta::Settings settings;
        settings.proxy = "127.0.0.1:3128";
        settings.notify.barkKey = "barkSecret";
        settings.notify.serverChanKey = "scSecret";
        settings.notify.pushPlusToken = "ppSecret";
        settings.notify.telegramToken = "1:tgSecret";
        settings.notify.smtpPassword = "mailSecret";
        ta::PracticeSite().Apply(settings);
        QCOMPARE(settings.proxy, std::string());
        // The channels set up are still played, but no real push key reaches the practice site.
        const ta::NotifySettings& notify = settings.notify;
        for (const std::string* secret :
             {&notify.barkKey, &notify.serverChanKey, &notify.pushPlusToken, &notify.telegramToken,
              &notify.smtpPassword}) {
            QVERIFY(!secret->empty());
            QVERIFY2(secret->find("Secret") == std::string::npos, secret->c_str());
        }
    }

    // A program outside the build folder reads the list only where the package puts it: it
    // names that file when it is missing, and uses it when it is there.
    void stationListBesideTheProgram() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // bin and share side by side, as in an installed package; the program is expected to find
        // the list from its own place.
        QVERIFY(QDir(root.path()).mkpath(u"bin"_s));
        QVERIFY(QDir(root.path()).mkpath(u"share/ticket-assistant"_s));
        const QString program = root.filePath(u"bin/ticket-assistant"_s);
        QVERIFY(QFile::copy(QStringLiteral(TA_PROGRAM_PATH), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        const QString list = root.filePath(u"share/ticket-assistant/stations.txt"_s);

        const Run missing = RunProgram({u"--self-check"_s}, IsolatedEnvironment(root), program);
        QCOMPARE(missing.exitCode, 1);
        // The whole list is compared, so a further line on standard error would fail the test too.
        QCOMPARE(ErrorLines(missing.err),
                 QStringList{u"ticket-assistant: cannot read the station list: "_s + list +
                             u" (No such file or directory)"_s});

        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The records are parted by CR LF and the last has no line end. The station looked up is
        // that last one, so a reader that drops an unfinished line fails here.
        file.write("bjb|北京北|VAP|beijingbei|bjb|0\r\nbjn|北京南|VNP|beijingnan|bjn|1");
        file.close();
        const Run found = RunProgram({u"--self-check"_s}, IsolatedEnvironment(root), program);
        QVERIFY2(found.exitCode == 0, qPrintable(found.out + found.err));
        QVERIFY(found.out.contains(u"self-check: station list "_s + list + u'\n'));
        // The newline after VNP requires the offer to end there, since this two-line list holds a
        // single match for bjn.
        QVERIFY(found.out.contains(u"self-check: 出发站 bjn offers 北京南|VNP\n"_s));
    }

    // A start with a gateway password in a file others may read and a plain-http gateway on
    // another computer: both said on standard error (the file named with the fix), and the
    // running program writes no core file.
    void startWarnsAndWritesNoCore() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"settings.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[booking]\norigin = http://127.0.0.1:1\n"
                   "[sms]\norigin = http://sms.example\naccount = a\npassword = Secret-42\n");
        file.close();
        // Owner read and write plus read for others, mode 604: the last bit is what the warning is
        // about.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_STATE_HOME"_s, dir.filePath(u"state"_s));
        process.setProcessEnvironment(env);
        // Started by hand, since the process limits can be read only while the program is running.
        process.start(QStringLiteral(TA_PROGRAM_PATH), {u"--config"_s, path});
        QVERIFY(process.waitForStarted(30000));
        QString err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Waits up to 100 ms for new output, then adds it to err. Reading empties the
                // buffer and the two warnings may come in separate pieces, so the text is gathered
                // across rounds.
                process.waitForReadyRead(100);
                err += QString::fromLocal8Bit(process.readAllStandardError());
                return err.contains(u"chmod 600"_s) && err.contains(u"sms.example"_s);
            },
            30000));
        QFile limits(u"/proc/%1/limits"_s.arg(process.processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        // The row holds the soft limit, the hard limit and the unit, padded with spaces that
        // simplified() folds below. If no row matches, value(0) gives an empty string and the
        // comparison fails.
        const QString coreLine = QString::fromLatin1(limits.readAll())
                                     .split(u'\n')
                                     .filter(u"Max core file size"_s)
                                     .value(0);
        process.kill();
        process.waitForFinished(10000);
        // Checked on the gathered text after the program has ended, so a failure here leaves no
        // child behind.
        QVERIFY(err.contains(path));
        QVERIFY(!err.contains(u"Secret-42"_s));
        QCOMPARE(coreLine.simplified(), u"Max core file size 0 0 bytes"_s);
    }
};

// This process needs no GUI application of its own: the windows belong to the child programs.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"

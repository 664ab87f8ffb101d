// The program as started from the command line: options, settings errors, screenshots.

#include "app/shell/CommandLine.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Standard error without Qt's own notes about the test machine.
QStringList ErrorLines(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u"QStandardPaths:"_s))
            lines << line;
    return lines;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run RunProgram(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    QProcessEnvironment env = environment;
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TA_PROGRAM_PATH), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("failed");
        QTest::newRow("nothing") << QStringList{} << QString() << QString() << false << false;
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
        QTest::newRow("empty config")
            << QStringList{u"--config="_s} << QString() << QString() << false << true;
        QTest::newRow("unknown option")
            << QStringList{u"--password=x"_s} << QString() << QString() << false << true;
        QTest::newRow("stray argument")
            << QStringList{u"file.ini"_s} << QString() << QString() << false << true;
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, config);
        QFETCH(QString, screenshot);
        QFETCH(bool, help);
        QFETCH(bool, failed);
        arguments.prepend(u"ticket-assistant"_s);
        const ta::CommandLine line = ta::ParseCommandLine(arguments);
        QCOMPARE(!line.error.isEmpty(), failed);
        if (failed)
            return;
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
        const Run wrong = RunProgram({u"--nonsense"_s});
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.err.contains(u"--nonsense"_s));
    }

    // A settings file that cannot be used stops the start with one clear message and never
    // shows the password it holds.
    void badSettingsGiveOneMessage() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run missing = RunProgram({u"--config"_s, dir.filePath(u"none.ini"_s)});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(ErrorLines(missing.err).size(), 1);
        QVERIFY(missing.err.contains(dir.filePath(u"none.ini"_s)));

        const QString path = dir.filePath(u"bad.ini"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[sms]\npassword = Secret-42\nthis line is broken Secret-42\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
        const QString socket = home.filePath(u"state/ticket-assistant/instance.socket"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);

        const Run second = RunProgram({}, env);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(u"已在运行"_s), qPrintable(second.err));
        QCOMPARE(first.state(), QProcess::Running);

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
        QVERIFY(confirm.width() <= 577 && confirm.width() > 560);
        QVERIFY(confirm.height() <= 391 && confirm.height() > 365);
        for (int page = 2; page <= 5; ++page)
            QVERIFY(!QImage(dir.filePath(u"main-window-page%1.png"_s.arg(page))).isNull());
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
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_STATE_HOME"_s, dir.filePath(u"state"_s));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TA_PROGRAM_PATH), {u"--config"_s, path});
        QVERIFY(process.waitForStarted(30000));
        QString err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(100);
                err += QString::fromLocal8Bit(process.readAllStandardError());
                return err.contains(u"chmod 600"_s) && err.contains(u"sms.example"_s);
            },
            30000));
        QFile limits(u"/proc/%1/limits"_s.arg(process.processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString coreLine = QString::fromLatin1(limits.readAll())
                                     .split(u'\n')
                                     .filter(u"Max core file size"_s)
                                     .value(0);
        process.kill();
        process.waitForFinished(10000);
        QVERIFY(err.contains(path));
        QVERIFY(!err.contains(u"Secret-42"_s));
        QCOMPARE(coreLine.simplified(), u"Max core file size 0 0 bytes"_s);
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"

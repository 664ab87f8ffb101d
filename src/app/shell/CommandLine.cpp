#include "app/shell/CommandLine.h"

namespace ta {

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto takeValue = [&](std::optional<QString>& into) {
            const QString name = argument.section(QLatin1Char('='), 0, 0);
            if (argument.contains(QLatin1Char('='))) {
                into = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                into = arguments[++i];
            } else {
                line.error = QStringLiteral("%1 needs a value.").arg(name);
                return;
            }
            if (into->isEmpty())
                line.error = QStringLiteral("%1 needs a value.").arg(name);
        };
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.version = true;
        } else if (argument == QLatin1String("--practice")) {
            line.practice = true;
        } else if (argument == QLatin1String("--today")) {
            line.today = true;
        } else if (argument == QLatin1String("--self-check")) {
            line.selfCheck = true;
        } else if (argument == QLatin1String("--test-notify")) {
            line.testNotify = true;
        } else if (argument == QLatin1String("--config") ||
                   argument.startsWith(QLatin1String("--config="))) {
            takeValue(line.configPath);
        } else if (argument == QLatin1String("--screenshot") ||
                   argument.startsWith(QLatin1String("--screenshot="))) {
            takeValue(line.screenshotDir);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Qt's own options (-platform, -style ...) are taken out before we see the line.
            line.error = QStringLiteral("Unknown option %1.").arg(argument);
        } else {
            line.error = QStringLiteral("Unexpected argument %1.").arg(argument);
        }
        if (!line.error.isEmpty())
            break;
    }
    if (line.error.isEmpty() && line.today && !line.practice)
        line.error = QStringLiteral("--today goes with --practice.");
    return line;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: ticket-assistant [--config PATH] [--practice [--today]] [--screenshot DIR]\n"
        "\n"
        "Desktop assistant for the railway booking site.\n"
        "\n"
        "  --config PATH     read the settings from PATH instead of\n"
        "                    $XDG_CONFIG_HOME/ticket-assistant/settings.ini\n"
        "  --practice        rehearse on the bundled practice site: it starts on a free\n"
        "                    loopback port, its address and the text messages it receives\n"
        "                    are printed here, and it ends with the program (demo account\n"
        "                    demo, password demo1234)\n"
        "  --today           with --practice: the practice site speaks today's protocol as\n"
        "                    well (QR and SMS login)\n"
        "  --screenshot DIR  draw both windows into DIR/*.png and exit\n"
        "  --self-check      open the window, type bjn into 出发站, print the stations\n"
        "                    offered and close the window (exit code 1 when that fails)\n"
        "  --test-notify     send a test message on every notice channel of the\n"
        "                    settings (desktop, phone push, e-mail), print each\n"
        "                    one's result and exit (1 when one was not sent)\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "\n"
        "Environment variables override the settings file: TA_BOOKING_ORIGIN, TA_CA_FILE,\n"
        "TA_SMS_ORIGIN, TA_SMS_ACCOUNT, TA_SMS_PASSWORD, and TA_NOTIFY_<KEY> each key of\n"
        "the [notify] section (TA_NOTIFY_BARK_KEY ...).\n");
}

QString VersionText() {
    return QStringLiteral("ticket-assistant " TA_VERSION "\n");
}

} // namespace ta

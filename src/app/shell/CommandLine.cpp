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
        "Settings (INI key, then the environment variable that overrides it):\n"
        "  [booking] origin                  TA_BOOKING_ORIGIN  (https://kyfw.12306.cn)\n"
        "  [booking] ca_file                 TA_CA_FILE  extra trusted PEM certificates\n"
        "  [booking] request_timeout         TA_REQUEST_TIMEOUT  seconds (90)\n"
        "  [booking] proxy                   TA_PROXY  host:port or URL (none)\n"
        "  [booking] keepalive_seconds       TA_KEEPALIVE_SECONDS  (300; 0: off)\n"
        "  [booking] max_queries_per_second  TA_MAX_QUERIES_PER_SECOND  (5; 0: no limit)\n"
        "  [booking] protocol                TA_PROTOCOL  auto, 2018 or today (auto)\n"
        "  [booking] cancel_waitlist_on_win  TA_CANCEL_WAITLIST_ON_WIN  yes: a winning grab\n"
        "                                    cancels its 候补 at once (no: offered)\n"
        "  [sms] origin                      TA_SMS_ORIGIN  SMS gateway (none: text\n"
        "                                    messages are off and the login needs no\n"
        "                                    phone code)\n"
        "  [sms] account                     TA_SMS_ACCOUNT\n"
        "  [sms] password                    TA_SMS_PASSWORD\n"
        "  [notify] KEY                      TA_NOTIFY_<KEY>  desktop notices and phone\n"
        "                                    push channels (TA_NOTIFY_BARK_KEY ...)\n");
}

QString VersionText() {
    // TA_VERSION has to be a quoted string, since the compiler joins it to its neighbours.
    return QStringLiteral("ticket-assistant " TA_VERSION "\n");
}

} // namespace ta

#pragma once
// The program's command line: --config PATH, --screenshot DIR, --practice [--today], --self-check,
// --test-notify, --help, --version. No secret is ever taken from it.

#include <QString>
#include <QStringList>

#include <optional>

namespace ta {

struct CommandLine {
    std::optional<QString> configPath;
    std::optional<QString> screenshotDir;
    bool help = false;
    bool version = false;
    bool practice = false;   // on the bundled practice site
    bool today = false;      // the practice site speaks today's protocol as well
    bool selfCheck = false;  // see SelfCheck.h
    bool testNotify = false; // send the test message on every notice channel and exit
    QString error;           // empty when the line was understood
};

CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

} // namespace ta

#pragma once
// The program's command line: --config PATH, --screenshot DIR, --help, --version. No secret is
// ever taken from it.

#include <QString>
#include <QStringList>

#include <optional>

namespace ta {

struct CommandLine {
    std::optional<QString> configPath;
    std::optional<QString> screenshotDir;
    bool help = false;
    bool version = false;
    QString error; // empty when the line was understood
};

CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

} // namespace ta

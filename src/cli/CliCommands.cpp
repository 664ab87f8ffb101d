#include "cli/CliCommands.h"

#include <ostream>

#include "booking/HeaderBlocks.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/TrainQueryAnswer.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "text/Encoding.h"

namespace ta {

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  ticket-cli stations QUERY\n"
    "      Prints the station choice texts (name|telecode) the station pickers offer for QUERY:\n"
    "      Chinese characters match names, letters match pinyin and short codes (two or more).\n"
    "  ticket-cli query --date yyyy-MM-dd --from X --to Y [--student]\n"
    "      Prints the trains with remaining tickets as tab-separated lines under a header line\n"
    "      of the field names. X and Y: a telegraph code (BJP), a station name (北京) or a\n"
    "      choice text (北京|BJP). --student asks for student tickets.\n"
    "Options of both:\n"
    "  --origin URL     the booking site (default: the booking origin setting)\n"
    "  --ca-file PATH   extra trusted certificates in PEM (default: the ca_file setting)\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "Exit codes: 0 done; 1 the site refused the query (its message on standard error) or did\n"
    "not answer; 2 wrong arguments or settings, or the station list cannot be read.\n";

constexpr int kUsageError = 2;

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::string date, from, to, origin, caFile;
    bool student = false;
    bool help = false;
    bool version = false;
    bool originGiven = false;
    bool caFileGiven = false;
};

// Fills `options`; an error text on a malformed command line.
std::string ParseArgs(const std::vector<std::string>& args, Options& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) -> bool {
            if (i + 1 >= args.size()) {
                return false;
            }
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--student") {
            options.student = true;
        } else if (arg == "--date") {
            ok = value(options.date);
        } else if (arg == "--from") {
            ok = value(options.from);
        } else if (arg == "--to") {
            ok = value(options.to);
        } else if (arg == "--origin") {
            ok = value(options.origin);
            options.originGiven = true;
        } else if (arg == "--ca-file") {
            ok = value(options.caFile);
            options.caFileGiven = true;
        } else if (arg.starts_with("--")) {
            return "unknown option " + arg;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.positional.push_back(arg);
        }
        if (!ok) {
            return arg + " needs a value";
        }
    }
    return {};
}

bool IsDateText(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (date[i] < '0' || date[i] > '9') {
            return false;
        }
    }
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

int RunQuery(const Options& o, std::ostream& out, std::ostream& err,
             const StationSource& stationSource) {
    if (!o.positional.empty()) {
        err << "query takes no further arguments\n" << kUsage;
        return kUsageError;
    }
    if (!IsDateText(o.date) || o.from.empty() || o.to.empty()) {
        err << "query needs --date yyyy-MM-dd, --from and --to\n" << kUsage;
        return kUsageError;
    }
    std::string origin = o.origin;
    std::string caFile = o.caFile;
    if (!o.originGiven || !o.caFileGiven) {
        const SettingsResult settings = LoadSettings(std::nullopt);
        if (!settings.error.empty()) {
            err << settings.error << "\n";
            return kUsageError;
        }
        if (!o.originGiven) {
            origin = settings.settings.bookingOrigin;
        }
        if (!o.caFileGiven) {
            caFile = settings.settings.caFile;
        }
    }
    while (origin.ends_with('/')) {
        origin.pop_back();
    }
    if (!origin.starts_with("http://") && !origin.starts_with("https://")) {
        err << "the origin must start with http:// or https://\n";
        return kUsageError;
    }
    CookieJar jar;
    HttpOptions http;
    http.caFile = caFile;
    HttpSession session(jar, http);
    const StationTable* stationList = stationSource(err);
    if (stationList == nullptr) {
        return kUsageError;
    }
    const StationTable& stations = *stationList;
    // The query of QueryTrains, sent here so that a missing answer is told apart from an empty
    // train list: scripts must not take an unreachable site for a day without trains.
    const Bytes answer = session.SendRequest(
        origin + LeftTicketQueryPath(o.student ? 1 : 0, o.date, StationArgument(stations, o.from),
                                     StationArgument(stations, o.to)),
        "GET", {}, QueryHeaderBlock(origin));
    if (answer.empty()) {
        err << "no answer from " << origin << "\n";
        return 1;
    }
    // Read as the query page reads it: an error page or a cut-off answer is no train list.
    const TrainQueryAnswer read = ReadTrainQueryAnswer(DecodeAnswer(answer), stations);
    if (read.kind == TrainQueryKind::NoAnswer) {
        err << "no readable answer from " << origin << "\n";
        return 1;
    }
    if (read.kind == TrainQueryKind::SiteMessage) {
        err << read.message << "\n";
        return 1;
    }
    out << TrainRowHeader() << "\n";
    for (const TrainRow& row : read.trains) {
        out << TrainRowLine(row) << "\n";
    }
    return 0;
}

} // namespace

std::vector<std::string> StationCandidates(const StationTable& stations, const std::string& typed) {
    const std::string q = LowerAscii(typed);
    if (q.empty()) {
        return {};
    }
    return stations.Search(q, ContainsChinese(q) ? StationSearchMode::Name
                                                 : StationSearchMode::Pinyin);
}

std::string StationArgument(const StationTable& stations, const std::string& text) {
    if (text.find('|') != std::string::npos) {
        return text;
    }
    for (const StationRecord& r : stations.Records()) {
        if (r.name == text) {
            return r.name + "|" + r.telecode;
        }
    }
    return text;
}

std::string TrainRowHeader() {
    return "trainCode\ttrainNo\tdepartTime\tarriveTime\tfromStation\tfromTelecode\ttoStation\t"
           "toTelecode\tduration\tcanBuy\tleftTicket\tbusinessSeats\tfirstClassSeats\t"
           "secondClassSeats\thardSeats\thardSleepers\tnoSeats\tcount25\tsoftSeats\t"
           "softSleepers\tcount20\totherSeats\tsecretStr\ttrainLocation";
}

std::string TrainRowLine(const TrainRow& r) {
    const std::string* fields[] = {
        &r.trainCode,    &r.trainNo,       &r.departTime,      &r.arriveTime,       &r.fromStation,
        &r.fromTelecode, &r.toStation,     &r.toTelecode,      &r.duration,         &r.canBuy,
        &r.leftTicket,   &r.businessSeats, &r.firstClassSeats, &r.secondClassSeats, &r.hardSeats,
        &r.hardSleepers, &r.noSeats,       &r.count25,         &r.softSeats,        &r.softSleepers,
        &r.count20,      &r.otherSeats,    &r.secretStr,       &r.trainLocation};
    std::string line = *fields[0];
    for (std::size_t i = 1; i < std::size(fields); ++i) {
        line.append(1, '\t').append(*fields[i]);
    }
    return line;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const StationSource& stations) {
    Options options;
    if (const std::string error = ParseArgs(args, options); !error.empty()) {
        err << error << "\n" << kUsage;
        return kUsageError;
    }
    if (options.help) {
        out << kUsage;
        return 0;
    }
    if (options.version) {
        out << "ticket-cli " TA_VERSION "\n";
        return 0;
    }
    if (options.command == "stations") {
        if (options.positional.size() != 1) {
            err << "stations needs one QUERY\n" << kUsage;
            return kUsageError;
        }
        const StationTable* list = stations(err);
        if (list == nullptr) {
            return kUsageError;
        }
        for (const std::string& choice : StationCandidates(*list, options.positional[0])) {
            out << choice << "\n";
        }
        return 0;
    }
    if (options.command == "query") {
        return RunQuery(options, out, err, stations);
    }
    err << (options.command.empty() ? "no command given" : "unknown command " + options.command)
        << "\n"
        << kUsage;
    return kUsageError;
}

} // namespace ta

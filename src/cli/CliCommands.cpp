#include "cli/CliCommands.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>

#include "booking/BookingClient.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/TrainQueryAnswer.h"
#include "cli/CliWaitlist.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "text/Encoding.h"
#include "text/TextOps.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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
    "  ticket-cli login-qr --png FILE [--replace] [--wait SECONDS]\n"
    "      Logs in by QR code on a site that speaks today's protocol: writes the site's code to\n"
    "      FILE (PNG, a new file for the owner alone; --replace puts it in the place of an\n"
    "      existing FILE), then asks the site every second until the code is scanned and\n"
    "      confirmed in the phone app (or expires, or SECONDS pass; default 300), printing each\n"
    "      state.\n"
    "      The login ends with the command: it shows that the account and the road work.\n"
    "  ticket-cli hb-status --png FILE [--replace] [--wait SECONDS]\n"
    "      Logs in as login-qr does, then lists the account's 候补 (waitlist) orders, 待支付,\n"
    "      待兑现 and 已处理 (today to 22 days ahead): list, reserve number, order number, state,\n"
    "      the site's state, trains, passengers, prepayment and deadline, tab-separated under a\n"
    "      header line.\n"
    "Options of all:\n"
    "  --origin URL     the booking site (default: the booking origin setting)\n"
    "  --ca-file PATH   extra trusted certificates in PEM (default: the ca_file setting)\n"
    "The proxy setting is used as by the program. Texts from the site are printed with control\n"
    "characters shown as \\xNN (C1 as \\u0080..\\u009f) and backslashes doubled.\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "Exit codes: 0 done; 1 the site refused the query or the login (its message on standard\n"
    "error), the code expired, or the site did not answer; 2 wrong arguments or settings, or the\n"
    "station list cannot be read; 3 the site pushed back on a query (it limits this address: one\n"
    "line on standard error names how: 302 error page, HTML page, busy, 403 or 5xx).\n";

// Also returned when the settings can't be loaded, the station list is missing or the QR picture
// can't be written.
constexpr int kUsageError = 2;
constexpr int kPushedBack = 3;

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::string date, from, to, origin, caFile, png, wait;
    bool student = false;
    bool help = false;
    bool version = false;
    bool originGiven = false;
    bool caFileGiven = false;
    bool replace = false;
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
        } else if (arg == "--replace") {
            options.replace = true;
        } else if (arg == "--date") {
            ok = value(options.date);
        } else if (arg == "--from") {
            ok = value(options.from);
        } else if (arg == "--to") {
            ok = value(options.to);
        } else if (arg == "--png") {
            ok = value(options.png);
        } else if (arg == "--wait") {
            ok = value(options.wait);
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

// Checks the shape, not the calendar: "2025-13-99" passes. The length is tested first because the
// positions below are fixed.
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

// Changes only A to Z, independent of the locale; the bytes of UTF-8 Chinese text lie outside that
// range and stay whole.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The booking origin and CA file from the options, else from the settings, and the proxy
// setting; 0 or the exit code.
int ResolveSite(const Options& o, std::string& origin, HttpOptions& http, std::ostream& err) {
    origin = o.origin;
    http.caFile = o.caFile;
    const SettingsResult settings = LoadSettings(std::nullopt);
    if (!settings.error.empty()) {
        err << settings.error << "\n";
        return kUsageError;
    }
    if (!o.originGiven) {
        origin = settings.settings.bookingOrigin;
    }
    if (!o.caFileGiven) {
        http.caFile = settings.settings.caFile;
    } else if (const std::string problem =
                   http.caFile.empty() ? std::string() : CaFileProblem(http.caFile);
               !problem.empty()) {
        err << problem << "\n";
        return kUsageError;
    }
    http.proxy = settings.settings.proxy;
    while (origin.ends_with('/')) {
        origin.pop_back();
    }
    if (!origin.starts_with("http://") && !origin.starts_with("https://")) {
        err << "the origin must start with http:// or https://\n";
        return kUsageError;
    }
    return 0;
}

// Writes `bytes` to a new file at `path` for the owner alone, never through a link; an existing
// path only with `replace`, and then by putting a new file in its place. An error text, or empty.
std::string WriteNewFile(const std::string& path, const std::string& bytes, bool replace) {
    std::string temporary;
    int fd = -1;
    if (replace) {
        temporary = path + ".XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            return path + " exists; give --replace to put the picture in its place";
        }
    }
    if (fd < 0) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool whole = written == bytes.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!whole || (replace && ::rename(temporary.c_str(), path.c_str()) != 0)) {
        const int why = whole ? errno : error;
        ::unlink(replace ? temporary.c_str() : path.c_str());
        return "cannot write " + path + ": " + std::strerror(why);
    }
    return {};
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
    std::string origin;
    HttpOptions http;
    if (const int code = ResolveSite(o, origin, http, err); code != 0) {
        return code;
    }
    CookieJar jar;
    const StationTable* stationList = stationSource(err);
    if (stationList == nullptr) {
        return kUsageError;
    }
    const StationTable& stations = *stationList;
    BookingClient client(origin, HttpSession(jar, http), stations);
    // A site of today's protocol names its query path in login/conf, and is asked as today's
    // browser asks it; no answer or any other leaves the query of 2018.
    if (client.DetectProtocol() == SiteProtocol::Today) {
        client.SetProtocol(SiteProtocol::Today);
    }
    // The query as the program sends it (a moved query path followed), read here so that a
    // missing answer and a pushback are told apart from an empty train list: scripts must not
    // take an unreachable or limiting site for a day without trains.
    const QueryReply reply =
        client.FetchLeftTickets(o.student ? 1 : 0, o.date, StationArgument(stations, o.from),
                                StationArgument(stations, o.to));
    if (reply.pushback != Pushback::None) {
        err << "the site pushed back (" << PushbackName(reply.pushback)
            << "): it limits this address; ask again later\n";
        return kPushedBack;
    }
    if (!reply.answered) {
        err << "no answer from " << origin << "\n";
        return 1;
    }
    // Read as the query page reads it: an error page or a cut-off answer is no train list.
    const TrainQueryAnswer read = ReadTrainQueryAnswer(reply.answer, stations);
    if (read.kind == TrainQueryKind::NoAnswer) {
        err << "no readable answer from " << origin << "\n";
        return 1;
    }
    if (read.kind == TrainQueryKind::SiteMessage) {
        err << TerminalSafe(read.message) << "\n";
        return 1;
    }
    out << TrainRowHeader() << "\n";
    for (const TrainRow& row : read.trains) {
        out << TrainRowLine(row) << "\n";
    }
    return 0;
}

// Polls the code once a second until the phone confirms it (0), the code is spent or the wait
// ends (1, with the reason on `err`).
int WaitForQrConfirmation(BookingClient& client, const std::string& uuid, int waitSeconds,
                          std::ostream& out, std::ostream& err) {
    bool scanned = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const QrCheck check = client.CheckQrCode(uuid);
        if (check.state == QrCodeState::Confirmed) {
            return 0;
        }
        if (check.state == QrCodeState::Scanned && !scanned) {
            out << "scanned; confirm the login in the phone app\n" << std::flush;
        }
        // Waiting, scanned, or no answer this time: the code still stands.
        if (check.state == QrCodeState::Expired || check.state == QrCodeState::SiteError) {
            err << (check.state == QrCodeState::SiteError ? "the site reported an error: "
                                                          : "the code expired: ")
                << TerminalSafe(check.message) << "\n";
            return 1;
        }
        if (check.state != QrCodeState::Unread) {
            scanned = check.state == QrCodeState::Scanned;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            err << "no confirmation within " << waitSeconds << " s\n";
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// `then`, when given, runs on the logged-in client before the command ends.
using LoggedInStep = int (*)(BookingClient&, std::ostream&, std::ostream&);
int RunLoginQr(const Options& o, std::ostream& out, std::ostream& err,
               LoggedInStep then = nullptr) {
    int waitSeconds = 300;
    if (!o.wait.empty()) {
        waitSeconds = -1;
        if (o.wait.size() <= 5 && o.wait.find_first_not_of("0123456789") == std::string::npos) {
            waitSeconds = std::stoi(o.wait);
        }
    }
    if (!o.positional.empty() || o.png.empty() || waitSeconds < 1) {
        err << o.command << " needs --png FILE and takes --wait SECONDS (1 or more)\n" << kUsage;
        return kUsageError;
    }
    std::string origin;
    HttpOptions http;
    if (const int code = ResolveSite(o, origin, http, err); code != 0) {
        return code;
    }
    CookieJar jar;
    BookingClient client(origin, HttpSession(jar, http));
    const std::optional<SiteProtocol> protocol = client.DetectProtocol();
    if (!protocol) {
        err << "no answer from " << origin << "\n";
        return 1;
    }
    if (!DialectOf(*protocol).HasQrLogin()) {
        err << origin << " speaks the protocol of 2018: no QR login\n";
        return 1;
    }
    if (!client.QrLoginAllowed()) {
        err << origin << " has QR login switched off\n";
        return 1;
    }
    // A passport that still holds a login needs no code.
    if (!client.StartPassportLogin()) {
        const QrCodeAnswer qr = client.CreateQrCode();
        if (qr.uuid.empty() || qr.png.empty()) {
            err << (qr.message.empty() ? "no QR code from " + origin : TerminalSafe(qr.message))
                << "\n";
            return 1;
        }
        if (const std::string error = WriteNewFile(o.png, qr.png, o.replace); !error.empty()) {
            err << error << "\n";
            return kUsageError;
        }
        out << "QR code written to " << o.png << "; scan it with the phone app\n" << std::flush;
        if (const int failed = WaitForQrConfirmation(client, qr.uuid, waitSeconds, out, err);
            failed != 0) {
            return failed;
        }
    }
    const LoginReply result = client.FinishPassportLogin();
    if (!result.Done()) {
        err << TerminalSafe(result.words) << "\n";
        return 1;
    }
    out << "logged in\n";
    return then != nullptr ? then(client, out, err) : 0;
}

} // namespace

// Lower case makes "BJP" and "bjp" the same query. One Chinese character is enough for a name
// search, even among letters. An empty text offers nothing and skips the search.
std::vector<std::string> StationCandidates(const StationTable& stations, const std::string& typed) {
    const std::string q = LowerAscii(typed);
    if (q.empty()) {
        return {};
    }
    return stations.Search(q, ContainsChinese(q) ? StationSearchMode::Name
                                                 : StationSearchMode::Pinyin);
}

// A text with "|" is taken as a finished choice and not checked. An exact station name gains its
// code, "北京" becoming "北京|BJP", and the first record of that name wins. Everything else, a bare
// telegraph code included, passes unchanged.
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

// The names must stay in the order of the array in TrainRowLine; a column added or moved in one
// has to follow in the other. Some TrainRow fields, such as buttonText and emuSleepers, are not
// printed.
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
    // Each field as the terminal may show it: a tab or a control character of the site's
    // neither splits a field nor reaches the terminal.
    std::string line = TerminalSafe(*fields[0]);
    for (std::size_t i = 1; i < std::size(fields); ++i) {
        line.append(1, '\t').append(TerminalSafe(*fields[i]));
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
            out << TerminalSafe(choice) << "\n";
        }
        return 0;
    }
    if (options.command == "query") {
        return RunQuery(options, out, err, stations);
    }
    if (options.command == "login-qr") {
        return RunLoginQr(options, out, err);
    }
    if (options.command == "hb-status") {
        return RunLoginQr(options, out, err, PrintWaitlistOrders);
    }
    err << (options.command.empty() ? "no command given" : "unknown command " + options.command)
        << "\n"
        << kUsage;
    return kUsageError;
}

} // namespace ta

#include "config/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ta {

namespace {

constexpr const char* kDefaultBookingOrigin = "https://kyfw.12306.cn";

// The result is a view into `text`, so it must not outlive the string behind it.
std::string_view TrimSpace(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 characters pass through
// untouched.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The string a key of a section fills, or null for a key the program does not know.
std::string* Field(Settings& settings, const std::string& section, const std::string& key) {
    // Both names must already be lower-cased, as ReadIni does. The pointer leads into `settings`,
    // so writing through it sets the value.
    if (section == "booking") {
        if (key == "origin") {
            return &settings.bookingOrigin;
        }
        if (key == "ca_file") {
            return &settings.caFile;
        }
        if (key == "proxy") {
            return &settings.proxy;
        }
    } else if (section == "sms") {
        if (key == "origin") {
            return &settings.smsOrigin;
        }
        if (key == "account") {
            return &settings.smsAccount;
        }
        if (key == "password") {
            return &settings.smsPassword;
        }
    }
    // A key that stands before the first heading ends up here too, its section being empty.
    return nullptr;
}

// "auto", "2018" or "today", in any case.
bool ReadProtocol(std::string_view text, ProtocolSetting& protocol) {
    const std::string value = Lower(text);
    if (value == "auto") {
        protocol = ProtocolSetting::Auto;
    } else if (value == "2018") {
        protocol = ProtocolSetting::Y2018;
    } else if (value == "today") {
        protocol = ProtocolSetting::Today;
    } else {
        return false;
    }
    return true;
}

constexpr const char* kProtocolChoices = "one of auto, 2018 and today.";

// A yes/no switch; false when the text is neither.
bool ReadSwitch(std::string_view text, bool& value) {
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1") {
        value = true;
    } else if (word == "no" || word == "false" || word == "off" || word == "0") {
        value = false;
    } else {
        return false;
    }
    return true;
}

// The [notify] keys: each names a text, a yes/no or a number of NotifySettings, and the same key
// in capitals after TA_NOTIFY_ is its environment variable.
struct NotifyKey {
    const char* key;
    std::string NotifySettings::*text = nullptr;
    bool NotifySettings::*flag = nullptr;
    int NotifySettings::*number = nullptr;
    int least = 0;
    int most = 0;
};

const NotifyKey kNotifyKeys[] = {
    {"desktop", nullptr, &NotifySettings::desktop},
    {"open_pay_page", nullptr, &NotifySettings::openPayPage},
    {"before_opening", nullptr, &NotifySettings::beforeOpening},
    {"send_timeout", nullptr, nullptr, &NotifySettings::sendTimeoutSeconds, 1, 600},
    {"webhook", &NotifySettings::webhook},
    {"bark_server", &NotifySettings::barkServer},
    {"bark_key", &NotifySettings::barkKey},
    {"serverchan_server", &NotifySettings::serverChanServer},
    {"serverchan_key", &NotifySettings::serverChanKey},
    {"pushplus_server", &NotifySettings::pushPlusServer},
    {"pushplus_token", &NotifySettings::pushPlusToken},
    {"telegram_server", &NotifySettings::telegramServer},
    {"telegram_token", &NotifySettings::telegramToken},
    {"telegram_chat_id", &NotifySettings::telegramChatId},
    {"smtp_server", &NotifySettings::smtpServer},
    {"smtp_port", nullptr, nullptr, &NotifySettings::smtpPort, 0, 65535},
    {"smtp_tls", &NotifySettings::smtpTls},
    {"smtp_user", &NotifySettings::smtpUser},
    {"smtp_password", &NotifySettings::smtpPassword},
    {"smtp_from", &NotifySettings::smtpFrom},
    {"smtp_to", &NotifySettings::smtpTo},
};

const NotifyKey* FindNotifyKey(std::string_view key) {
    for (const NotifyKey& entry : kNotifyKeys) {
        if (key == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

bool ReadWholeNumber(std::string_view text, int& number, int least, int most);

// Sets one [notify] key from `value`; empty on success, else what the value should be.
std::string SetNotifyKey(NotifySettings& notify, const NotifyKey& entry, std::string_view value) {
    if (entry.text != nullptr) {
        notify.*entry.text = std::string(value);
        return {};
    }
    if (entry.flag != nullptr) {
        const std::string word = Lower(value);
        if (word == "yes" || word == "true" || word == "on" || word == "1") {
            notify.*entry.flag = true;
        } else if (word == "no" || word == "false" || word == "off" || word == "0") {
            notify.*entry.flag = false;
        } else {
            return "yes or no.";
        }
        return {};
    }
    if (!ReadWholeNumber(value, notify.*entry.number, entry.least, entry.most)) {
        return "a whole number from " + std::to_string(entry.least) + " to " +
               std::to_string(entry.most) + ".";
    }
    return {};
}

constexpr int kMaxTimeoutSeconds = 86400;
constexpr const char* kSecondsRange = "a whole number of seconds from 1 to 86400.";
constexpr const char* kKeepAliveRange = "a whole number of seconds from 0 (off) to 86400.";
constexpr int kMaxQueriesPerSecond = 100;
constexpr const char* kQueryBudgetRange = "a whole number of queries a second from 0 (no limit) "
                                          "to 100.";

// A whole number of seconds from `least` to `most` (a day).
bool ReadSeconds(std::string_view text, int& seconds, int least = 1,
                 int most = kMaxTimeoutSeconds) {
    // Five digits hold the largest limit, 86400, and keep the sum below far from overflowing an
    // int. Leading zeros count as digits, so 000090 is refused.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // "90" goes 0, 9, 90.
        value = value * 10 + (c - '0');
    }
    if (value < least || value > most) {
        return false;
    }
    // Written only once the text has passed, so a refused value leaves the earlier one in place.
    seconds = value;
    return true;
}

bool ReadWholeNumber(std::string_view text, int& number, int least, int most) {
    return ReadSeconds(text, number, least, most);
}

// Error messages name the file and the line, never a line's content: it may hold the password.
std::string ReadIni(std::istream& in, const std::string& path, Settings& settings) {
    std::string section;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string_view line = TrimSpace(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        const std::string where =
            "The settings file \"" + path + "\", line " + std::to_string(number) + ", ";
        if (line.front() == '[') {
            if (line.back() != ']') {
                return where + "has a section heading without its closing \"]\".";
            }
            section = Lower(TrimSpace(line.substr(1, line.size() - 2)));
            if (section != "booking" && section != "sms" && section != "notify") {
                return where + "names an unknown section [" + section + "].";
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return where + "is not of the form key = value.";
        }
        const std::string key = Lower(TrimSpace(line.substr(0, eq)));
        if (section == "booking" && key == "request_timeout") {
            if (!ReadSeconds(TrimSpace(line.substr(eq + 1)), settings.requestTimeoutSeconds)) {
                return where + "sets request_timeout to something other than " + kSecondsRange;
            }
            continue;
        }
        if (section == "booking" && key == "keepalive_seconds") {
            if (!ReadSeconds(TrimSpace(line.substr(eq + 1)), settings.keepAliveSeconds, 0)) {
                return where + "sets keepalive_seconds to something other than " + kKeepAliveRange;
            }
            continue;
        }
        if (section == "booking" && key == "max_queries_per_second") {
            if (!ReadSeconds(TrimSpace(line.substr(eq + 1)), settings.maxQueriesPerSecond, 0,
                             kMaxQueriesPerSecond)) {
                return where + "sets max_queries_per_second to something other than " +
                       kQueryBudgetRange;
            }
            continue;
        }
        if (section == "booking" && key == "cancel_waitlist_on_win") {
            if (!ReadSwitch(TrimSpace(line.substr(eq + 1)), settings.cancelWaitlistOnWin)) {
                return where + "sets cancel_waitlist_on_win to something other than yes or no.";
            }
            continue;
        }
        if (section == "booking" && key == "protocol") {
            if (!ReadProtocol(TrimSpace(line.substr(eq + 1)), settings.protocol)) {
                return where + "sets protocol to something other than " + kProtocolChoices;
            }
            continue;
        }
        if (section == "notify") {
            const NotifyKey* entry = FindNotifyKey(key);
            if (entry == nullptr) {
                return where + "sets an unknown key \"" + key + "\" in [notify].";
            }
            const std::string problem =
                SetNotifyKey(settings.notify, *entry, TrimSpace(line.substr(eq + 1)));
            if (!problem.empty()) {
                return where + "sets " + key + " to something other than " + problem;
            }
            continue;
        }
        std::string* field = Field(settings, section, key);
        if (field == nullptr) {
            return where + "sets an unknown key \"" + key + "\"" +
                   (section.empty() ? " outside any section." : " in [" + section + "].");
        }
        *field = std::string(TrimSpace(line.substr(eq + 1)));
    }
    return {};
}

// A variable set to nothing counts as unset, so the environment can replace a value from the file
// but not blank it. The text is taken as it is, without trimming.
void Override(std::string& field, const char* variable) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        field = value;
    }
}

void DropTrailingSlashes(std::string& origin) {
    while (!origin.empty() && origin.back() == '/') {
        origin.pop_back();
    }
}

bool IsHttpOrigin(const std::string& origin) {
    return origin.starts_with("http://") || origin.starts_with("https://");
}

// The host of an http(s) origin is this computer.
bool IsLoopbackOrigin(std::string_view origin) {
    const std::size_t scheme = origin.find("://");
    origin.remove_prefix(scheme == std::string_view::npos ? 0 : scheme + 3);
    // The path goes before the search for @, or an @ inside the path would be taken for the end of
    // a user name.
    origin = origin.substr(0, origin.find_first_of("/?#"));
    if (const std::size_t at = origin.rfind('@'); at != std::string_view::npos) {
        origin.remove_prefix(at + 1);
    }
    // An IPv6 address has colons of its own, so it is compared with its brackets before the port
    // is cut off at a colon. Without a closing bracket the text compared is empty and the answer
    // is no.
    if (origin.starts_with("[")) {
        return origin.substr(0, origin.find(']') + 1) == "[::1]";
    }
    const std::string host = Lower(origin.substr(0, origin.find(':')));
    // Digits and dots alone make an address; a name such as 127.example.com also starts with
    // "127." but can belong to another computer.
    const bool dotted = !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    return host == "localhost" || (dotted && host.starts_with("127."));
}

// A settings file that holds the gateway password or a push channel's key must be for its
// owner's eyes only. `what` names what it holds, never the value.
void WarnWhenOthersMayRead(const std::string& path, const std::string& what,
                           std::vector<std::string>& warnings) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        warnings.push_back("The settings file \"" + path + "\" holds " + what +
                           " and other users can read it; "
                           "make it yours alone with: chmod 600 \"" +
                           path + "\"");
    }
}

// Environment overrides of the [notify] keys; empty, or the first problem.
std::string OverrideNotify(NotifySettings& notify) {
    for (const NotifyKey& entry : kNotifyKeys) {
        std::string variable = std::string("TA_NOTIFY_") + entry.key;
        for (char& c : variable) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        const char* value = std::getenv(variable.c_str());
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string problem = SetNotifyKey(notify, entry, TrimSpace(value));
        if (!problem.empty()) {
            return "The setting " + variable + " is not " + problem;
        }
    }
    return {};
}

// The origins and the TLS mode of the push channels; empty, or the first problem.
std::string CheckNotify(NotifySettings& notify) {
    for (std::string* origin : {&notify.barkServer, &notify.serverChanServer,
                                &notify.pushPlusServer, &notify.telegramServer}) {
        DropTrailingSlashes(*origin);
    }
    const struct {
        const char* key;
        const std::string& value;
    } origins[] = {{"webhook", notify.webhook},
                   {"bark_server", notify.barkServer},
                   {"serverchan_server", notify.serverChanServer},
                   {"pushplus_server", notify.pushPlusServer},
                   {"telegram_server", notify.telegramServer}};
    for (const auto& origin : origins) {
        if (!origin.value.empty() && !IsHttpOrigin(origin.value)) {
            return std::string("The notice setting ") + origin.key +
                   " does not start with http:// or https://.";
        }
    }
    notify.smtpTls = Lower(notify.smtpTls);
    if (notify.smtpTls != "ssl" && notify.smtpTls != "starttls" && notify.smtpTls != "none") {
        return "The notice setting smtp_tls is not one of ssl, starttls and none.";
    }
    // A host name only: anything else would change where libcurl connects or what it sends.
    if (notify.smtpServer.find_first_of("/@?#: \t") != std::string::npos) {
        return "The notice setting smtp_server is not a plain host name.";
    }
    return {};
}

} // namespace

std::string CaFileProblem(const std::string& path) {
    struct stat info {};
    const std::string named = "The trusted certificate file \"" + path + "\"";
    if (::stat(path.c_str(), &info) != 0) {
        return named + " cannot be read.";
    }
    if (!S_ISREG(info.st_mode)) {
        return named + " is not a regular file; it is not trusted.";
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return named + " belongs to another user; it is not trusted.";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return named +
               " may be written by other users; it is not trusted (make it yours alone "
               "with: chmod go-w \"" +
               path + "\").";
    }
    return {};
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // getpwuid hands out storage that a later call may overwrite; the return copies the folder
    // into a string.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

bool Settings::HasSmsGateway() const {
    return !smsOrigin.empty() && !smsAccount.empty() && !smsPassword.empty();
}

bool NotifySettings::HoldsSecrets() const {
    return !webhook.empty() || !barkKey.empty() || !serverChanKey.empty() ||
           !pushPlusToken.empty() || !telegramToken.empty() || !smtpPassword.empty();
}

std::string DefaultSettingsPath() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and the home folder is used
    // instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        const std::string home = HomeDirectory();
        // The empty path tells LoadSettings that there is no default file to look for.
        if (home.empty()) {
            return {};
        }
        base = home + "/.config";
    }
    return base + "/ticket-assistant/settings.ini";
}

SettingsResult LoadSettings(const std::optional<std::string>& explicitPath) {
    SettingsResult result;
    Settings& settings = result.settings;

    const std::string path = explicitPath ? *explicitPath : DefaultSettingsPath();
    if (!path.empty()) {
        std::error_code ec;
        std::ifstream in(path);
        if (in && !std::filesystem::is_directory(path, ec)) {
            result.error = ReadIni(in, path, settings);
            if (!result.error.empty()) {
                return result;
            }
            if (!settings.smsPassword.empty() || settings.notify.HoldsSecrets()) {
                WarnWhenOthersMayRead(path,
                                      settings.smsPassword.empty() ? "keys of the notice channels"
                                                                   : "the SMS gateway password",
                                      result.warnings);
            }
        } else if (explicitPath || std::filesystem::exists(path, ec)) {
            result.error = "The settings file \"" + path + "\" cannot be read.";
            return result;
        }
    }

    Override(settings.bookingOrigin, "TA_BOOKING_ORIGIN");
    Override(settings.caFile, "TA_CA_FILE");
    Override(settings.proxy, "TA_PROXY");
    Override(settings.smsOrigin, "TA_SMS_ORIGIN");
    Override(settings.smsAccount, "TA_SMS_ACCOUNT");
    Override(settings.smsPassword, "TA_SMS_PASSWORD");
    if (const char* value = std::getenv("TA_REQUEST_TIMEOUT"); value != nullptr && *value != '\0') {
        if (!ReadSeconds(TrimSpace(value), settings.requestTimeoutSeconds)) {
            result.error =
                std::string("The request time limit TA_REQUEST_TIMEOUT is not ") + kSecondsRange;
            return result;
        }
    }

    if (const char* value = std::getenv("TA_KEEPALIVE_SECONDS");
        value != nullptr && *value != '\0') {
        if (!ReadSeconds(TrimSpace(value), settings.keepAliveSeconds, 0)) {
            result.error = std::string("The keep-alive interval TA_KEEPALIVE_SECONDS is not ") +
                           kKeepAliveRange;
            return result;
        }
    }

    if (const char* value = std::getenv("TA_MAX_QUERIES_PER_SECOND");
        value != nullptr && *value != '\0') {
        if (!ReadSeconds(TrimSpace(value), settings.maxQueriesPerSecond, 0, kMaxQueriesPerSecond)) {
            result.error = std::string("The query budget TA_MAX_QUERIES_PER_SECOND is not ") +
                           kQueryBudgetRange;
            return result;
        }
    }

    if (const char* value = std::getenv("TA_CANCEL_WAITLIST_ON_WIN");
        value != nullptr && *value != '\0') {
        if (!ReadSwitch(TrimSpace(value), settings.cancelWaitlistOnWin)) {
            result.error = "TA_CANCEL_WAITLIST_ON_WIN is not yes or no.";
            return result;
        }
    }

    if (const char* value = std::getenv("TA_PROTOCOL"); value != nullptr && *value != '\0') {
        if (!ReadProtocol(TrimSpace(value), settings.protocol)) {
            result.error = std::string("The site protocol TA_PROTOCOL is not ") + kProtocolChoices;
            return result;
        }
    }

    if (std::string problem = OverrideNotify(settings.notify); !problem.empty()) {
        result.error = problem;
        return result;
    }
    if (std::string problem = CheckNotify(settings.notify); !problem.empty()) {
        result.error = problem;
        return result;
    }
    const NotifySettings& notify = settings.notify;
    // A channel whose key travels as plain http to another computer: said, not refused (a
    // self-hosted server in the home network is common).
    const struct {
        const char* name;
        const std::string& origin;
        bool used;
    } channels[] = {{"webhook", notify.webhook, notify.HasWebhook()},
                    {"Bark", notify.barkServer, notify.HasBark()},
                    {"ServerChan", notify.serverChanServer, notify.HasServerChan()},
                    {"PushPlus", notify.pushPlusServer, notify.HasPushPlus()},
                    {"Telegram", notify.telegramServer, notify.HasTelegram()}};
    for (const auto& channel : channels) {
        if (channel.used && channel.origin.starts_with("http://") &&
            !IsLoopbackOrigin(channel.origin)) {
            result.warnings.push_back(std::string("The ") + channel.name +
                                      " notices go to another computer by plain http: its key "
                                      "and the messages go out unencrypted.");
        }
    }
    if (notify.smtpTls == "none" && !notify.smtpPassword.empty() && !notify.smtpServer.empty() &&
        !IsLoopbackOrigin("smtp://" + notify.smtpServer)) {
        result.warnings.push_back("The e-mail notices go to \"" + notify.smtpServer +
                                  "\" without TLS (smtp_tls = none): the SMTP password and the "
                                  "messages go out unencrypted.");
    }

    if (settings.bookingOrigin.empty()) {
        settings.bookingOrigin = kDefaultBookingOrigin;
    }
    DropTrailingSlashes(settings.bookingOrigin);
    DropTrailingSlashes(settings.smsOrigin);

    if (!IsHttpOrigin(settings.bookingOrigin)) {
        result.error = "The booking origin setting does not start with http:// or https://.";
    } else if (!settings.smsOrigin.empty() && !IsHttpOrigin(settings.smsOrigin)) {
        result.error = "The SMS gateway origin setting does not start with http:// or https://.";
    } else if (!settings.caFile.empty() && !std::ifstream(settings.caFile)) {
        result.error = "The trusted certificate file \"" + settings.caFile + "\" cannot be read.";
    } else if (const std::string problem =
                   settings.caFile.empty() ? std::string() : CaFileProblem(settings.caFile);
               !problem.empty()) {
        // Told, and not trusted: the system's certificates alone decide.
        result.warnings.push_back(problem);
        settings.caFile.clear();
    }
    if (!result.error.empty()) {
        return result;
    }
    if (settings.smsOrigin.starts_with("http://") && !IsLoopbackOrigin(settings.smsOrigin)) {
        result.warnings.push_back("The SMS gateway origin \"" + settings.smsOrigin +
                                  "\" is plain http on another computer: the account, the "
                                  "numbers and the messages go out unencrypted.");
    }
    return result;
}

} // namespace ta

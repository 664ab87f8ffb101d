#pragma once
// The program's settings: an INI file with environment variables overriding it. Nothing is ever
// written back, and the gateway password is never printed.
//
// [booking]  origin = https://...          env TA_BOOKING_ORIGIN
//            ca_file = /path/ca.pem         env TA_CA_FILE
//            request_timeout = 90           env TA_REQUEST_TIMEOUT (seconds, whole request)
//            keepalive_seconds = 300        env TA_KEEPALIVE_SECONDS (0 turns it off)
//            proxy = host:port              env TA_PROXY (booking site and SMS gateway)
//            max_queries_per_second = 5     env TA_MAX_QUERIES_PER_SECOND (0: no limit)
//            protocol = auto|2018|today     env TA_PROTOCOL
//            cancel_waitlist_on_win = no    env TA_CANCEL_WAITLIST_ON_WIN
// [sms]      origin = http://...            env TA_SMS_ORIGIN
//            account = ...                  env TA_SMS_ACCOUNT
//            password = ...                 env TA_SMS_PASSWORD
// [notify]   see NotifySettings: every key also as TA_NOTIFY_<KEY in capitals>

#include <optional>
#include <string>
#include <vector>

namespace ta {

// Which login the booking site gets: asked of the site (auto), or forced.
enum class ProtocolSetting { Auto, Y2018, Today };

// Where notices go besides the log: the desktop's notification service and the phone push
// channels, each optional. Keys, tokens, the webhook URL and the SMTP password are secrets.
struct NotifySettings {
    bool desktop = true;         // desktop: the freedesktop notification service (else tray)
    bool openPayPage = false;    // open_pay_page: the site's unfinished-order page after a success
    bool beforeOpening = false;  // before_opening: a notice in the last minute before an opening
    int sendTimeoutSeconds = 15; // send_timeout: the time limit of one send
    std::string webhook;         // webhook: URL the notice is POSTed to as JSON
    std::string barkServer = "https://api.day.app";           // bark_server
    std::string barkKey;                                      // bark_key: the device key
    std::string serverChanServer = "https://sctapi.ftqq.com"; // serverchan_server
    std::string serverChanKey;                                // serverchan_key: the SendKey
    std::string pushPlusServer = "https://www.pushplus.plus"; // pushplus_server
    std::string pushPlusToken;                                // pushplus_token
    std::string telegramServer = "https://api.telegram.org";  // telegram_server
    std::string telegramToken;                                // telegram_token: the bot token
    std::string telegramChatId;                               // telegram_chat_id
    std::string smtpServer;                                   // smtp_server: host name
    int smtpPort = 0;            // smtp_port: 0 takes the TLS mode's usual port (465, 587, 25)
    std::string smtpTls = "ssl"; // smtp_tls: ssl (TLS from the start), starttls or none
    std::string smtpUser;        // smtp_user
    std::string smtpPassword;    // smtp_password
    std::string smtpFrom;        // smtp_from: the sender's address
    std::string smtpTo;          // smtp_to: addresses, separated by commas

    bool HasWebhook() const { return !webhook.empty(); }
    bool HasBark() const { return !barkKey.empty(); }
    bool HasServerChan() const { return !serverChanKey.empty(); }
    bool HasPushPlus() const { return !pushPlusToken.empty(); }
    bool HasTelegram() const { return !telegramToken.empty() && !telegramChatId.empty(); }
    bool HasMail() const { return !smtpServer.empty() && !smtpTo.empty() && !smtpFrom.empty(); }
    // Some secret is set (the settings file must then be its owner's alone).
    bool HoldsSecrets() const;
};

struct Settings {
    std::string bookingOrigin; // defaults to the real site's HTTPS origin
    std::string smsOrigin;
    std::string smsAccount;
    std::string smsPassword;
    std::string caFile;
    // Proxy of the booking site's and the SMS gateway's requests; empty: none, whatever the
    // environment's http_proxy and the like say.
    std::string proxy;
    // The overall time limit of one request (booking site and SMS gateway), in seconds.
    int requestTimeoutSeconds = 90;
    // After this many seconds without a request to the booking site, a logged-in program sends a
    // light login check so that the login does not lapse; 0 sends none.
    int keepAliveSeconds = 300;
    // Remaining-ticket queries the grab workers send a second at most, all routes together; 0
    // sets no limit. 5 is the pace of one route's stream.
    int maxQueriesPerSecond = 5;
    // auto: the login panel asks /otn/login/conf and takes today's login when the site answers
    // with its switches, the picture captcha of 2018 otherwise.
    ProtocolSetting protocol = ProtocolSetting::Auto;
    // A grab that wins while its task's 候补 waits cancels the 候补 at once (its prepayment is
    // refunded) instead of offering it for cancelling.
    bool cancelWaitlistOnWin = false;
    NotifySettings notify;

    // All three gateway settings are present.
    bool HasSmsGateway() const;
};

struct SettingsResult {
    Settings settings;
    // Empty on success; otherwise one clear sentence for the user (never holding a secret).
    std::string error;
    // Sentences to tell the user once at start, the settings being usable all the same.
    std::vector<std::string> warnings;
};

// $HOME, or the user's home folder from the password database when HOME is unset or empty; empty
// when neither is known.
std::string HomeDirectory();

// The platform's default file: $XDG_CONFIG_HOME (or ~/.config) + "/ticket-assistant/settings.ini".
std::string DefaultSettingsPath();

// Why the CA file at `path` must not be trusted: it cannot be read, is not a regular file, or
// another user (root aside) owns it or may write it, and could so make any site pass for the
// booking site. Empty when it may be trusted.
std::string CaFileProblem(const std::string& path);

// Reads `path` (a missing file at the default path is fine: defaults apply; a missing file that
// was named explicitly is an error), then applies the environment overrides.
SettingsResult LoadSettings(const std::optional<std::string>& explicitPath);

} // namespace ta

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ta::sim {

// Tokens and uuids of the site are letters, digits, '-' and '_'.
std::string SiteToken(std::size_t length);

// Today's passport, the login service beside the site: its QR codes, its login tokens (uamtk),
// the app tickets it hands the site, and the SMS codes it sent. The site's lock guards it.
class Passport {
public:
    struct QrCode {
        std::string uuid, account;
        int state = 0; // 0 new, 1 scanned, 2 confirmed, 3 spent or expired
        std::int64_t createdMs = 0;
        bool fault = false; // the next check answers 5
    };
    struct SmsCode {
        std::string code;
        std::int64_t sentMs = 0;
    };

    void Clear();

    // A new login token of the account.
    std::string NewUamtk(const std::string& account);
    bool Holds(const std::string& uamtk) const;
    // The account of a login token, which is spent by this; nullopt when it is unknown.
    std::optional<std::string> TakeUamtk(const std::string& uamtk);
    // Drops every login token of the account (empty: of every account).
    void Forget(const std::string& account);

    // A new app ticket, spent by the site's session that takes it.
    std::string NewAppTicket(const std::string& account);
    std::optional<std::string> TakeAppTicket(const std::string& ticket);

    // A new QR code made at `nowMs`; it is the newest from then on.
    QrCode& NewQr(std::int64_t nowMs);
    QrCode* FindQr(const std::string& uuid);
    const std::string& NewestQr() const { return m_lastQr; }

    // The last code sent to the account (a new, empty one when none was).
    SmsCode& CodeSentTo(const std::string& account) { return m_smsCodes[account]; }
    SmsCode* FindCodeSentTo(const std::string& account);

private:
    std::map<std::string, QrCode> m_qrCodes;
    std::string m_lastQr;
    std::map<std::string, std::string> m_uamtks, m_appTickets; // token -> account
    std::map<std::string, SmsCode> m_smsCodes;                 // account -> last code sent
};

} // namespace ta::sim

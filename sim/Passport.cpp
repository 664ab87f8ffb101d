#include "Passport.h"

#include "SimUtil.h"

namespace ta::sim {

std::string SiteToken(std::size_t length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::string hex = RandomHex(length * 2);
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(kAlphabet[std::stoi(hex.substr(2 * i, 2), nullptr, 16) % 64]);
    return out;
}

void Passport::Clear() {
    m_qrCodes.clear();
    m_lastQr.clear();
    m_uamtks.clear();
    m_appTickets.clear();
    m_smsCodes.clear();
}

std::string Passport::NewUamtk(const std::string& account) {
    std::string token = SiteToken(38);
    m_uamtks[token] = account;
    return token;
}

bool Passport::Holds(const std::string& uamtk) const {
    return m_uamtks.count(uamtk) != 0;
}

namespace {

// A token is good once: the account it stood for, and it is gone.
std::optional<std::string> TakeToken(std::map<std::string, std::string>& tokens,
                                     const std::string& token) {
    auto it = tokens.find(token);
    if (it == tokens.end())
        return std::nullopt;
    std::string account = it->second;
    tokens.erase(it);
    return account;
}

} // namespace

std::optional<std::string> Passport::TakeUamtk(const std::string& uamtk) {
    return TakeToken(m_uamtks, uamtk);
}

void Passport::Forget(const std::string& account) {
    std::erase_if(m_uamtks,
                  [&](const auto& entry) { return account.empty() || entry.second == account; });
}

std::string Passport::NewAppTicket(const std::string& account) {
    std::string ticket = SiteToken(38);
    m_appTickets[ticket] = account;
    return ticket;
}

std::optional<std::string> Passport::TakeAppTicket(const std::string& ticket) {
    return TakeToken(m_appTickets, ticket);
}

Passport::QrCode& Passport::NewQr(std::int64_t nowMs) {
    QrCode code;
    code.uuid = SiteToken(80);
    code.createdMs = nowMs;
    m_lastQr = code.uuid;
    return m_qrCodes[code.uuid] = code;
}

Passport::QrCode* Passport::FindQr(const std::string& uuid) {
    auto it = m_qrCodes.find(uuid);
    return it == m_qrCodes.end() ? nullptr : &it->second;
}

Passport::SmsCode* Passport::FindCodeSentTo(const std::string& account) {
    auto it = m_smsCodes.find(account);
    return it == m_smsCodes.end() ? nullptr : &it->second;
}

} // namespace ta::sim

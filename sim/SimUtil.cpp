#include "SimUtil.h"

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace ta::sim {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which PercentDecode takes
// as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Seeded once, on first use. The generator has no locking of its own, so callers must hold
// RngMutex for as long as they draw from it.
std::mt19937_64& Rng() {
    static std::mt19937_64 rng{std::random_device{}()};
    return rng;
}

std::mutex& RngMutex() {
    static std::mutex m;
    return m;
}

// The site runs on China time (UTC+8, no daylight saving), whatever the machine's zone.
constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;

// Adds the offset before the UTC conversion, so the fields read as China time: 57600000 ms is
// 57600 s, plus 28800 is 86400, which gives 1970-01-02 00:00.
std::tm LocalTm(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000 + kChinaOffsetSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

} // namespace

std::string PercentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An escape needs two more characters; a "%" nearer the end falls through and is copied as
        // it is.
        if (c == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusAsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

FormFields ParseForm(std::string_view text) {
    FormFields fields;
    std::size_t pos = 0;
    // A trailing "&" leaves pos equal to the text's size, where substr still gives a valid empty
    // piece, which is skipped.
    while (pos <= text.size() && !text.empty()) {
        std::size_t amp = text.find('&', pos);
        std::string_view piece =
            text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!piece.empty()) {
            // Only the first "=" separates, so "a=1=2" gives the value "1=2". Decoding after the
            // split keeps an escaped "%26" or "%3D" inside its value.
            std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                fields.emplace_back(PercentDecode(piece, true), std::string{});
            else
                fields.emplace_back(PercentDecode(piece.substr(0, eq), true),
                                    PercentDecode(piece.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos)
            break;
        pos = amp + 1;
    }
    return fields;
}

FormFields RawForm(std::string_view text) {
    FormFields fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t amp = text.find('&', pos);
        std::string_view piece =
            text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                fields.emplace_back(std::string(piece), std::string{});
            else
                fields.emplace_back(std::string(piece.substr(0, eq)),
                                    std::string(piece.substr(eq + 1)));
        }
        if (amp == std::string_view::npos)
            break;
        pos = amp + 1;
    }
    return fields;
}

std::string FormValue(const FormFields& fields, std::string_view key) {
    for (const auto& [k, v] : fields)
        if (k == key)
            return v;
    return {};
}

bool HasField(const FormFields& fields, std::string_view key) {
    for (const auto& field : fields)
        if (field.first == key)
            return true;
    return false;
}

std::string Md5Hex(std::string_view data) {
    // The buffer fits the largest digest OpenSSL knows; only the length bytes written by
    // EVP_Digest are printed, 16 for MD5, so the result has 32 lowercase digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string RandomHex(std::size_t length) {
    static const char* const kHex = "0123456789abcdef";
    // Held for the whole loop, since every draw changes the shared generator.
    std::lock_guard lock(RngMutex());
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(kHex[Rng()() & 15]);
    return out;
}

std::string RandomDigits(std::size_t length) {
    std::lock_guard lock(RngMutex());
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(static_cast<char>('0' + Rng()() % 10));
    return out;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string LocalDate(std::int64_t ms) {
    std::tm tm = LocalTm(ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

// The English day and month names of the site's date texts (HTTP dates, the browser's Date).
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string QueueDatePrefix(std::string_view date) {
    auto ms = ChinaMidnightMs(date);
    if (!ms)
        return {};
    std::tm tm = LocalTm(*ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %d %04d 00:00:00 GMT+0800", kDays[tm.tm_wday],
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string BrowserQueueDate(std::string_view date) {
    auto ms = ChinaMidnightMs(date);
    if (!ms)
        return {};
    std::tm tm = ChinaTm(*ms);
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "%s+%s+%02d+%04d+00%%3A00%%3A00+GMT%%2B0800+(%%E4%%B8%%AD%%E5%%9B%%BD%%E6%%A0%%87"
                  "%%E5%%87%%86%%E6%%97%%B6%%E9%%97%%B4)",
                  kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string LocalDateTime(std::int64_t ms) {
    std::tm tm = LocalTm(ms);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::int64_t> ChinaMidnightMs(std::string_view date) {
    int y = 0, m = 0, d = 0;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    // sscanf needs a terminated string, which a string_view doesn't promise.
    std::string text(date);
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 ||
        d > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    std::time_t t = timegm(&tm);
    // timegm normalizes impossible days instead of refusing them: 30 February becomes 1 or 2
    // March, so the day no longer equals d. The value -1 stands for 23:59:59 on 1969-12-31, never
    // a midnight, so here it can only mean failure.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d)
        return std::nullopt;
    // China midnight comes eight hours before UTC midnight: 1970-01-02 gives 86400 - 28800 = 57600
    // s, or 57600000 ms.
    return (static_cast<std::int64_t>(t) - kChinaOffsetSeconds) * 1000;
}

std::string AddDays(std::string_view date, int days) {
    auto ms = ChinaMidnightMs(date);
    if (!ms)
        return {};
    // Counts from noon, so the result lies in the middle of the wanted day. Fixed days of 86400 s
    // suffice because the zone has no clock changes.
    return LocalDate(*ms + 12LL * 3600 * 1000 + static_cast<std::int64_t>(days) * 86400 * 1000);
}

std::string Today() {
    return LocalDate(NowMs());
}

std::string ResolveDate(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        try {
            // stoi accepts the leading sign, so "+3" gives 3. A lone sign or a number too large
            // for int throws, and the result is then empty.
            return AddDays(Today(), std::stoi(std::string(text)));
        } catch (...) {
            return {};
        }
    }
    return ChinaMidnightMs(text) ? std::string(text) : std::string{};
}

std::optional<int> ParseClock(std::string_view text) {
    int h = 0, m = 0, s = 0;
    std::string t(text);
    int n = std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &s);
    // Two fields are enough; s then stays 0, so "06:30" gives 6 * 3600 + 30 * 60 = 23400.
    if (n < 2 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

int SecondsOfDayNow() {
    std::tm tm = LocalTm(NowMs());
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

std::tm ChinaTm(std::int64_t ms) {
    // Rounds down rather than towards zero, so times before 1970 land in the right second: -1 ms
    // becomes -1 s, not 0.
    std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    std::time_t t = static_cast<std::time_t>(seconds + 8 * 3600);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string HttpDate(std::int64_t ms) {
    std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string JsEscape(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // ASCII is copied, with a backslash only before a quote or another backslash, which would
        // otherwise end the literal or start an escape.
        if (c < 0x80) {
            if (c == '\'' || c == '\\')
                out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The lead byte tells the sequence length and holds the top bits; each following byte adds
        // six more. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
        unsigned cp = 0;
        std::size_t len = 0;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        char buf[16];
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04X\\u%04X", 0xD800 + (cp >> 10),
                          0xDC00 + (cp & 0x3FF));
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04X", cp);
        }
        out += buf;
    }
    return out;
}

} // namespace ta::sim

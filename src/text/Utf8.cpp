/*
 * Reads and writes single UTF-8 characters. DecodeUtf8At picks the number of following bytes and
 * the allowed range of the second from the lead byte, then gathers six bits from each following
 * byte. A failure yields U+FFFD and a length of at least 1, so a caller that adds the length moves
 * forward.
 */
#include "text/Utf8.h"

namespace ta {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) {
    return b >= lo && b <= hi;
}

} // namespace

Utf8Step DecodeUtf8At(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Bounds of the second byte; the later ones are always 80..BF. Narrower second-byte ranges
    // rule out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could start only overlong forms, so the range begins at C2.
    if (InRange(lead, 0xC2, 0xDF)) {
        need = 1;
        cp = lead & 0x1Fu;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        need = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) {
            lo = 0xA0;
        } else if (lead == 0xED) {
            hi = 0x9F;
        }
    } else if (InRange(lead, 0xF0, 0xF4)) {
        need = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) {
            lo = 0x90;
        } else if (lead == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return {kReplacement, 1, false};
    }
    std::size_t taken = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (pos + taken >= text.size()) {
            return {kReplacement, taken, false};
        }
        const auto b = static_cast<unsigned char>(text[pos + taken]);
        // The offending byte is not counted, as it may start the next character: E4 B8 41 takes 2
        // and leaves the "A".
        if (!InRange(b, lo, hi)) {
            return {kReplacement, taken, false};
        }
        // In hex, E4 B8 AD builds 4, then 138, then 4E2D.
        cp = (cp << 6) | (b & 0x3Fu);
        ++taken;
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, taken, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+FFFD becomes EF BF BD.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace ta

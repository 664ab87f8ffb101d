/*
 * Turns bytes from outside into UTF-8 text, and text into GBK or percent-encoded form. The two GBK
 * directions share one iconv loop, Converter::Convert, and differ in the callback that says what
 * replaces a bad sequence and how far to skip. DecodeAnswer and ContainsChinese do without iconv
 * and walk the text with DecodeUtf8At, whose steps are at least one byte long, so these loops end
 * on malformed input too.
 */
#include "text/Encoding.h"

#include "text/Utf8.h"

#include <cerrno>
#include <iconv.h>

namespace ta {

namespace {

// One converter per thread and direction: iconv_open is costly and a descriptor is not
// thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as -1 cast to the handle type, not as null.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; at a sequence it cannot take, `onBad` appends a stand-in to `out` and
    // answers how many input bytes to skip.
    template <typename OnBad> std::string Convert(std::string_view in, OnBad onBad) {
        std::string out;
        if (!ok()) {
            return out;
        }
        // The converter outlives the call, so state left by an earlier text is cleared first.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        std::size_t pos = 0;
        while (pos < in.size()) {
            char* src = const_cast<char*>(in.data() + pos);
            std::size_t srcLeft = in.size() - pos;
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // Read errno before append, which may allocate and change it.
            const int err = errno;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            pos = static_cast<std::size_t>(src - in.data());
            // On success src stands at the end and the loop finishes; E2BIG means the buffer is
            // full, and the next round goes on from the new pos.
            if (rc != static_cast<std::size_t>(-1) || err == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut off at the end)
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            // The callback must answer at least 1, or the same bytes would fail forever.
            pos += onBad(out, in, pos);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

bool IsUnreserved(unsigned char b) {
    return b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
           (b >= 'a' && b <= 'z');
}

} // namespace

std::string DecodeAnswer(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) {
        bytes = bytes.substr(0, zero);
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy the valid ASCII and multi-byte runs in one go; repair only what is broken.
        const std::size_t runStart = pos;
        Utf8Step step;
        while (pos < bytes.size()) {
            if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
                ++pos;
                continue;
            }
            step = DecodeUtf8At(bytes, pos);
            if (!step.valid) {
                break;
            }
            pos += step.length;
        }
        out.append(bytes.substr(runStart, pos - runStart));
        // Bytes left over mean the inner loop broke off, so step describes the malformed part:
        // "ab" followed by a final E4 B8 gives "ab", one U+FFFD and a skip of 2.
        if (pos < bytes.size()) {
            AppendUtf8(out, 0xFFFD);
            pos += step.length;
        }
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    thread_local Converter toGbk("CP936", "UTF-8");
    return toGbk.Convert(utf8, [](std::string& out, std::string_view in, std::size_t pos) {
        out += '?';
        // A valid character that GBK lacks is skipped whole, so the four bytes of an emoji give
        // one "?".
        return DecodeUtf8At(in, pos).length;
    });
}

std::string GbkToUtf8(std::string_view gbk) {
    thread_local Converter fromGbk("UTF-8", "CP936");
    return fromGbk.Convert(gbk, [](std::string& out, std::string_view, std::size_t) {
        AppendUtf8(out, 0xFFFD);
        // One byte only, so that the byte after a bad lead byte gets its own try.
        return std::size_t{1};
    });
}

std::string UrlEncode(std::string_view text, bool keepUnreserved, bool /*utf8First*/) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned keeps b >> 4 within 0..15: E4 gives 14 and 4, hence "%E4".
        const auto b = static_cast<unsigned char>(c);
        if (keepUnreserved && IsUnreserved(b)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

bool ContainsChinese(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        if (step.valid && step.codePoint >= 0x4E00 && step.codePoint <= 0x9FA5) {
            return true;
        }
        pos += step.length;
    }
    return false;
}

} // namespace ta

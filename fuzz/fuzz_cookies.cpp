// The cookie collection and merge on arbitrary header text and cookie strings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/CookieJar.h"
#include "text/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the old cookie string, the rest the answer's header lines.
    const std::size_t cut = input.find('\n');
    const std::string_view old = input.substr(0, cut);
    const std::string_view headers =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    const std::string fresh = ta::CollectSetCookies(headers);
    const std::string merged = ta::MergeCookies(old, fresh);
    // Two same-name entries of one answer both stay until the next merge keeps the first; from
    // then on, merging with nothing new must change nothing. (Broken UTF-8 can form a new
    // full-width blank where one was removed, so the check is for well-formed text.)
    const std::string settled = ta::MergeCookies(merged, "");
    if (ta::DecodeAnswer(input) == input && ta::MergeCookies(settled, "") != settled) {
        __builtin_trap();
    }
    return 0;
}

// The text layer on arbitrary bytes: decoding, encodings, the matcher and the site date text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "booking/PassengerAnswer.h"
#include "text/Encoding.h"
#include "text/RegexMatcher.h"
#include "text/SiteDate.h"
#include "text/TextOps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ta::DecodeAnswer(bytes);
    ta::GbkToUtf8(ta::Utf8ToGbk(text));
    ta::UrlEncode(text, true, true);
    ta::ContainsChinese(text);
    ta::SiteDateText(text);
    ta::TextBetween(text, "\"", "\"");
    ta::TextAfterLast(text, "|");

    ta::RegexMatcher matcher;
    if (matcher.Search(ta::kPassengerPattern, text)) {
        for (int i = 0; i <= matcher.MatchCount() + 1; ++i) {
            matcher.MatchText(i);
            matcher.SubMatchText(i, 1);
        }
    }
    // The input as a pattern: a bad one must give false, never a crash.
    ta::RegexMatcher asPattern;
    asPattern.Search(text, "北京|BJP|bjp");
    return 0;
}

#pragma once
// Conversions between the site's bytes and the program's UTF-8 texts.

#include <string>
#include <string_view>

namespace ta {

// Raw bytes (a byte block) are held in a std::string.
using Bytes = std::string;

// How every answer of the site becomes text: the bytes up to the first zero byte, with malformed
// UTF-8 sequences replaced by U+FFFD.
std::string DecodeAnswer(std::string_view bytes);

// Real converters for GBK data (CP936 through iconv); characters GBK lacks become "?".
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// Percent-encoding of the UTF-8 bytes of `text`. With keepUnreserved, "-", ".", digits and ASCII
// letters stay; everything else becomes "%XX" (upper-case hex). utf8First is a no-op kept for
// the callers' sake: texts are UTF-8 already.
std::string UrlEncode(std::string_view text, bool keepUnreserved = true, bool utf8First = true);

// True when the text holds a character from U+4E00 to U+9FA5.
bool ContainsChinese(std::string_view text);

} // namespace ta

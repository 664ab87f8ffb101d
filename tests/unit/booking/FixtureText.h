#pragma once
// Reading the site's recorded answers for the parser tests.

#include <string>
#include <string_view>

namespace ta::test {

// The decoded answer text of fixture `name`; fails the test when the file is missing.
std::string Fixture(std::string_view name);

// The text with blanks and line breaks outside quoted strings removed: the compact form the site
// sends, for answers that their publishers pretty-printed.
std::string Compact(std::string_view json);

} // namespace ta::test

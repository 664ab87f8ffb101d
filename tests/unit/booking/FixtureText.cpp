/*
 * Loads recorded answers as decoded text and strips layout blanks from JSON without parsing it.
 */
#include "FixtureText.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "text/Encoding.h"

namespace ta::test {

std::string Fixture(std::string_view name) {
    const std::string path = std::string(TA_FIXTURES_DIR) + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    // Not fatal, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return DecodeAnswer(bytes.str());
}

std::string Compact(std::string_view json) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (quoted) {
            out += c;
            // Copies the escaped character along with its backslash, so \" inside a string does
            // not end it.
            if (c == '\\' && i + 1 < json.size()) {
                out += json[++i];
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
            out += c;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

} // namespace ta::test

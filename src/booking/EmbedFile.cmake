# Included with INPUT, OUTPUT and SYMBOL set (or run with -P and -D for each).
# Writes a C++ source that holds the bytes of INPUT as an array, so the data ships in the binary.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes (CMake's regex has no counted repetition, so the pattern is spelled out).
set(line "")
foreach(i RANGE 1 32)
    string(APPEND line "0x[0-9a-f][0-9a-f],")
endforeach()
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include <cstddef>\n"
"#include <string_view>\n\n"
"namespace {\n"
"const unsigned char kData[] = {\n${bytes}0x00};\n"
"} // namespace\n\n"
"namespace ta {\n"
"std::string_view ${SYMBOL}() {\n"
"    return {reinterpret_cast<const char*>(kData), std::size_t{${byteCount}}};\n"
"}\n"
"} // namespace ta\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

#pragma once
// The addresses a library image may import, handed in by whoever loads it. There is no system
// loader for such libraries on Linux, so an import not in the table cannot be resolved.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace ta {

class ImportTable {
public:
    // Library names match in any letter case (as on Windows), function names exactly.
    void Add(std::string_view library, std::string_view function, const void* address);
    void Add(std::string_view library, std::uint16_t ordinal, const void* address);

    bool HasLibrary(std::string_view library) const;
    // The address, or nullptr when the table does not hold it.
    const void* Find(std::string_view library, std::string_view function) const;
    const void* Find(std::string_view library, std::uint16_t ordinal) const;

private:
    std::map<std::pair<std::string, std::string>, const void*, std::less<>> m_byName;
    std::map<std::pair<std::string, std::uint16_t>, const void*, std::less<>> m_byOrdinal;
};

} // namespace ta

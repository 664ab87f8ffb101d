#include "MappedPages.h"

#include <sys/mman.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ta::test {

std::optional<std::string> PagePermissions(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const std::size_t dash = range.find('-');
        const std::uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (address >= from && address < to)
            return permissions;
    }
    return std::nullopt;
}

std::uint64_t FreeAddress(bool low) {
    constexpr std::size_t kSize = 0x10000;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (low)
        flags |= MAP_32BIT;
    void* at = mmap(nullptr, kSize, PROT_NONE, flags, -1, 0);
    if (at == MAP_FAILED)
        throw std::runtime_error("no free address range");
    munmap(at, kSize);
    return reinterpret_cast<std::uintptr_t>(at);
}

} // namespace ta::test

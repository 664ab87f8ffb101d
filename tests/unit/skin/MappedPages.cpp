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
    // Far from where the system and the sanitizers' allocators place their own mappings, so the
    // range is still free when the test maps its image there a moment later.
    static std::uint64_t nextLow = 0x30000000;
    static std::uint64_t nextHigh = 0x3a0000000000;
    std::uint64_t& next = low ? nextLow : nextHigh;
    constexpr std::size_t kSize = 0x10000;
    for (int attempt = 0; attempt < 256; ++attempt) {
        const std::uint64_t candidate = next;
        next += 0x100000;
        void* at = mmap(reinterpret_cast<void*>(candidate), kSize, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (at == MAP_FAILED)
            continue;
        munmap(at, kSize);
        if (reinterpret_cast<std::uintptr_t>(at) == candidate)
            return candidate;
    }
    throw std::runtime_error("no free address range");
}

} // namespace ta::test

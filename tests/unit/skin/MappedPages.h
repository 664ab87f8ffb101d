#pragma once
// What the process has mapped, read from /proc/self/maps, for checking the loader's mappings.

#include <cstdint>
#include <optional>
#include <string>

namespace ta::test {

// The permissions ("r-xp" and so on) of the mapping holding `address`; nullopt when unmapped.
std::optional<std::string> PagePermissions(std::uintptr_t address);

// A page-aligned address with 64 KiB free behind it, a new one each time (below 4 GiB when `low`,
// for 32-bit images).
std::uint64_t FreeAddress(bool low = false);

} // namespace ta::test

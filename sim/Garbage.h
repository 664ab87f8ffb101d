#pragma once
// The bytes of a garbage answer: random, but never JSON (nor any text), whatever the draw. A
// random first byte could be a digit, and a NUL after it ends the text a parser reads: "5".

#include <cstdint>
#include <random>
#include <string>

namespace ta::sim {

inline std::string GarbageBytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::mt19937 rng{seed};
    for (auto& b : bytes)
        b = static_cast<char>(rng() & 0xFF);
    if (!bytes.empty())
        bytes[0] = '\xFF'; // starts no JSON value and no UTF-8 character
    return bytes;
}

} // namespace ta::sim

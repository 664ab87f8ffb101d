#pragma once
// The memory a library image is mapped into: reserved whole, protected page by page, freed whole.

#include <cstddef>
#include <cstdint>

namespace ta {

std::size_t ImagePageSize();

// Reserves `size` bytes, zero-filled, readable and writable: at `preferred` when that range is
// free, anywhere else otherwise (below 4 GiB when `below4GiB`, for images with 32-bit pointers,
// where the system allows it). nullptr when both fail.
std::uint8_t* ReserveImagePages(std::size_t size, std::uint64_t preferred, bool below4GiB);

// Sets the access of whole pages; they always stay readable.
bool ProtectImagePages(std::uint8_t* at, std::size_t size, bool write, bool execute);

bool FreeImagePages(std::uint8_t* base, std::size_t size);

} // namespace ta

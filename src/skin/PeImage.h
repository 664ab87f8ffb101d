#pragma once
// The headers of a Windows library image (PE32 or PE32+), read with bounds on every field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ta::pe {

inline constexpr std::uint16_t kMachineI386 = 0x014c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kMagicPe32 = 0x010b;
inline constexpr std::uint16_t kMagicPe32Plus = 0x020b;
inline constexpr std::uint16_t kFileExecutable = 0x0002;
inline constexpr std::uint16_t kFileDll = 0x2000;
inline constexpr std::uint32_t kSectionExecute = 0x20000000;
inline constexpr std::uint32_t kSectionRead = 0x40000000;
inline constexpr std::uint32_t kSectionWrite = 0x80000000;
inline constexpr int kDirectoryExport = 0;
inline constexpr int kDirectoryImport = 1;
inline constexpr int kDirectoryBaseReloc = 5;
inline constexpr std::uint16_t kRelocAbsolute = 0;
inline constexpr std::uint16_t kRelocHighLow = 3;
inline constexpr std::uint16_t kRelocDir64 = 10;
// Larger images are refused: far above any real library of this kind, and it keeps a broken
// size field from reserving gigabytes.
inline constexpr std::uint64_t kMaxImageSize = 64u << 20;

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t characteristics = 0;
};

struct Directory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct Headers {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    bool plus = false; // PE32+ (64-bit fields)
    std::uint64_t imageBase = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t entryPoint = 0;
    std::uint64_t headersSize = 0; // DOS header through the section table
    std::uint64_t imageSize = 0;   // SizeOfImage, grown to cover the headers and every section
    std::vector<Section> sections;
    std::array<Directory, 16> directories{};

    bool IsDll() const { return (characteristics & kFileDll) != 0; }
    std::size_t PointerSize() const { return plus ? 8 : 4; }
};

// Reads and checks the headers of `block`; nullopt when anything is missing, inconsistent or
// runs past the block.
std::optional<Headers> ReadHeaders(std::span<const std::uint8_t> block);

// Bounded little-endian reads from a byte range: nullopt when [offset, offset + sizeof(T)) does
// not lie inside it.
template <typename T>
std::optional<T> Read(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A NUL-terminated text at `offset` that ends inside `bytes`; nullopt otherwise.
std::optional<std::string_view> ReadText(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Whether [offset, offset + length) lies inside a range of `size` bytes (no overflow).
inline bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

} // namespace ta::pe

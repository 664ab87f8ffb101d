#include "skin/PeImage.h"

#include <algorithm>

namespace ta::pe {

namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kFileHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
// Bytes of the optional header before its data directories.
constexpr std::uint64_t kOptionalFixedPe32 = 96;
constexpr std::uint64_t kOptionalFixedPe32Plus = 112;

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

std::optional<std::string_view> ReadText(std::span<const std::uint8_t> bytes,
                                         std::uint64_t offset) {
    if (offset >= bytes.size())
        return std::nullopt;
    const auto* start = bytes.data() + offset;
    const auto* end = static_cast<const std::uint8_t*>(
        std::memchr(start, 0, static_cast<std::size_t>(bytes.size() - offset)));
    if (end == nullptr)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(start),
                            static_cast<std::size_t>(end - start));
}

std::optional<Headers> ReadHeaders(std::span<const std::uint8_t> block) {
    if (block.size() < kDosHeaderSize)
        return std::nullopt;
    if (block[0] != 'M' || block[1] != 'Z')
        return std::nullopt;
    const std::uint64_t nt = *Read<std::uint32_t>(block, 0x3c);
    const std::uint64_t fileHeader = nt + 4;
    const std::uint64_t optional = fileHeader + kFileHeaderSize;
    if (!Inside(nt, 4 + kFileHeaderSize + 2, block.size()))
        return std::nullopt;
    if (*Read<std::uint32_t>(block, nt) != 0x00004550) // "PE\0\0"
        return std::nullopt;

    Headers headers;
    headers.machine = *Read<std::uint16_t>(block, fileHeader);
    const std::uint16_t sectionCount = *Read<std::uint16_t>(block, fileHeader + 2);
    const std::uint16_t optionalSize = *Read<std::uint16_t>(block, fileHeader + 16);
    headers.characteristics = *Read<std::uint16_t>(block, fileHeader + 18);
    if ((headers.characteristics & kFileExecutable) == 0)
        return std::nullopt;

    const std::uint16_t magic = *Read<std::uint16_t>(block, optional);
    if (magic == kMagicPe32 && headers.machine == kMachineI386)
        headers.plus = false;
    else if (magic == kMagicPe32Plus && headers.machine == kMachineAmd64)
        headers.plus = true;
    else
        return std::nullopt;
    const std::uint64_t fixed = headers.plus ? kOptionalFixedPe32Plus : kOptionalFixedPe32;
    if (optionalSize < fixed || !Inside(optional, optionalSize, block.size()))
        return std::nullopt;

    headers.entryPoint = *Read<std::uint32_t>(block, optional + 16);
    headers.imageBase = headers.plus ? *Read<std::uint64_t>(block, optional + 24)
                                     : *Read<std::uint32_t>(block, optional + 28);
    headers.sectionAlignment = *Read<std::uint32_t>(block, optional + 32);
    const std::uint32_t sizeOfImage = *Read<std::uint32_t>(block, optional + 56);
    const std::uint32_t directoryCount = *Read<std::uint32_t>(block, optional + fixed - 4);
    const std::uint64_t usedDirectories = std::min<std::uint64_t>(directoryCount, 16);
    if (optionalSize < fixed + 8 * usedDirectories)
        return std::nullopt;
    for (std::uint64_t i = 0; i < usedDirectories; ++i) {
        headers.directories[i].rva = *Read<std::uint32_t>(block, optional + fixed + 8 * i);
        headers.directories[i].size = *Read<std::uint32_t>(block, optional + fixed + 8 * i + 4);
    }
    const std::uint32_t alignment = headers.sectionAlignment;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return std::nullopt;

    const std::uint64_t table = optional + optionalSize;
    if (!Inside(table, kSectionHeaderSize * sectionCount, block.size()))
        return std::nullopt;
    headers.headersSize = table + kSectionHeaderSize * sectionCount;

    // The image covers SizeOfImage, the headers and every section, whichever reaches furthest.
    std::uint64_t imageSize = std::max<std::uint64_t>(sizeOfImage, headers.headersSize);
    headers.sections.reserve(sectionCount);
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = table + kSectionHeaderSize * i;
        Section section;
        section.virtualSize = *Read<std::uint32_t>(block, at + 8);
        section.virtualAddress = *Read<std::uint32_t>(block, at + 12);
        section.rawSize = *Read<std::uint32_t>(block, at + 16);
        section.rawOffset = *Read<std::uint32_t>(block, at + 20);
        section.characteristics = *Read<std::uint32_t>(block, at + 36);
        const std::uint64_t end =
            std::uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize);
        imageSize = std::max(imageSize, AlignUp(end, alignment));
        headers.sections.push_back(section);
    }
    if (imageSize > kMaxImageSize)
        return std::nullopt;
    headers.imageSize = imageSize;
    return headers;
}

} // namespace ta::pe

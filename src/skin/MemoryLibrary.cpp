#include "skin/MemoryLibrary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "skin/ImageCall.h"
#include "skin/ImagePages.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ta {

namespace {

constexpr std::uint32_t kProcessDetach = 0;
constexpr std::uint32_t kProcessAttach = 1;

// An image being loaded: freed again unless the load gets through.
class Mapping {
public:
    Mapping(std::uint8_t* base, std::size_t size) : m_base(base), m_size(size) {}
    ~Mapping() {
        if (m_base != nullptr)
            FreeImagePages(m_base, m_size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::uint8_t* Base() const { return m_base; }
    std::size_t Size() const { return m_size; }
    std::span<std::uint8_t> Bytes() const { return {m_base, m_size}; }
    std::uint8_t* Release() { return std::exchange(m_base, nullptr); }

private:
    std::uint8_t* m_base;
    std::size_t m_size;
};

bool CopySections(const pe::Headers& headers, std::span<const std::uint8_t> block,
                  const Mapping& image) {
    std::memcpy(image.Base(), block.data(), headers.headersSize);
    for (const pe::Section& section : headers.sections) {
        if (section.rawSize == 0 || section.virtualAddress == 0)
            continue; // no raw data: the pages stay zero
        if (!pe::Inside(section.rawOffset, section.rawSize, block.size()))
            return false;
        // The image size covers every section's virtual address plus its raw size.
        std::memcpy(image.Base() + section.virtualAddress, block.data() + section.rawOffset,
                    section.rawSize);
    }
    return true;
}

// Walks the base relocations (also at delta 0, so a broken table is refused either way).
bool Relocate(const pe::Headers& headers, const Mapping& image) {
    const pe::Directory directory = headers.directories[pe::kDirectoryBaseReloc];
    if (directory.size == 0)
        return true;
    const std::span<std::uint8_t> bytes = image.Bytes();
    if (!pe::Inside(directory.rva, directory.size, bytes.size()))
        return false;
    const std::uint64_t delta = reinterpret_cast<std::uintptr_t>(image.Base()) - headers.imageBase;
    const std::uint64_t end = std::uint64_t{directory.rva} + directory.size;
    std::uint64_t block = directory.rva;
    while (end - block >= 8) {
        const std::uint32_t page = *pe::Read<std::uint32_t>(bytes, block);
        const std::uint32_t blockSize = *pe::Read<std::uint32_t>(bytes, block + 4);
        if (page == 0)
            break;
        if (blockSize < 8 || blockSize > end - block)
            return false;
        for (std::uint64_t at = block + 8; at + 2 <= block + blockSize; at += 2) {
            const std::uint16_t entry = *pe::Read<std::uint16_t>(bytes, at);
            const std::uint16_t type = entry >> 12;
            const std::uint64_t target = std::uint64_t{page} + (entry & 0x0fff);
            if (type == pe::kRelocHighLow) {
                if (!pe::Inside(target, 4, bytes.size()))
                    return false;
                std::uint32_t value;
                std::memcpy(&value, bytes.data() + target, 4);
                value += static_cast<std::uint32_t>(delta);
                std::memcpy(bytes.data() + target, &value, 4);
            } else if (type == pe::kRelocDir64 && headers.plus) {
                if (!pe::Inside(target, 8, bytes.size()))
                    return false;
                std::uint64_t value;
                std::memcpy(&value, bytes.data() + target, 8);
                value += delta;
                std::memcpy(bytes.data() + target, &value, 8);
            }
            // Type 0 fills a block up to a multiple of four bytes; other types are left alone.
        }
        block += blockSize;
    }
    return true;
}

const void* ResolveImport(const ImportTable* table, std::string_view library,
                          std::optional<std::uint16_t> ordinal, std::string_view name) {
    if (table != nullptr)
        return ordinal ? table->Find(library, *ordinal) : table->Find(library, name);
#ifdef _WIN32
    HMODULE module = LoadLibraryA(std::string(library).c_str());
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<const void*>(ordinal
                                             ? GetProcAddress(module, MAKEINTRESOURCEA(*ordinal))
                                             : GetProcAddress(module, std::string(name).c_str()));
#else
    return nullptr;
#endif
}

bool LibraryKnown(const ImportTable* table, std::string_view library) {
    if (table != nullptr)
        return table->HasLibrary(library);
#ifdef _WIN32
    return true; // the system loader answers per function
#else
    return false;
#endif
}

bool ResolveImports(const pe::Headers& headers, const Mapping& image, const ImportTable* table) {
    const pe::Directory directory = headers.directories[pe::kDirectoryImport];
    if (directory.rva == 0)
        return true;
    const std::span<std::uint8_t> bytes = image.Bytes();
    const std::uint64_t width = headers.PointerSize();
    const std::uint64_t ordinalFlag = headers.plus ? (1ull << 63) : (1ull << 31);
    for (std::uint64_t descriptor = directory.rva;; descriptor += 20) {
        if (!pe::Inside(descriptor, 20, bytes.size()))
            return false;
        const std::uint32_t lookup = *pe::Read<std::uint32_t>(bytes, descriptor);
        const std::uint32_t nameRva = *pe::Read<std::uint32_t>(bytes, descriptor + 12);
        const std::uint32_t addresses = *pe::Read<std::uint32_t>(bytes, descriptor + 16);
        if (addresses == 0)
            break;
        const auto library = pe::ReadText(bytes, nameRva);
        if (!library || !LibraryKnown(table, *library))
            return false;
        // Names come from the lookup table when there is one: the address table may hold
        // addresses bound ahead of time.
        const std::uint64_t names = lookup != 0 ? lookup : addresses;
        for (std::uint64_t i = 0;; ++i) {
            const std::uint64_t from = names + i * width;
            const std::uint64_t slot = addresses + i * width;
            if (!pe::Inside(from, width, bytes.size()) || !pe::Inside(slot, width, bytes.size()))
                return false;
            const std::uint64_t entry = headers.plus ? *pe::Read<std::uint64_t>(bytes, from)
                                                     : *pe::Read<std::uint32_t>(bytes, from);
            if (entry == 0)
                break;
            const void* address = nullptr;
            if ((entry & ordinalFlag) != 0) {
                address = ResolveImport(table, *library, static_cast<std::uint16_t>(entry), {});
            } else {
                if (entry >= bytes.size())
                    return false;
                const auto name = pe::ReadText(bytes, entry + 2); // after the 2-byte hint
                if (!name)
                    return false;
                address = ResolveImport(table, *library, std::nullopt, *name);
            }
            const auto value = reinterpret_cast<std::uintptr_t>(address);
            if (address == nullptr || (width == 4 && value > UINT32_MAX))
                return false;
            if (width == 8) {
                const std::uint64_t wide = value;
                std::memcpy(bytes.data() + slot, &wide, 8);
            } else {
                const auto narrow = static_cast<std::uint32_t>(value);
                std::memcpy(bytes.data() + slot, &narrow, 4);
            }
        }
    }
    return true;
}

// Each page gets the access its sections ask for (several small sections may share a page:
// then the union). Pages stay readable, since exports are looked up anywhere in the image.
bool Protect(const pe::Headers& headers, const Mapping& image) {
    const std::size_t page = ImagePageSize();
    const std::size_t pages = image.Size() / page;
    std::vector<std::uint8_t> access(pages, 0); // bit 0 write, bit 1 execute
    for (const pe::Section& section : headers.sections) {
        if (section.virtualAddress == 0)
            continue;
        const std::uint64_t end =
            std::uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize);
        const std::uint8_t wanted = ((section.characteristics & pe::kSectionWrite) != 0 ? 1 : 0) |
                                    ((section.characteristics & pe::kSectionExecute) != 0 ? 2 : 0);
        for (std::uint64_t p = section.virtualAddress / page; p < pages && p * page < end; ++p)
            access[p] |= wanted;
    }
    for (std::size_t first = 0; first < pages;) {
        std::size_t last = first + 1;
        while (last < pages && access[last] == access[first])
            ++last;
        if (!ProtectImagePages(image.Base() + first * page, (last - first) * page,
                               (access[first] & 1) != 0, (access[first] & 2) != 0))
            return false;
        first = last;
    }
    return true;
}

// An ordinal written as the program would write the number: digits only, no leading zero.
std::optional<std::uint64_t> ParseOrdinal(std::string_view name) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

MemoryLibrary::~MemoryLibrary() {
    Unload();
}

bool MemoryLibrary::LoadFromMemory(std::span<const std::uint8_t> block,
                                   const LibraryLoadOptions& options) {
    if (!Unload())
        return false;
    const std::optional<pe::Headers> headers = pe::ReadHeaders(block);
    if (!headers)
        return false;
    // Checked before anything of the image runs: code for another processor never does.
    if (options.runCode && headers->machine != NativeImageMachine())
        return false;
    const std::size_t page = ImagePageSize();
    const std::size_t size = (headers->imageSize + page - 1) / page * page;
    std::uint8_t* base = ReserveImagePages(size, headers->imageBase, !headers->plus);
    if (base == nullptr)
        return false;
    Mapping image(base, size);
    if (!CopySections(*headers, block, image) || !Relocate(*headers, image) ||
        !ResolveImports(*headers, image, options.imports) || !Protect(*headers, image))
        return false;

    const std::uint32_t entry = headers->entryPoint;
    const bool callsEntry = options.runCode && headers->IsDll() && entry != 0;
    if (callsEntry) {
        if (entry >= size)
            return false;
        const auto address = reinterpret_cast<std::uintptr_t>(base) + entry;
        const auto module = reinterpret_cast<std::uintptr_t>(base);
        if (!CallImageEntryPoint(address, module, kProcessAttach)) {
            CallImageEntryPoint(address, module, kProcessDetach);
            return false;
        }
    }
    m_base = image.Release();
    m_size = size;
    m_runsCode = options.runCode;
    m_dll = headers->IsDll();
    m_entryPoint = entry;
    m_exports = headers->directories[pe::kDirectoryExport];
    return true;
}

bool MemoryLibrary::Unload() {
    if (m_base == nullptr)
        return true;
    if (m_runsCode && m_dll && m_entryPoint != 0)
        CallImageEntryPoint(Base() + m_entryPoint, Base(), kProcessDetach);
    if (!FreeImagePages(m_base, m_size))
        return false;
    m_base = nullptr;
    m_size = 0;
    return true;
}

std::uintptr_t MemoryLibrary::GetExport(std::string_view name) const {
    if (m_base == nullptr || m_exports.size == 0)
        return 0;
    if (const auto ordinal = ParseOrdinal(name))
        return ExportByOrdinal(*ordinal);
    return ExportByName(name);
}

std::uintptr_t MemoryLibrary::ExportByOrdinal(std::uint64_t ordinal) const {
    const auto image = Image();
    if (!pe::Inside(m_exports.rva, 40, image.size()))
        return 0;
    const std::uint32_t ordinalBase = *pe::Read<std::uint32_t>(image, m_exports.rva + 16);
    const std::uint32_t functions = *pe::Read<std::uint32_t>(image, m_exports.rva + 20);
    const std::uint32_t table = *pe::Read<std::uint32_t>(image, m_exports.rva + 28);
    if (ordinal < ordinalBase || ordinal - ordinalBase >= functions)
        return 0;
    const auto entry = pe::Read<std::uint32_t>(image, table + 4 * (ordinal - ordinalBase));
    if (!entry || *entry == 0 || *entry >= image.size())
        return 0;
    return Base() + *entry;
}

std::uintptr_t MemoryLibrary::ExportByName(std::string_view name) const {
    const auto image = Image();
    if (!pe::Inside(m_exports.rva, 40, image.size()))
        return 0;
    const std::uint32_t functions = *pe::Read<std::uint32_t>(image, m_exports.rva + 20);
    const std::uint32_t names = *pe::Read<std::uint32_t>(image, m_exports.rva + 24);
    const std::uint32_t functionTable = *pe::Read<std::uint32_t>(image, m_exports.rva + 28);
    const std::uint32_t nameTable = *pe::Read<std::uint32_t>(image, m_exports.rva + 32);
    const std::uint32_t ordinalTable = *pe::Read<std::uint32_t>(image, m_exports.rva + 36);
    if (!pe::Inside(nameTable, 4ull * names, image.size()) ||
        !pe::Inside(ordinalTable, 2ull * names, image.size()))
        return 0;
    for (std::uint64_t i = 0; i < names; ++i) {
        const auto text = pe::ReadText(image, *pe::Read<std::uint32_t>(image, nameTable + 4 * i));
        if (!text || *text != name)
            continue;
        const std::uint16_t index = *pe::Read<std::uint16_t>(image, ordinalTable + 2 * i);
        if (index >= functions)
            return 0;
        const auto entry = pe::Read<std::uint32_t>(image, functionTable + 4ull * index);
        if (!entry || *entry == 0 || *entry >= image.size())
            return 0;
        return Base() + *entry;
    }
    return 0;
}

std::optional<std::intptr_t> MemoryLibrary::Call(std::string_view name,
                                                 std::span<const std::intptr_t> args) const {
    if (!m_runsCode || args.size() > kMaxImageCallArguments)
        return std::nullopt;
    const std::uintptr_t address = GetExport(name);
    if (address == 0)
        return std::nullopt;
    return CallImageFunction(address, args);
}

} // namespace ta

#pragma once
// A Windows library image (PE32 or PE32+) mapped from a byte block in memory, without writing it
// to disk and without the system's library loader, and its exports.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "skin/ImportTable.h"
#include "skin/PeImage.h"

namespace ta {

struct LibraryLoadOptions {
    // Where imports are found. Without a table: the system loader on Windows, nothing elsewhere
    // (an image with imports is then refused).
    const ImportTable* imports = nullptr;
    // False maps the image without ever running any of its code: no entry point at load or
    // unload, and Call answers nothing. Images of another processor are accepted then.
    bool runCode = true;
};

class MemoryLibrary {
public:
    MemoryLibrary() = default;
    ~MemoryLibrary();
    MemoryLibrary(const MemoryLibrary&) = delete;
    MemoryLibrary& operator=(const MemoryLibrary&) = delete;

    // Maps the image in `block` (unloading any image held before); true on success. A block that
    // fails a check is refused without any of its code being run and leaves nothing mapped.
    bool LoadFromMemory(std::span<const std::uint8_t> block,
                        const LibraryLoadOptions& options = {});
    // Detaches and frees the image; true when nothing is mapped afterwards.
    bool Unload();
    // The address of an export, or 0. A name that is a decimal number (written without sign or
    // leading zeros) is an ordinal; other names match exactly. A forwarded export answers the
    // address of its forwarding text, like any other entry.
    std::uintptr_t GetExport(std::string_view name) const;
    // Calls an export with up to ten integer arguments; nullopt when it is not found, the image
    // was only mapped, or there are too many arguments.
    std::optional<std::intptr_t> Call(std::string_view name,
                                      std::span<const std::intptr_t> args) const;

    std::uintptr_t Base() const { return reinterpret_cast<std::uintptr_t>(m_base); }
    std::size_t Size() const { return m_size; }

private:
    std::span<const std::uint8_t> Image() const { return {m_base, m_size}; }
    std::uintptr_t ExportByOrdinal(std::uint64_t ordinal) const;
    std::uintptr_t ExportByName(std::string_view name) const;

    std::uint8_t* m_base = nullptr;
    std::size_t m_size = 0;
    bool m_runsCode = false;
    bool m_dll = false;
    std::uint32_t m_entryPoint = 0;
    pe::Directory m_exports;
};

} // namespace ta

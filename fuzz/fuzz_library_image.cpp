// The in-memory library loader on arbitrary blocks: mapped only (no code of the image ever runs),
// then its exports looked up. Seeds: build the fuzz_library_image_seeds target and run it with the
// corpus folder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "skin/MemoryLibrary.h"

namespace {

const ta::ImportTable& Imports() {
    // Addresses below 4 GiB fit the address slots of 32-bit images too; nothing calls them.
    static const ta::ImportTable table = [] {
        ta::ImportTable imports;
        const auto fake = [](std::uintptr_t address) {
            return reinterpret_cast<const void*>(address);
        };
        imports.Add("host.dll", "RecordEntry", fake(0x1000));
        imports.Add("host.dll", "Seven", fake(0x2000));
        imports.Add("host.dll", "RecordTen", fake(0x3000));
        imports.Add("host.dll", 5, fake(0x4000));
        imports.Add("engine.dll", "SkinH_SetAero", fake(0x5000));
        return imports;
    }();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ta::MemoryLibrary library;
    const ta::LibraryLoadOptions mapOnly{.imports = &Imports(), .runCode = false};
    if (!library.LoadFromMemory(std::span(data, size), mapOnly))
        return 0;
    if (library.Base() == 0 || library.Size() == 0)
        __builtin_trap();
    for (std::string_view name : {"SkinH_AttachRes", "SkinH_AdjustAero", "SkinH_SetAero", "Answer",
                                  "Forwarded", "0", "1", "2", "5", "65535", "4294967295"}) {
        const std::uintptr_t found = library.GetExport(name);
        // Whatever an export table says, an answer lies inside the image.
        if (found != 0 && (found < library.Base() || found >= library.Base() + library.Size()))
            __builtin_trap();
    }
    if (!library.Unload() || library.Base() != 0)
        __builtin_trap();
    return 0;
}

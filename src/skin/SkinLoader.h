#pragma once
// The skin engine library carried inside the program: mapped at start, then asked to attach its
// skin to the windows. Builds carry no such library unless the builder supplies one, and then
// nothing is mapped or called.

#include <cstdint>
#include <span>
#include <string_view>

#include "skin/MemoryLibrary.h"

namespace ta {

// The library and skin data blocks built into the program; empty unless the build embeds them.
std::span<const std::uint8_t> BuiltInSkinLibrary();
std::span<const std::uint8_t> BuiltInSkinData();

class SkinLoader {
public:
    // Maps `library` and keeps `skinData` (which must outlive the loader) for ApplySkin; false,
    // with nothing mapped, when the block is empty or refused.
    bool MapLibrary(std::span<const std::uint8_t> library, std::span<const std::uint8_t> skinData,
                    const ImportTable* imports = nullptr);
    // Attaches the skin data and switches on the aero effect at strength `aero`, calling each of
    // the engine's three functions only when the library exports it. Their answers do not matter.
    void ApplySkin(int aero = 6) const;

    const MemoryLibrary& Library() const { return m_library; }

private:
    MemoryLibrary m_library;
    std::span<const std::uint8_t> m_skinData;
};

} // namespace ta

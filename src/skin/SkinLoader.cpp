/*
 * Keeps an engine library mapped from a memory block and drives it through functions looked up by
 * name. MapLibrary comes first: ApplySkin takes its address and length from the view stored there.
 */
#include "skin/SkinLoader.h"

#include <array>

namespace ta {

bool SkinLoader::MapLibrary(std::span<const std::uint8_t> library,
                            std::span<const std::uint8_t> skinData, const ImportTable* imports) {
    m_skinData = skinData;
    // An empty block also unloads what an earlier call mapped.
    if (library.empty()) {
        m_library.Unload();
        return false;
    }
    LibraryLoadOptions options;
    options.imports = imports;
    return m_library.LoadFromMemory(library, options);
}

void SkinLoader::ApplySkin(int aero) const {
    // The call passes integers, so the address goes as one.
    const auto data =
        static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(m_skinData.data()));
    const auto length = static_cast<std::intptr_t>(m_skinData.size());
    // The skin from memory: its bytes and length, no text, three zero options.
    const std::array<std::intptr_t, 6> attach{data, length, 0, 0, 0, 0};
    const std::array<std::intptr_t, 9> adjust{255, 0, 0, aero, 0, 0, 0, 0, 0};
    const std::array<std::intptr_t, 1> enable{1};
    m_library.Call("SkinH_AttachRes", attach);
    m_library.Call("SkinH_AdjustAero", adjust);
    m_library.Call("SkinH_SetAero", enable);
}

} // namespace ta

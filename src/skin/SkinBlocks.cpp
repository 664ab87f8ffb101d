// Built without a skin library: both blocks are empty, so nothing is mapped and nothing called.
#include "skin/SkinLoader.h"

namespace ta {

std::span<const std::uint8_t> BuiltInSkinLibrary() {
    return {};
}

std::span<const std::uint8_t> BuiltInSkinData() {
    return {};
}

} // namespace ta

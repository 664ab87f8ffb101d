// Built with a skin library and skin data supplied by the builder (TA_SKIN_LIBRARY, TA_SKIN_DATA).
#include <string_view>

#include "skin/SkinLoader.h"

namespace ta {

std::string_view EmbeddedSkinLibrary();
std::string_view EmbeddedSkinData();

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::span<const std::uint8_t> BuiltInSkinLibrary() {
    return Bytes(EmbeddedSkinLibrary());
}

std::span<const std::uint8_t> BuiltInSkinData() {
    return Bytes(EmbeddedSkinData());
}

} // namespace ta

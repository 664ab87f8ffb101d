#pragma once
// The built-in skin: the Fusion style with the program's style sheet, for every window, and the
// hook for a skin engine library a builder may build in (none by default).

namespace ta {

// Applies the skin to the whole application (and has a mapped skin engine attach its own); false
// (windows stay plain) when the style sheet cannot be read.
bool ApplySkin();

// Maps the built-in skin engine library, if the build carries one; once, before any window exists.
// ApplySkin then asks it to attach its skin. Without one nothing is mapped and nothing called.
void MapSkinLibrary();

} // namespace ta

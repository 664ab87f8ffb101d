#pragma once
// The built-in skin: the Fusion style with the program's style sheet, for every window.

namespace ta {

// Applies the skin to the whole application; false (windows stay plain) when the style sheet
// cannot be read.
bool ApplySkin();

} // namespace ta

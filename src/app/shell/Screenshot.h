#pragma once
// --screenshot: both windows drawn to PNG files, for the documentation and for checking the
// layout by eye.

#include <QString>

namespace ta {

// Writes main-window.png (page 1), main-window-page2.png ... main-window-page5.png,
// main-window-captcha.png (the captcha panel shown) and confirm-window.png into `dir`.
// Returns an error text, empty on success.
QString RenderScreenshots(const QString& dir);

} // namespace ta

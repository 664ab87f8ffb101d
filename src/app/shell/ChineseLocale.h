#pragma once
// Qt's own texts (the calendar pop-up, standard buttons, context menus) in Chinese, as the rest
// of the window is.

class QCoreApplication;

namespace ta {

// Sets the Chinese (China) locale as the default and installs the Chinese translations that Qt
// ships (package qt6-translations-l10n). Returns false when those are not installed: the locale
// is set all the same (day and month names), the standard buttons stay English.
bool InstallChineseLocale(QCoreApplication& app);

} // namespace ta

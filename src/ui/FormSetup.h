#pragma once
// What a form needs beyond what uic sets: list-view column widths kept in the forms, a client area
// that holds every control, and font fallbacks for the Windows faces the forms name.

#include <QSize>
#include <QString>

class QWidget;

namespace ta {

// Every QTreeWidget below `root` with a "columnWidths" property ("60,65,...") gets those widths.
void ApplyColumnWidths(QWidget* root);

// Every QLabel below `root` shows its text as plain text: texts from the site reach labels, and
// rich text there could load files or open links.
void MakeLabelsPlainText(QWidget* root);

// A tool tip that shows `text` as the characters it is: tips are rich text whenever they look
// like it, and a site's text there could load a local file or /dev/zero. Every tip set from a
// text of the site or the traveller goes through here. Empty stays empty (no tip).
QString PlainTip(const QString& text);

// Fixes a top-level window's client area at its form's size, or larger where its controls (placed
// absolutely) need more room; the window manager's frame comes around it, never out of it.
void FitToControls(QWidget* window);

// Maps the faces the forms name (宋体, 新宋体, 楷体, 黑体, 微软雅黑) to faces Linux has.
void InstallFontFallbacks();

// Loads the pictures' and forms' resources of this library (needed once, from a static build).
void InitUiResources();

} // namespace ta

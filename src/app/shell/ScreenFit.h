#pragma once
// A top-level window opens within the screen's available room (its frame included): at its start
// size and place when they fit, else as large as the room allows and moved into it. Once the
// window manager has told the frame, the window is fitted again; after that it is the user's.

#include <QPoint>

class QWidget;

namespace ta {

// `window`'s size now is its start size; `place` is where its frame's top-left corner goes when
// the window fits there. A screen smaller than the window's least size leaves it as it is.
void OpenWithinScreen(QWidget* window, QPoint place);

} // namespace ta

#pragma once
// The program-wide state: made before the main window, released after it.

#include "config/Settings.h"

namespace ta {

struct Program {
    Settings settings;
};

} // namespace ta

#pragma once

#include <nlohmann/json.hpp>

namespace ta::sim {

// The built-in demo scenario (see the README).
nlohmann::json DemoScenarioJson();

} // namespace ta::sim

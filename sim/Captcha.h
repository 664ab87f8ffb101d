#pragma once

#include <set>
#include <string>
#include <vector>

namespace ta::sim {

// One captcha: a 293 x 190 JPEG with a 30-pixel prompt strip over 2 x 4 tiles.
struct Captcha {
    std::string jpeg;
    std::string prompt;             // the category asked for
    std::vector<std::string> words; // tile 1..8, left to right, top row first
    std::set<int> answer;           // tile numbers 1..8 the prompt asks for
};

// Draws a fresh captcha. Needs a QGuiApplication in the process (made in main()).
Captcha MakeCaptcha();

// Tile 1..8 of a coordinate pair in the picture below the strip, 0 when outside.
int TileAt(double x, double y);

// Parses randCode ("x,y,x,y..."); false when it is not an even list of numbers.
bool TilesOf(const std::string& randCode, std::set<int>& tiles);

// The answer coordinates a client sends for tile n (the middle of the tile).
std::string TileCoordinates(int tile);

} // namespace ta::sim

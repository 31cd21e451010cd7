// The characters of the screens' double-line frames (code page 437) and
// the pieces their lines are written from, so a frame line reads as its
// description: top(44) is 0xC9, 44 x 0xCD, 0xBB; sides(44) is 0xBA, 44
// transparent cells, 0xBA. A transparent cell (0) leaves the console as it
// is, which lets the areas painted first show through.
#pragma once

#include <string>

namespace kestrel::app {

constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kDouble = '\xCD', kSide = '\xBA', kLeftTee = '\xCC', kRightTee = '\xB9';
constexpr char kTransparent = '\0';

// n copies of c.
inline std::string run(char c, int n) { return std::string(static_cast<size_t>(n), c); }

inline std::string top(int inside) { return kTopLeft + run(kDouble, inside) + kTopRight; }
inline std::string sides(int inside) { return kSide + run(kTransparent, inside) + kSide; }
inline std::string divider(int inside) { return kLeftTee + run(kDouble, inside) + kRightTee; }
inline std::string bottom(int inside) { return kBottomLeft + run(kDouble, inside) + kBottomRight; }

}  // namespace kestrel::app

// SPDX-License-Identifier: GPL-2.0-or-later
// Cursor keys as the screen tests type them into a key script.
#pragma once

#include <string>

// The IBM PC's cursor keys by their second code alone: the screens take a
// typed H, P, K or M as the arrow itself.
namespace ibm_key {
inline const std::string UP = "H";
inline const std::string DOWN = "P";
inline const std::string LEFT = "K";
inline const std::string RIGHT = "M";
}  // namespace ibm_key

// The cursor keys as a terminal sends them (xterm's normal mode).
namespace term_key {
inline const std::string UP = "\x1b[A";
inline const std::string DOWN = "\x1b[B";
inline const std::string RIGHT = "\x1b[C";
inline const std::string LEFT = "\x1b[D";
}  // namespace term_key

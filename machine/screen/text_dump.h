#pragma once
// The text screen as text: its rows in UTF-8 (the code page 437 glyphs as Unicode), its
// attribute bytes as lowercase hex, and the final-text form that holds both.
#include <string>
#include <vector>

#include "machine/machine.h"

namespace quib::machine::screen {

// The rows of the page shown, each as many characters as the mode has columns. In a graphics
// mode both are error 5.
std::vector<std::string> text_rows(const Machine& m);
std::vector<std::string> attribute_rows(const Machine& m);

// The text rows, an empty line and the attribute rows, one line each; in a graphics mode the
// single line "graphics".
std::string final_text(const Machine& m);

}  // namespace quib::machine::screen

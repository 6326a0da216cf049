// Line and word helpers for the readers of text side files (C++ callers
// only; not part of the umbrella header).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tvk {
// Reads the next whole line, of any length, into *line without its line end
// (LF or CR LF); false at end of file.
bool ReadTextLine(FILE *file, std::string *line);

// The words of a text, separated by white space.
std::vector<std::string> SplitWords(std::string_view text);
}  // namespace tvk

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

// Reads the next word (separated by white space) of a file into *word;
// false at the end of the file or at a word longer than maxLength.
bool ReadWord(FILE *file, std::string *word, size_t maxLength);

// A whole text that is one decimal int (nothing before or after it, within
// the range of int).
bool ParseWholeInt(const std::string &text, int *value);
}  // namespace tvk

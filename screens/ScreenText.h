#pragma once
#include <string>
#include <vector>

#include "graphics/Text.h"

// Helpers shared by the local screens: text alpha, and the list files and
// folders that the selection screens load their fighters and arenas from.
namespace ScreenText {

// The font of every local screen.
extern const char* const FONT;

// Gives the text that alpha and builds its glyphs again: laid out anew when the text
// changed, otherwise only refilled (one set of glyphs, never two).
void setAlpha(UI::Text& text, float alpha);

// The names of a list file ("character/list.txt"): every non-empty line, a line ending at
// a carriage return or a line feed, blanks and tabs kept. False when the file cannot be
// read.
bool readList(const std::string& file, std::vector<std::string>& names);

// The entries of a folder on disk in the platform's listing order, without "." and "..";
// none when there is no such folder.
std::vector<std::string> listFolder(const std::string& folder);

// The whole text of a resource up to its first zero byte; empty when it cannot be read.
std::string readText(const std::string& file);

}  // namespace ScreenText

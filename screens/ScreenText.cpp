/*
 * Thin wrappers over Resource and Text for the selection screens: the readers turn a resource into
 * lines or one string and free the read buffer themselves, and setAlpha chooses between a fresh
 * layout and a refill.
 */
#include "screens/ScreenText.h"


#include "core/Parser.h"
#include "core/Resource.h"

const char* const ScreenText::FONT = "font/font_02.xml";

void ScreenText::setAlpha(UI::Text& text, float alpha) {
    text.alpha = alpha;
    if (text.dirty) {
        text.update();
        return;
    }
    text.buffer.clear();
    text.fill();
}

bool ScreenText::readList(const std::string& file, std::vector<std::string>& names) {
    char* bytes = Resource::read(file);
    // A missing resource leaves names untouched.
    if (!bytes) return false;
    Parser parser(bytes, "\r\n");
    delete[] bytes;
    // Lines are appended, so names already in the vector stay in front.
    for (int i = 0; i < parser.size(); ++i) names.push_back(parser.show(i));
    return true;
}

std::vector<std::string> ScreenText::listFolder(const std::string& folder) {
    std::vector<std::string> listing, names;
    Resource::listDir(folder, listing);
    for (const std::string& name : listing)
        if (name != "." && name != "..") names.push_back(name);
    return names;
}

std::string ScreenText::readText(const std::string& file) {
    char* bytes = Resource::read(file);
    if (!bytes) return std::string();
    std::string text(bytes);
    delete[] bytes;
    return text;
}

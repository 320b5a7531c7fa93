/*
 * Splits the text into (start, length) pairs in one pass, and reads copy substrings out of it.
 * Every edit changes the stored text and splits it again, so an index taken before an edit may
 * name another element after it.
 */
#include "core/Parser.h"

#include <cstdio>
#include <cstdlib>

#include "core/Print.h"

namespace {

// The runtime's atoi, without its undefined overflow: strtol narrowed to int.
int toInt(const std::string& s) { return static_cast<int>(strtol(s.c_str(), nullptr, 10)); }

}  // namespace

Parser::Parser(const std::string& text, const std::string& separators)
    : text_(text), separators_(separators) {
    parse();
}

void Parser::parse() {
    elements_.clear();
    int start = 0, length = 0;
    const int n = static_cast<int>(text_.size());
    // The loop runs one step past the end, where a zero byte acts as a separator and closes the
    // last element: "a,,bc" with "," gives (0,1) and (3,2).
    for (int i = 0; i <= n; ++i) {
        char c = i < n ? text_[i] : '\0';
        bool separator = c == '\0' || separators_.find(c) != std::string::npos;
        if (!separator) {
            if (length == 0) start = i;
            ++length;
        } else if (length > 0) {
            elements_.emplace_back(start, length);
            length = 0;
        }
    }
}

int Parser::size() const { return static_cast<int>(elements_.size()); }

std::string Parser::show(int i) const {
    if (!has(i)) {
        printNow("FAIL: Parser.show: Element %d nie istnieje\n", i);
        return std::string();
    }
    return text_.substr(elements_[i].first, elements_[i].second);
}

int Parser::val(int i) const {
    if (!has(i)) {
        printNow("FAIL: Parser.val: Element %d nie istnieje\n", i);
        return 0;
    }
    return toInt(show(i));
}

float Parser::valFloat(int i) const {
    if (!has(i)) {
        printNow("FAIL: Parser.val: Element %d nie istnieje\n", i);
        return 0;
    }
    return static_cast<float>(atof(show(i).c_str()));
}

bool Parser::isVal(int i) const {
    if (!has(i)) {
        printNow("FAIL: Parser.isVal: Element %d nie istnieje\n", i);
        return false;
    }
    std::string element = show(i);
    char canonical[16];
    // Round trip through int and back: "012" gives 12, whose text "12" differs, so it is not
    // canonical. 16 bytes hold the longest int text.
    snprintf(canonical, sizeof canonical, "%d", toInt(element));
    return element == canonical;
}

int Parser::find(const std::string& text) const {
    for (int i = 0; i < size(); ++i)
        if (text_.compare(elements_[i].first, elements_[i].second, text) == 0) return i;
    return -1;
}

void Parser::insert(int i, const std::string& text) {
    const int n = size();
    if (i < -1) return;
    // With elements "a" and "b" in "a b", insert(0, "x") puts "x " at position 2, giving "a x b".
    // i = -1 inserts at the first element's start.
    if (i <= n - 2) {
        std::string piece = text;
        if (!separators_.empty()) piece += separators_[0];
        text_.insert(elements_[i + 1].first, piece);
    } else {
        text_ += text;
    }
    parse();
}

void Parser::del(int i) {
    if (!has(i)) {
        printNow("FAIL: Parser.del: Element %d nie istnieje\n", i);
        return;
    }
    int start = elements_[i].first;
    // Erasing up to the next element's start also takes the separators after element i: "a,b,c"
    // with del(1) erases positions 2 and 3, giving "a,c".
    int end = has(i + 1) ? elements_[i + 1].first : start + elements_[i].second;
    text_.erase(start, end - start);
    parse();
}

void Parser::swap(int i, const std::string& text) {
    if (!has(i)) {
        printNow("FAIL: Parser.swap: Element %d nie istnieje\n", i);
        return;
    }
    // Re-inserting after element i - 1 puts the new text at index i: for "a b c", swap(1, "x")
    // goes through "a c" to "a x c".
    del(i);
    insert(i - 1, text);
}

void Parser::setText(const std::string& text) {
    text_ = text;
    parse();
}

Parser& Parser::operator=(const std::string& text) {
    setText(text);
    return *this;
}

Parser& Parser::operator=(const char* text) {
    setText(text ? text : "");
    return *this;
}

void Parser::setSeparators(const std::string& separators) {
    separators_ = separators;
    parse();
}

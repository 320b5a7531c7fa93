#pragma once
#include <string>
#include <utility>
#include <vector>

// Splits a text into elements: maximal runs of characters that are neither separator
// characters nor zero bytes. Elements are kept as (start, length) positions into the one
// text and copied out when read; every change to the text splits it again.
// An index outside 0..size()-1 prints one "FAIL: Parser.<op>: Element %d nie istnieje"
// line on standard output and gives an empty value or changes nothing.
class Parser {
public:
    Parser(const std::string& text, const std::string& separators);

    int size() const;
    std::string show(int i) const;
    std::string operator[](int i) const { return show(i); }
    int val(int i) const;
    float valFloat(int i) const;
    // The element is a canonical decimal int: 12, 0 and -7 are; 012, +5, -0, 1.5, 12a and
    // anything outside the int range are not.
    bool isVal(int i) const;
    // Index of the first element equal to the text, -1 when none is.
    int find(const std::string& text) const;

    // Inserts a new element after element i (i = -1: first), followed by the first
    // separator character; for i >= size()-1 the text is appended at the very end
    // without a separator. Indexes below -1 change nothing.
    void insert(int i, const std::string& text);
    // Removes element i and the separators after it (the last element: itself only).
    void del(int i);
    // Replaces element i.
    void swap(int i, const std::string& text);

    void setText(const std::string& text);
    Parser& operator=(const std::string& text);
    Parser& operator=(const char* text);
    void setSeparators(const std::string& separators);

    std::string text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    // (start, length) of every element, in text order.
    const std::vector<std::pair<int, int>>& positions() const { return elements_; }

private:
    void parse();
    bool has(int i) const { return i >= 0 && i < static_cast<int>(elements_.size()); }

    std::vector<std::pair<int, int>> elements_;
    std::string text_;
    std::string separators_;
};

/*
 * Checks Parser, which splits a text at any character from a separator set into elements with
 * known positions. Edits work on those positions, so they change the original text while keeping
 * its surrounding separators. The cases cover splitting, parsing numbers with isVal, val and
 * valFloat, inserting, deleting and swapping elements, find, and replacing the text or separators.
 * They also cover out-of-range indexes, which print a FAIL line to stdout, return a neutral value
 * and leave the text unchanged.
 */
#include "core/Parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace testsupport;

namespace {

// Gathers every element through show, so one EXPECT compares the whole split.
std::vector<std::string> elementsOf(const Parser& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.size(); ++i) out.push_back(p.show(i));
    return out;
}

typedef std::vector<std::string> Strings;
typedef std::vector<std::pair<int, int>> Positions;

}  // namespace

TEST(Parser, Splitting) {
    struct Case {
        std::string text, separators;
        Strings elements;
    };
    // Runs of separators never give empty elements, and a zero byte splits even when it is not in
    // the set. An empty set leaves the whole text as one element.
    const Case cases[] = {
        {"  a  bb c ", " ", {"a", "bb", "c"}},
        {"one\r\n\r\ntwo\r\n\nthree", "\r\n", {"one", "two", "three"}},
        {"", "\r\n", {}},
        {" \t \t", " \t", {}},
        {std::string("ab\0cd", 5), " ", {"ab", "cd"}},
        {"x=1;y=2", "=;", {"x", "1", "y", "2"}},
        {"no separators here", "", {"no separators here"}},
    };
    for (const Case& c : cases) {
        Parser p(c.text, c.separators);
        EXPECT_EQ(elementsOf(p), c.elements) << c.text;
    }
    Parser p("  a  bb c ", " ");
    // Each pair is (start, length): in "  a  bb c ", bb starts at 5 and is 2 long.
    EXPECT_EQ(p.positions(), (Positions{{2, 1}, {5, 2}, {8, 1}}));
}

TEST(Parser, Numbers) {
    struct Case {
        std::string text;
        bool isVal;
        int val;
    };
    // isVal accepts only a plain decimal int. val still returns a value when isVal rejects the
    // text: "12a" gives 12, "abc" gives 0 and 2147483648 gives -2147483648.
    const Case cases[] = {
        {"0", true, 0},         {"-12", true, -12},     {"2147483647", true, 2147483647},
        {"007", false, 7},      {"+5", false, 5},       {"-0", false, 0},
        {"2147483648", false, -2147483647 - 1},         {"1.5", false, 1},
        {"12a", false, 12},     {"abc", false, 0},
    };
    for (const Case& c : cases) {
        Parser p(c.text, " ");
        EXPECT_EQ(p.isVal(0), c.isVal) << c.text;
        EXPECT_EQ(p.val(0), c.val) << c.text;
    }
    Parser f("1.5 -0.25 x", " ");
    EXPECT_EQ(f.valFloat(0), 1.5f);
    EXPECT_EQ(f.valFloat(1), -0.25f);
    EXPECT_EQ(f.valFloat(2), 0.0f);
}

TEST(Parser, Editing) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(Parser&)> edit;
        std::string result;
        std::string separators = " ";
    };
    // insert(-1) puts the element and the first separator in front. Inserting after the last
    // index, or any later index, appends with no separator. del removes an element with the
    // separators after it, so deleting the last one leaves a trailing separator.
    const Case cases[] = {
        {"insert after 0", "a b c", [](Parser& p) { p.insert(0, "x"); }, "a x b c"},
        {"insert first", "a b c", [](Parser& p) { p.insert(-1, "x"); }, "x a b c"},
        {"insert after last", "a b c", [](Parser& p) { p.insert(2, "x"); }, "a b cx"},
        {"insert past the end", "a b c", [](Parser& p) { p.insert(9, "x"); }, "a b cx"},
        {"insert into nothing", "", [](Parser& p) { p.insert(-1, "x"); }, "x"},
        {"insert below -1", "a b", [](Parser& p) { p.insert(-2, "x"); }, "a b"},
        {"del middle", "a b c", [](Parser& p) { p.del(1); }, "a c"},
        {"del last", "a b c", [](Parser& p) { p.del(2); }, "a b "},
        {"del first with runs", "  a  b", [](Parser& p) { p.del(0); }, "  b"},
        {"swap middle", "a b c", [](Parser& p) { p.swap(1, "x"); }, "a x c"},
        {"swap last", "a b c", [](Parser& p) { p.swap(2, "x"); }, "a b x"},
        {"swap only", "a", [](Parser& p) { p.swap(0, "x"); }, "x"},
        {"insert uses the first separator", "a;b", [](Parser& p) { p.insert(-1, "x"); }, "x,a;b", ",;"},
    };
    for (const Case& c : cases) {
        Parser p(c.text, c.separators);
        c.edit(p);
        EXPECT_EQ(p.text(), c.result) << c.name;
        // c_str must match text after every edit.
        EXPECT_STREQ(p.c_str(), c.result.c_str()) << c.name;
    }
    Parser p("a b c", " ");
    p.del(2);
    EXPECT_EQ(p.size(), 2);
}

TEST(Parser, FindAndReplaceText) {
    // find compares whole elements and returns the first match, so a string that spans a separator
    // is never found.
    Parser p("k v k v", " ");
    EXPECT_EQ(p.find("v"), 1);
    EXPECT_EQ(p.find("k"), 0);
    EXPECT_EQ(p.find("w"), -1);
    EXPECT_EQ(p.find("k v"), -1);
    // setText keeps the old separators, so "1,2,3" stays one element until setSeparators(",")
    // splits it again.
    p.setText("1,2,3");
    EXPECT_EQ(p.size(), 1);
    p.setSeparators(",");
    EXPECT_EQ(elementsOf(p), (Strings{"1", "2", "3"}));
    p = "4,5";
    EXPECT_EQ(p.val(1), 5);
    p = std::string("6");
    EXPECT_EQ(p[0], "6");
    Parser empty("", " ");
    EXPECT_EQ(empty.find(""), -1);
}

TEST(Parser, OutOfRangeIndexesPrintAndChangeNothing) {
    struct Case {
        int index;
        std::function<std::string(Parser&, int)> op;  // gives the result as text
        std::string line, result;
    };
    const Case cases[] = {
        {1, [](Parser& p, int i) { return p.show(i); }, "FAIL: Parser.show: Element 1 nie istnieje\n", ""},
        {-1, [](Parser& p, int i) { return p[i]; }, "FAIL: Parser.show: Element -1 nie istnieje\n", ""},
        {5, [](Parser& p, int i) { return std::to_string(p.val(i)); }, "FAIL: Parser.val: Element 5 nie istnieje\n", "0"},
        {-3, [](Parser& p, int i) { return std::to_string(p.valFloat(i)); }, "FAIL: Parser.val: Element -3 nie istnieje\n", "0.000000"},
        {1, [](Parser& p, int i) { return std::to_string(p.isVal(i)); }, "FAIL: Parser.isVal: Element 1 nie istnieje\n", "0"},
        {-1, [](Parser& p, int i) { p.del(i); return std::string(); }, "FAIL: Parser.del: Element -1 nie istnieje\n", ""},
        {1, [](Parser& p, int i) { p.swap(i, "x"); return std::string(); }, "FAIL: Parser.swap: Element 1 nie istnieje\n", ""},
    };
    for (const Case& c : cases) {
        // On the text "7", only index 0 exists. The val and valFloat failures both print
        // Parser.val, and operator[] prints Parser.show.
        Parser p("7", " ");
        std::string result, text;
        {
            StdoutCapture out;
            result = c.op(p, c.index);
            text = out.text();
        }
        EXPECT_EQ(text, c.line);
        EXPECT_EQ(result, c.result) << c.line;
        EXPECT_EQ(p.text(), "7") << c.line;
    }
    // A text of only separators has no elements, so even index 0 is out of range.
    Parser blank("   ", " ");
    std::string shown, text;
    {
        StdoutCapture out;
        shown = blank.show(0);
        text = out.text();
    }
    EXPECT_EQ(shown, "");
    EXPECT_EQ(text, "FAIL: Parser.show: Element 0 nie istnieje\n");
}

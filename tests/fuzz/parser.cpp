// Text from resource files is split and edited with indexes taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Parser.h"

// Byte 0 mod 4 takes 0 to 3 separator characters from the input's own first bytes, so a value of 6
// takes data[0] and data[1]; the text starts at byte 4.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size < 4) return 0;
    std::string separators(reinterpret_cast<const char*>(data), data[0] % 4);
    std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    Parser p(text, separators);
    // Read as signed, so the edits also get indexes from -128 to 127.
    int i = static_cast<int8_t>(data[1]);
    // Runs from -1 through size() inclusive, one step past each end.
    for (int k = -1; k <= p.size(); ++k) {
        p.show(k);
        p.val(k);
        p.valFloat(k);
        p.isVal(k);
    }
    p.find(p.show(0));
    switch (data[2] % 4) {
        case 0: p.insert(i, "x"); break;
        case 1: p.del(i); break;
        case 2: p.swap(i, "yy"); break;
        default: p.setSeparators(text.substr(0, data[3] % 3)); break;
    }
    for (const auto& e : p.positions())
        if (e.first < 0 || e.second < 1 || e.first + e.second > static_cast<int>(p.text().size())) __builtin_trap();
    return 0;
}

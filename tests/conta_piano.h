// What a word is, read one byte at a time, for the tests and fuzzers to
// check the fast count against: a carriage return right before a newline is
// dropped, as a reader of Windows text drops it; then a word ends at a space
// or newline that follows a byte that is neither, and the file starts as if
// after a space.
#pragma once

#include <cstdint>
#include <string_view>

inline bool separatore_piano(char c) {
    return c == ' ' || c == '\n';
}

inline std::int64_t conta_piano(std::string_view testo) {
    std::int64_t parole = 0;
    bool prima = true;
    for (std::size_t i = 0; i < testo.size(); ++i) {
        char c = testo[i];
        if (c == '\r' && i + 1 < testo.size() && testo[i + 1] == '\n')
            continue;
        bool sep = separatore_piano(c);
        parole += sep && !prima;
        prima = sep;
    }
    return parole;
}

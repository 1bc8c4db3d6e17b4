// One line of piped input, read alike on every system. Private to the
// console layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "utf8.h"

namespace tubo {

// A piped line's bytes, without its line end.
struct Riga {
    std::string byte;
    // Every byte of the line is in `byte`: it was not longer than what the
    // cut to the limit looks at.
    bool intera = true;
};

// The bytes up to the next newline, from `prendi()` (the next byte, or -1 at
// the end of the input); nothing when the input ends before the line's first
// byte. A CR right before the newline is part of the line end, as in a
// Windows text; a CR anywhere else is a byte of the line. Past what the cut
// to `massimo` bytes looks at, bytes are read and dropped, so that a line of
// any length takes little memory.
template <typename Prendi> std::optional<Riga> riga(Prendi prendi, std::size_t massimo) {
    int b = prendi();
    if (b < 0)
        return std::nullopt;
    Riga letta;
    const std::size_t tenuti = massimo + oltre_utf8;
    auto tieni = [&](char c) {
        if (letta.byte.size() < tenuti)
            letta.byte.push_back(c);
        else
            letta.intera = false;
    };
    bool cr = false; // a CR held back, until what follows it tells
    for (; b >= 0 && b != '\n'; b = prendi()) {
        if (cr)
            tieni('\r');
        cr = b == '\r';
        if (!cr)
            tieni(static_cast<char>(b));
    }
    // At the end of the input, with no newline after it, a CR is a byte.
    if (cr && b < 0)
        tieni('\r');
    return letta;
}

} // namespace tubo

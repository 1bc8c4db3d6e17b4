// UTF-16 word files, both ways: the text a count shows (UTF-16 decoded into
// UTF-8) and the bytes a typed line becomes (UTF-8 encoded into UTF-16).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "wordfile/codifica.h"

namespace {

// A string of all the bytes of a literal, zero bytes too.
template <std::size_t N> std::string b(const char (&s)[N]) {
    return std::string(s, N - 1);
}

// The same UTF-16 text, big-endian.
std::string grande(std::string piccola) {
    for (std::size_t i = 0; i + 1 < piccola.size(); i += 2)
        std::swap(piccola[i], piccola[i + 1]);
    return piccola;
}

// UTF-16 bytes decoded, cut into two blocks after `taglio` bytes.
std::string decodificato(const std::string &byte, bool big_endian, std::size_t taglio) {
    Da16 da16(big_endian);
    std::string testo;
    da16.decodifica(std::string_view(byte).substr(0, taglio), testo);
    da16.decodifica(std::string_view(byte).substr(taglio), testo);
    da16.fine(testo);
    return testo;
}

struct Carattere {
    const char *nome;
    std::string utf8;
    std::string utf16le;
};

// The edges of each UTF-8 length and of the surrogates, and characters with
// bits set all across them.
const Carattere caratteri[] = {
    {"U+0041", b("\x41"), b("\x41\x00")},
    {"U+007F", b("\x7F"), b("\x7F\x00")},
    {"U+0080", b("\xC2\x80"), b("\x80\x00")},
    {"U+00E8", b("\xC3\xA8"), b("\xE8\x00")},
    {"U+07FF", b("\xDF\xBF"), b("\xFF\x07")},
    {"U+0800", b("\xE0\xA0\x80"), b("\x00\x08")},
    {"U+20AC", b("\xE2\x82\xAC"), b("\xAC\x20")},
    {"U+D7FF", b("\xED\x9F\xBF"), b("\xFF\xD7")},
    {"U+E000", b("\xEE\x80\x80"), b("\x00\xE0")},
    {"U+FFFD", b("\xEF\xBF\xBD"), b("\xFD\xFF")},
    {"U+FFFF", b("\xEF\xBF\xBF"), b("\xFF\xFF")},
    {"U+10000", b("\xF0\x90\x80\x80"), b("\x00\xD8\x00\xDC")},
    {"U+1F600", b("\xF0\x9F\x98\x80"), b("\x3D\xD8\x00\xDE")},
    {"U+5A5A5", b("\xF1\x9A\x96\xA5"), b("\x29\xD9\xA5\xDD")},
    {"U+10FFFF", b("\xF4\x8F\xBF\xBF"), b("\xFF\xDB\xFF\xDF")},
};

// Each character, alone and all in one text: decoded from both byte orders
// at every cut into two blocks, and encoded as a line of its own (after the
// mark only, so with no line end before it).
TEST(Codifica, EveryCharacterBothWays) {
    Carattere tutti{"all", "", ""};
    for (const Carattere &c : caratteri) {
        tutti.utf8 += c.utf8;
        tutti.utf16le += c.utf16le;
    }
    std::vector<Carattere> prove(std::begin(caratteri), std::end(caratteri));
    prove.push_back(tutti);
    for (const Carattere &c : prove) {
        SCOPED_TRACE(c.nome);
        for (std::size_t taglio = 0; taglio <= c.utf16le.size(); ++taglio) {
            EXPECT_EQ(decodificato(c.utf16le, false, taglio), c.utf8) << "LE cut at " << taglio;
            EXPECT_EQ(decodificato(grande(c.utf16le), true, taglio), c.utf8)
                << "BE cut at " << taglio;
        }
        EXPECT_EQ(da_accodare(c.utf8, Codifica::utf16le, {}, 2, "\n"), c.utf16le + b("\n\x00"));
        EXPECT_EQ(da_accodare(c.utf8, Codifica::utf16be, {}, 2, "\n"),
                  grande(c.utf16le + b("\n\x00")));
    }
}

// What is no character becomes U+FFFD, one for each: a typed byte from an
// old code page, or a lead byte with no character after it, on the way in;
// a surrogate without its other half, or an odd byte at the file's end, on
// the way out.
TEST(Codifica, WhatIsNoCharacterBecomesTheReplacement) {
    const std::pair<std::string, std::string> scritti[] = {
        {b("\x80"), b("\xFD\xFF")},
        {b("\xFF"), b("\xFD\xFF")},
        {b("\xC3"
           "A"),
         b("\xFD\xFF\x41\x00")},
        {b("a\xE8"), b("\x61\x00\xFD\xFF")},
        // Just past what UTF-8 allows: C1 and F5 lead nothing, E0 9F BF is
        // an overlong form of U+07FF, and 7F and C0 follow no lead byte.
        {b("\xC1\xBF"), b("\xFD\xFF\xFD\xFF")},
        {b("\xF5\x80\x80\x80"), b("\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF")},
        {b("\xE0\x9F\xBF"), b("\xFD\xFF\xFD\xFF\xFD\xFF")},
        {b("\xC3\xC0"), b("\xFD\xFF\xFD\xFF")},
        {b("\xE2\x82\x7F"), b("\xFD\xFF\xFD\xFF\x7F\x00")},
        {b("\xE2\x82\xC0"), b("\xFD\xFF\xFD\xFF\xFD\xFF")},
    };
    for (const auto &[utf8, utf16le] : scritti)
        EXPECT_EQ(da_accodare(utf8, Codifica::utf16le, {}, 2, "\n"), utf16le + b("\n\x00")) << utf8;
    const std::string sostituto = b("\xEF\xBF\xBD");
    const std::pair<std::string, std::string> letti[] = {
        {b("\x00\xD8\x41\x00"), sostituto + "A"},
        {b("\x00\xDC\x41\x00"), sostituto + "A"},
        {b("\x00\xD8"), sostituto},
        {b("\x00\xD8\x00\xD8\x00\xDC"), sostituto + b("\xF0\x90\x80\x80")},
        {b("\x41\x00\x42"), "A" + sostituto},
        {b("\x41\x00\x00"), "A" + sostituto},
        // A high half before a unit past the low halves, or before another
        // high half; two low halves; the last low half alone.
        {b("\x00\xD8\x00\xE0"), sostituto + b("\xEE\x80\x80")},
        {b("\x00\xD8\xFF\xDB\x00\xDC"), sostituto + b("\xF4\x8F\xB0\x80")},
        {b("\x00\xDC\x00\xDC"), sostituto + sostituto},
        {b("\xFF\xDF"), sostituto},
    };
    for (const auto &[utf16le, utf8] : letti) {
        for (std::size_t taglio = 0; taglio <= utf16le.size(); ++taglio)
            EXPECT_EQ(decodificato(utf16le, false, taglio), utf8) << "cut at " << taglio;
    }
}

// A line end comes before the line only where the file holds text whose
// last line has none: in a UTF-16 file, only the unit U+000A is one.
TEST(Codifica, LineEndBeforeTheLineOnlyWhereItIsMissing) {
    struct Coda {
        Codifica codifica;
        std::string coda;
        long long lunghezza;
        std::string prima; // what comes before the line
    };
    const Coda code[] = {
        {Codifica::byte, "", 0, ""},
        {Codifica::byte, "a\n", 5, ""},
        {Codifica::byte, "ab", 5, "\n"},
        {Codifica::utf8_bom, "\xBB\xBF", 3, ""},
        {Codifica::utf8_bom, "\xBFx", 4, "\n"},
        {Codifica::utf16le, "\xFF\xFE", 2, ""},
        {Codifica::utf16le, b("\n\x00"), 6, ""},
        {Codifica::utf16le, b("\n\x01"), 6, b("\n\x00")},
        {Codifica::utf16le, b("\x00\n"), 6, b("\n\x00")},
        {Codifica::utf16be, b("\x00\n"), 6, ""},
        {Codifica::utf16be, b("\x01\n"), 6, b("\x00\n")},
    };
    for (const Coda &c : code) {
        std::string riga = c.codifica == Codifica::utf16le   ? b("x\x00\n\x00")
                           : c.codifica == Codifica::utf16be ? b("\x00x\x00\n")
                                                             : "x\n";
        EXPECT_EQ(da_accodare("x", c.codifica, c.coda, c.lunghezza, "\n"), c.prima + riga)
            << c.coda << " of " << c.lunghezza;
    }
}

} // namespace

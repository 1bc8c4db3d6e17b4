// UTF-8 as the program takes it: in keys, in stored lines, and in the word
// file's content. Plain functions, with no state and nothing of the console.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// How many bytes a UTF-8 character led by `primo` (0xC2 to 0xF4) has.
inline std::size_t lunghezza_utf8(unsigned char primo) {
    return primo >= 0xF0 ? 4 : primo >= 0xE0 ? 3 : 2;
}

// UTF-8, as key reads and the stored lines take it: the length of the
// well-formed character that starts `testo` (2 to 4 bytes), or 0 when it
// starts none: an ASCII byte, a byte that cannot lead, or a lead byte not
// followed by the right continuation bytes.
inline std::size_t carattere_utf8(std::string_view testo) {
    if (testo.empty())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(testo[i]); };
    unsigned char primo = byte(0);
    if (primo < 0xC2 || primo > 0xF4)
        return 0;
    std::size_t n = lunghezza_utf8(primo);
    if (testo.size() < n)
        return 0;
    // The second byte's range also rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    unsigned char minimo = primo == 0xE0 ? 0xA0 : primo == 0xF0 ? 0x90 : 0x80;
    unsigned char massimo = primo == 0xED ? 0x9F : primo == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < minimo || byte(1) > massimo)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return n;
}

// The code point of `carattere`, a whole well-formed UTF-8 character (as
// carattere_utf8 measures it).
inline unsigned punto_utf8(std::string_view carattere) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(carattere[i]) & 0x3Fu; };
    unsigned primo = static_cast<unsigned char>(carattere[0]);
    if (carattere.size() == 2)
        return (primo & 0x1F) << 6 | b(1);
    if (carattere.size() == 3)
        return (primo & 0x0F) << 12 | b(1) << 6 | b(2);
    return (primo & 0x07) << 18 | b(1) << 12 | b(2) << 6 | b(3);
}

// A UTF-8 character has at most 4 bytes: 3 bytes past a limit tell whether
// the limit cuts one that the text goes on to complete.
inline constexpr std::size_t oltre_utf8 = 3;

// Cuts `testo` to its first `massimo` bytes. Where that would split a UTF-8
// character, it ends before the character, so that the text is still valid
// UTF-8; bytes that are no UTF-8 are kept as they came. Looks at up to
// oltre_utf8 bytes past the limit; tells whether it cut anything.
inline bool taglia_utf8(std::string &testo, std::size_t massimo) {
    if (testo.size() <= massimo)
        return false;
    std::size_t fine = massimo;
    // The last character that starts before the limit decides.
    for (std::size_t i = massimo; i-- > 0 && i + oltre_utf8 >= massimo;) {
        std::size_t n = carattere_utf8(std::string_view(testo).substr(i));
        if (n > 0) {
            if (i + n > massimo)
                fine = i;
            break;
        }
    }
    testo.resize(fine);
    return true;
}

// Cuts each line of `testo` (lines end in a newline) to `massimo` bytes, as
// taglia_utf8 cuts one. The first line of `testo` has `prima` bytes of the
// same line before it, and its last line `dopo` bytes after it, as text
// going into a line at its cursor: those count too. Tells whether it cut
// anything.
inline bool taglia_righe(std::string &testo, std::size_t massimo, std::size_t prima = 0,
                         std::size_t dopo = 0) {
    std::string tagliato;
    bool tagliata = false;
    for (std::size_t inizio = 0;;) {
        std::size_t fine = testo.find('\n', inizio);
        bool ultima = fine == std::string::npos;
        std::string riga = testo.substr(inizio, ultima ? std::string::npos : fine - inizio);
        std::size_t occupati = (inizio == 0 ? prima : 0) + (ultima ? dopo : 0);
        tagliata = taglia_utf8(riga, massimo - std::min(massimo, occupati)) || tagliata;
        tagliato += riga;
        if (ultima)
            break;
        tagliato += '\n';
        inizio = fine + 1;
    }
    testo = std::move(tagliato);
    return tagliata;
}

// The end of the last whole UTF-8 character in `byte`: what is after it is
// the start of one that more text completes (the console's next write).
inline std::size_t fino_a_intero(std::string_view byte) {
    for (std::size_t i = 1; i <= 3 && i <= byte.size(); ++i) {
        auto b = static_cast<unsigned char>(byte[byte.size() - i]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        std::size_t lunghezza = b >= 0xC0 ? lunghezza_utf8(b) : 1;
        return lunghezza > i ? byte.size() - i : byte.size();
    }
    return byte.size();
}

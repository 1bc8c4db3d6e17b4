// How the word file's bytes are shown at a terminal or console without any
// of them acting on it. Private to the console layer.
#pragma once

#include <cstddef>
#include <string_view>

#include "utf8.h"

namespace visibile {

// Whether `testo`, cut short, may still become a well-formed UTF-8 character
// once the bytes after it come.
inline bool inizio_utf8(std::string_view testo) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(testo[i]); };
    if (testo.empty() || b(0) < 0xC2 || b(0) > 0xF4 || testo.size() >= lunghezza_utf8(b(0)))
        return false;
    unsigned char minimo = b(0) == 0xE0 ? 0xA0 : b(0) == 0xF0 ? 0x90 : 0x80;
    unsigned char massimo = b(0) == 0xED ? 0x9F : b(0) == 0xF4 ? 0x8F : 0xBF;
    if (testo.size() >= 2 && (b(1) < minimo || b(1) > massimo))
        return false;
    for (std::size_t i = 2; i < testo.size(); ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF)
            return false;
    }
    return true;
}

// Goes through `testo`, telling `mostra` what to show:
//   mostra.testo(run)        bytes that show as they are: printable ASCII,
//                            tab, newline, CR LF and whole UTF-8
//                            characters other than the C1 controls
//   mostra.controllo(b)      a control byte, 0x00 to 0x1F or 0x7F, and a
//                            carriage return not before a newline
//   mostra.c1(b)             a C1 control in UTF-8: U+0080 to U+009F, as the
//                            byte 0x80 to 0x9F of its code point
//   mostra.estraneo(b)       a byte from 0x80 up that is no part of UTF-8 (a
//                            raw 0x80 to 0x9F is a C1 control too, or a
//                            letter of an old code page)
// Returns how many bytes were gone through: all of them, but for a UTF-8
// character or a carriage return cut short at the end, which the caller keeps
// for the next call (unless `fine`, when such bytes are gone through as bytes
// that are no UTF-8, or a lone carriage return).
template <typename Mostra> std::size_t percorri(std::string_view testo, bool fine, Mostra &mostra) {
    std::size_t i = 0, inizio = 0;
    auto scorri = [&] {
        if (i > inizio)
            mostra.testo(testo.substr(inizio, i - inizio));
    };
    while (i < testo.size()) {
        auto b = static_cast<unsigned char>(testo[i]);
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        if (b == '\t' || b == '\n') {
            ++i;
            continue;
        }
        if (b == '\r') {
            // A CR LF is a line end; a CR anywhere else would move the cursor
            // back over text, and is shown as ^M. One at the end waits for
            // the byte after it.
            if (i + 1 < testo.size() && testo[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 == testo.size() && !fine) {
                scorri();
                return i;
            }
        }
        if (b >= 0x80) {
            std::string_view resto = testo.substr(i);
            std::size_t n = carattere_utf8(resto);
            if (n > 0 && !(b == 0xC2 && static_cast<unsigned char>(testo[i + 1]) < 0xA0)) {
                i += n;
                continue;
            }
            if (!fine && inizio_utf8(resto)) {
                scorri();
                return i;
            }
            scorri();
            if (n == 2) { // U+0080 to U+009F
                mostra.c1(static_cast<unsigned char>(testo[i + 1]));
                i += 2;
            } else {
                mostra.estraneo(b);
                ++i;
            }
            inizio = i;
            continue;
        }
        scorri();
        mostra.controllo(b);
        inizio = ++i;
    }
    scorri();
    return i;
}

// The word file's content, shown block by block: a UTF-8 character or a
// carriage return cut by the end of a block is held back and shown with the
// next block.
class Contenuto {
  public:
    template <typename Mostra> void mostra(std::string_view testo, bool fine, Mostra &mostra) {
        if (quanti > 0) {
            // The held bytes and the first bytes of this block, which complete
            // the character if anything does (it has at most 4 bytes).
            char unione[8];
            std::size_t n = testo.size() < 3 ? testo.size() : 3;
            for (std::size_t i = 0; i < quanti; ++i)
                unione[i] = trattenuti[i];
            for (std::size_t i = 0; i < n; ++i)
                unione[quanti + i] = testo[i];
            std::string_view tutto(unione, quanti + n);
            std::size_t fatti = percorri(tutto, fine && n == testo.size(), mostra);
            if (fatti < quanti) {
                // Still cut short: this block was a byte or two, all held now.
                tieni(tutto.substr(fatti));
                return;
            }
            testo.remove_prefix(fatti - quanti);
        }
        // What this block leaves cut short takes the place of what was held.
        tieni(testo.substr(percorri(testo, fine, mostra)));
    }

    bool trattiene() const {
        return quanti > 0;
    }

  private:
    // `resto` is the start of one character, or a CR, so at most 3 bytes.
    void tieni(std::string_view resto) {
        quanti = resto.size() < sizeof trattenuti ? resto.size() : sizeof trattenuti;
        for (std::size_t i = 0; i < quanti; ++i)
            trattenuti[i] = resto[i];
    }

    char trattenuti[3];
    std::size_t quanti = 0;
};

} // namespace visibile

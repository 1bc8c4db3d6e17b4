// Word files that other programs wrote: the byte-order marks of Notepad and
// PowerShell, UTF-16 text, and a last line without its line end. The same on
// every platform; disco_*.cpp and parole.cpp use it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How a word file's text is stored, as its first bytes tell.
enum class Codifica {
    byte,     // no byte-order mark: bytes, shown and counted as they are
    utf8_bom, // EF BB BF, then UTF-8
    utf16le,  // FF FE, then UTF-16 little-endian
    utf16be,  // FE FF, then UTF-16 big-endian
};

// The encoding that the file's first bytes `inizio` (at least 3 of them,
// where the file has them) announce.
Codifica codifica(std::string_view inizio);

// How many bytes the byte-order mark of `c` takes at the start of the file.
std::size_t segno(Codifica c);

// UTF-16 text, decoded block by block into UTF-8. A code unit or a surrogate
// pair cut by the end of a block is finished with the next one; an unpaired
// surrogate, and an odd byte at the end of the file, become U+FFFD.
class Da16 {
  public:
    explicit Da16(bool grande) : grande(grande) {}
    // Appends to `testo` the UTF-8 of the whole characters that `byte`
    // completes.
    void decodifica(std::string_view byte, std::string &testo);
    // The file has ended: appends what is still held.
    void fine(std::string &testo);

  private:
    void unita(unsigned u, std::string &testo);

    bool grande;       // big-endian
    int dispari = -1;  // the first byte of a code unit cut by a block's end
    unsigned alto = 0; // a high surrogate waiting for its low half
};

// A file without a byte-order mark whose bytes are no UTF-8 was written in
// one of Windows' 8-bit code pages: the console's (OEM, 850 in Italy: the
// old program stored the console's bytes as they came) or the ANSI one
// (1252: Notepad's "ANSI", Windows PowerShell 5's Set-Content).
enum class Pagina {
    utf8, // UTF-8, or plain ASCII: no old code page at all
    oem,
    ansi,
};

// How many bytes from the file's start tell its code page; the count screen
// and the add screen look at the same ones.
inline constexpr std::size_t campione_pagina = 64 * 1024;

// The code page of a file that begins with `campione` (its first
// campione_pagina bytes, or all of it), decided by its bytes that are no
// UTF-8, by what each means in either page and by the bytes beside it. A
// byte that is a letter in OEM and no character at all in ANSI (0x81, 0x8D,
// 0x8F, 0x90, 0x9D: in 850 ü, ì, Å, É, ø) means OEM at once. Otherwise each
// byte votes for the page where it reads as Italian text does:
//  - ANSI's typographic marks, which Notepad and Word put into every text
//    typed on Windows: the quotes ‘ ’ “ ” „ and the en dash (where OEM has
//    letters no Italian word holds) always; the euro sign beside a digit or
//    a space; the low quote, the ellipsis, the bullet and the em dash
//    (OEM's é, à, ò, ù) where they do not follow a letter;
//  - OEM's letters, 0x80 to 0x9A and 0xA0 to 0xA5 (à is 0x85, è 0x8A, é
//    0x82), its box pieces two side by side, and its È (0xD4) standing
//    alone before a space;
//  - ANSI's letters, 0xC0 to 0xFE (à is 0xE0, è 0xE8), but for × and ÷.
// ANSI where it has more votes, OEM where not, as the program's own old
// files are. A UTF-8 character cut by the end of a sample cut from a longer
// file is no byte of a code page. A byte-order mark is for codifica() to
// tell.
Pagina pagina(std::string_view campione);

// How a word file ends, for a line added to it.
struct Coda {
    bool con_testo = false; // it holds text past its byte-order mark
    bool finita = true;     // its last line has its line end
    std::string a_capo;     // its last line end, "\r\n" or "\n"; empty: it has none at all
    bool spaiato = false;   // UTF-16 with one byte left over at its end
};

// Reads `n` bytes of the word file at offset `dove` into `dati`, and tells
// whether it read them all.
using Lettore = std::function<bool(char *dati, std::size_t n, long long dove)>;

// How the word file of `lunghezza` bytes in encoding `c` ends, read with
// `leggi`: its last bytes, and where its last line has no line end, back to
// the line end before it. Nothing when a read fails.
std::optional<Coda> coda_del_file(Codifica c, long long lunghezza, const Lettore &leggi);

// The bytes to append to a word file for the typed line `testo` (UTF-8, its
// newlines kept from a paste), given how the file ends. Every newline, and
// one more at the end, is written as the file's last line end, CR LF or LF,
// or as `a_capo` (the platform's) where the file has none; in a UTF-16 file
// everything is written in its encoding and byte order. When the file holds
// text whose last line has no line end, one comes first, so that the new
// line starts on a line of its own. A UTF-16 file with a byte left over gets
// a zero byte first, which makes a code unit of it (a lone LF byte at the
// end of a little-endian file becomes U+000A), so that the line starts on a
// unit and reads back as typed.
std::string da_accodare(std::string_view testo, Codifica c, const Coda &coda,
                        std::string_view a_capo);

// da_accodare for a word file of `lunghezza` bytes that holds text, read
// with `leggi`. Nothing when a read fails.
inline std::optional<std::string> da_accodare_al_file(std::string_view testo, long long lunghezza,
                                                      std::string_view a_capo,
                                                      const Lettore &leggi) {
    char inizio[3];
    std::size_t n = lunghezza < 3 ? static_cast<std::size_t>(lunghezza) : 3;
    if (!leggi(inizio, n, 0))
        return std::nullopt;
    Codifica c = codifica(std::string_view(inizio, n));
    std::optional<Coda> coda = coda_del_file(c, lunghezza, leggi);
    if (!coda)
        return std::nullopt;
    return da_accodare(testo, c, *coda, a_capo);
}

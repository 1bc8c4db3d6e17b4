// Word files that other programs wrote: the byte-order marks of Notepad and
// PowerShell, UTF-16 text, and a last line without its line end. The same on
// every platform; disco_*.cpp and parole.cpp use it.
#pragma once

#include <cstddef>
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

// The bytes to append to a word file for the typed line `testo` (UTF-8, its
// newlines kept from a paste). Every newline, and one more at the end, is
// written as `a_capo` (the platform's line end); in a UTF-16 file everything
// is written in its encoding and byte order. `coda` is the file's last bytes
// (up to 2; empty for an empty file), and `lunghezza` the file's size: when
// the file holds text whose last line has no line end, one comes first, so
// that the new line starts on a line of its own.
std::string da_accodare(std::string_view testo, Codifica c, std::string_view coda,
                        long long lunghezza, std::string_view a_capo);

// da_accodare for a word file of `lunghezza` bytes that holds text: its first
// and last bytes are read with `leggi(dati, n, dove)`, which tells whether it
// read all `n` bytes at offset `dove`. Nothing when a read fails.
template <typename Leggi>
std::optional<std::string> da_accodare_al_file(std::string_view testo, long long lunghezza,
                                               std::string_view a_capo, Leggi leggi) {
    char inizio[3], coda[2];
    auto quanti = [&](std::size_t massimo) {
        return lunghezza < static_cast<long long>(massimo) ? static_cast<std::size_t>(lunghezza)
                                                           : massimo;
    };
    std::size_t n_inizio = quanti(sizeof inizio), n_coda = quanti(sizeof coda);
    if (!leggi(inizio, n_inizio, 0) ||
        !leggi(coda, n_coda, lunghezza - static_cast<long long>(n_coda)))
        return std::nullopt;
    return da_accodare(testo, codifica(std::string_view(inizio, n_inizio)),
                       std::string_view(coda, n_coda), lunghezza, a_capo);
}

#include "codifica.h"

#include <algorithm>

#include "console/utf8.h"

namespace {

constexpr unsigned sostituto = 0xFFFD; // for what cannot be decoded

void metti_utf8(unsigned punto, std::string &testo) {
    auto c = [](unsigned b) { return static_cast<char>(b); };
    if (punto < 0x80) {
        testo += c(punto);
    } else if (punto < 0x800) {
        testo += c(0xC0 | punto >> 6);
        testo += c(0x80 | (punto & 0x3F));
    } else if (punto < 0x10000) {
        testo += c(0xE0 | punto >> 12);
        testo += c(0x80 | (punto >> 6 & 0x3F));
        testo += c(0x80 | (punto & 0x3F));
    } else {
        testo += c(0xF0 | punto >> 18);
        testo += c(0x80 | (punto >> 12 & 0x3F));
        testo += c(0x80 | (punto >> 6 & 0x3F));
        testo += c(0x80 | (punto & 0x3F));
    }
}

void metti_unita(unsigned u, bool grande, std::string &byte) {
    char alto = static_cast<char>(u >> 8), basso = static_cast<char>(u & 0xFF);
    byte += grande ? alto : basso;
    byte += grande ? basso : alto;
}

// Text in UTF-16: what is no UTF-8 in `testo` (a byte from an old code
// page) becomes U+FFFD, as it has no code point to keep.
void metti_utf16(std::string_view testo, bool grande, std::string &byte) {
    for (std::size_t i = 0; i < testo.size();) {
        std::size_t n = carattere_utf8(testo.substr(i));
        unsigned punto = n > 0 ? punto_utf8(testo.substr(i, n))
                         : static_cast<unsigned char>(testo[i]) < 0x80
                             ? static_cast<unsigned char>(testo[i])
                             : sostituto;
        i += n > 0 ? n : 1;
        if (punto >= 0x10000) {
            metti_unita(0xD800 + ((punto - 0x10000) >> 10), grande, byte);
            metti_unita(0xDC00 + ((punto - 0x10000) & 0x3FF), grande, byte);
        } else {
            metti_unita(punto, grande, byte);
        }
    }
}

} // namespace

Codifica codifica(std::string_view inizio) {
    if (inizio.starts_with("\xEF\xBB\xBF"))
        return Codifica::utf8_bom;
    if (inizio.starts_with("\xFF\xFE"))
        return Codifica::utf16le;
    if (inizio.starts_with("\xFE\xFF"))
        return Codifica::utf16be;
    return Codifica::byte;
}

std::size_t segno(Codifica c) {
    return c == Codifica::byte ? 0 : c == Codifica::utf8_bom ? 3 : 2;
}

void Da16::unita(unsigned u, std::string &testo) {
    if (alto != 0) {
        unsigned primo = alto;
        alto = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
            metti_utf8(0x10000 + ((primo - 0xD800) << 10) + (u - 0xDC00), testo);
            return;
        }
        metti_utf8(sostituto, testo);
    }
    if (u >= 0xD800 && u <= 0xDBFF)
        alto = u;
    else
        metti_utf8(u >= 0xDC00 && u <= 0xDFFF ? sostituto : u, testo);
}

void Da16::decodifica(std::string_view byte, std::string &testo) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(byte[i]); };
    std::size_t i = 0;
    if (dispari >= 0 && !byte.empty()) {
        unsigned primo = static_cast<unsigned>(dispari);
        dispari = -1;
        unita(grande ? primo << 8 | b(0) : b(0) << 8 | primo, testo);
        i = 1;
    }
    for (; i + 1 < byte.size(); i += 2)
        unita(grande ? b(i) << 8 | b(i + 1) : b(i + 1) << 8 | b(i), testo);
    if (i < byte.size())
        dispari = b(i);
}

void Da16::fine(std::string &testo) {
    if (alto != 0 || dispari >= 0)
        metti_utf8(sostituto, testo);
    alto = 0;
    dispari = -1;
}

namespace {

// Whether the UTF-16 code unit whose two bytes stand at `u`, in the byte
// order `grande` tells, is the ASCII character `c`.
bool e_unita(const char *u, bool grande, char c) {
    return u[grande ? 0 : 1] == '\0' && u[grande ? 1 : 0] == c;
}

// The bytes looked at a time when the file is read backwards for its last
// line end.
constexpr long long passo = 4096;

// The last line end among the characters in [inizio, fine) of a file whose
// characters take `larghezza` bytes: 1, or 2 for the code units of UTF-16,
// whose byte order `grande` tells. It is the last newline, with the carriage
// return before it if there is one. Reads back as far as it must, a block at
// a time. Nothing when a read fails; an empty text when there is no newline.
std::optional<std::string> ultimo_a_capo(long long inizio, long long fine, std::size_t larghezza,
                                         bool grande, const Lettore &leggi) {
    char dati[passo + 2];
    // Whether the character at dati[i] is `c`.
    auto e = [&](std::size_t i, char c) {
        return larghezza == 1 ? dati[i] == c : e_unita(dati + i, grande, c);
    };
    auto indietro = static_cast<long long>(larghezza);
    while (fine > inizio) {
        // One character more than the block, where there is one: the CR
        // that may stand before a newline at the block's start.
        long long da = std::max(inizio, fine - passo);
        long long con_prima = da > inizio ? da - indietro : da;
        auto n = static_cast<std::size_t>(fine - con_prima);
        if (!leggi(dati, n, con_prima))
            return std::nullopt;
        auto primo = static_cast<std::size_t>(da - con_prima);
        for (std::size_t i = n; i >= primo + larghezza;) {
            i -= larghezza;
            if (e(i, '\n'))
                return std::string(i >= larghezza && e(i - larghezza, '\r') ? "\r\n" : "\n");
        }
        fine = da;
    }
    return std::string();
}

bool lettera(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool cifra_o_spazio(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ' ';
}

// Where OEM draws boxes (850 and 437 alike: lines, corners, shades).
bool riquadro(unsigned char c) {
    return c >= 0xB0 && c <= 0xDF;
}

// Which code page a byte past ASCII that is no UTF-8 speaks for, by what it
// means in each and by the bytes beside it: the one where it is a letter of
// a word or a mark that stands where marks stand; utf8 for neither.
Pagina voto(unsigned char b, unsigned char prima, unsigned char dopo) {
    switch (b) {
    // ANSI's quotes and en dash; OEM has letters no Italian word holds there
    // (a, ae, o with diaeresis or circumflex, u circumflex).
    case 0x84:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x96:
        return Pagina::ansi;
    // OEM's e acute, a, o and u grave, the end of perche', citta', puo',
    // piu': right after a letter they are that letter; elsewhere ANSI's low
    // quote, ellipsis, bullet and em dash, after a space or at a line's
    // start.
    case 0x82:
    case 0x85:
    case 0x95:
    case 0x97:
        return lettera(prima) ? Pagina::oem : Pagina::ansi;
    // ANSI's euro sign beside a number or a space (10 EUR, EUR 5); OEM's C
    // cedilla elsewhere.
    case 0x80:
        return cifra_o_spazio(prima) || cifra_o_spazio(dopo) ? Pagina::ansi : Pagina::oem;
    // OEM's E grave standing alone as a word, the verb: ANSI's O circumflex
    // is no word.
    case 0xD4:
        if (!lettera(prima) && dopo == ' ')
            return Pagina::oem;
        break;
    default:
        break;
    }
    // Two box pieces side by side draw a line or a corner; ANSI's capitals
    // there do not stand two by two in Italian words.
    if (riquadro(b) && (riquadro(prima) || riquadro(dopo)))
        return Pagina::oem;
    if ((b >= 0x80 && b <= 0x9A) || (b >= 0xA0 && b <= 0xA5))
        return Pagina::oem;
    if (b >= 0xC0 && b != 0xD7 && b != 0xF7 && b != 0xFF)
        return Pagina::ansi;
    return Pagina::utf8;
}

} // namespace

Pagina pagina(std::string_view campione) {
    bool estranei = false; // bytes that are no UTF-8
    int oem = 0, ansi = 0; // of them, the letters of each code page
    for (std::size_t i = 0; i < campione.size();) {
        std::size_t n = carattere_utf8(campione.substr(i));
        auto b = static_cast<unsigned char>(campione[i]);
        i += n > 0 ? n : 1;
        if (n > 0 || b < 0x80)
            continue;
        // A UTF-8 character cut where a sample of a longer file ends is no
        // byte of a code page.
        std::string_view resto = campione.substr(i);
        if (campione.size() >= campione_pagina && b >= 0xC2 && b <= 0xF4 &&
            resto.size() + 1 < lunghezza_utf8(b) &&
            std::all_of(resto.begin(), resto.end(),
                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }))
            break;
        estranei = true;
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            return Pagina::oem;
        std::size_t qui = i - 1;
        auto prima = qui > 0 ? static_cast<unsigned char>(campione[qui - 1]) : '\n';
        auto dopo = i < campione.size() ? static_cast<unsigned char>(campione[i]) : '\n';
        switch (voto(b, prima, dopo)) {
        case Pagina::oem:
            ++oem;
            break;
        case Pagina::ansi:
            ++ansi;
            break;
        default:
            break;
        }
    }
    if (!estranei)
        return Pagina::utf8;
    return ansi > oem ? Pagina::ansi : Pagina::oem;
}

std::optional<Coda> coda_del_file(Codifica c, long long lunghezza, const Lettore &leggi) {
    Coda coda;
    auto inizio = static_cast<long long>(segno(c));
    coda.con_testo = lunghezza > inizio;
    if (!coda.con_testo)
        return coda;
    std::optional<std::string> a_capo;
    if (c != Codifica::utf16le && c != Codifica::utf16be) {
        char ultimo;
        if (!leggi(&ultimo, 1, lunghezza - 1))
            return std::nullopt;
        coda.finita = ultimo == '\n';
        a_capo = ultimo_a_capo(inizio, lunghezza, 1, false, leggi);
    } else {
        bool grande = c == Codifica::utf16be;
        coda.spaiato = (lunghezza - inizio) % 2 != 0;
        long long intere = lunghezza - (coda.spaiato ? 1 : 0); // the end of the whole units
        char ultima[2] = {0, 0};
        if (intere - 2 >= inizio && !leggi(ultima, 2, intere - 2))
            return std::nullopt;
        if (coda.spaiato) {
            // The byte left over makes a unit with the zero byte that will
            // pair it: in a little-endian file it is the low byte, so a lone
            // LF there becomes U+000A, a line end, after the CR before it
            // if there is one.
            char spaiato;
            if (!leggi(&spaiato, 1, intere))
                return std::nullopt;
            coda.finita = !grande && spaiato == '\n';
            if (coda.finita)
                a_capo = intere - 2 >= inizio && e_unita(ultima, grande, '\r') ? "\r\n" : "\n";
        } else {
            coda.finita = e_unita(ultima, grande, '\n');
        }
        if (!a_capo)
            a_capo = ultimo_a_capo(inizio, intere, 2, grande, leggi);
    }
    if (!a_capo)
        return std::nullopt;
    coda.a_capo = *a_capo;
    return coda;
}

std::string da_accodare(std::string_view testo, Codifica c, const Coda &coda,
                        std::string_view a_capo) {
    // The file's own line end, where it has one.
    if (!coda.a_capo.empty())
        a_capo = coda.a_capo;
    std::string riga;
    if (coda.con_testo && !coda.finita)
        riga += a_capo;
    for (char b : testo) {
        if (b == '\n')
            riga += a_capo;
        else
            riga += b;
    }
    riga += a_capo;
    if (c != Codifica::utf16le && c != Codifica::utf16be)
        return riga;
    std::string byte;
    if (coda.spaiato)
        byte += '\0';
    metti_utf16(riga, c == Codifica::utf16be, byte);
    return byte;
}

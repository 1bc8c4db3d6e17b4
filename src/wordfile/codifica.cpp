#include "codifica.h"

#include "console/console.h"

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

std::string da_accodare(std::string_view testo, Codifica c, std::string_view coda,
                        long long lunghezza, std::string_view a_capo) {
    bool sedici = c == Codifica::utf16le || c == Codifica::utf16be;
    bool grande = c == Codifica::utf16be;
    // The last line of the file has its line end when the last character is
    // a newline; a file with no text, not even past its mark, needs none.
    bool con_testo = lunghezza > static_cast<long long>(segno(c));
    bool finita =
        sedici ? coda.size() == 2 && coda[grande ? 0 : 1] == '\0' && coda[grande ? 1 : 0] == '\n'
               : !coda.empty() && coda.back() == '\n';
    std::string riga;
    if (con_testo && !finita)
        riga += a_capo;
    for (char b : testo) {
        if (b == '\n')
            riga += a_capo;
        else
            riga += b;
    }
    riga += a_capo;
    if (!sedici)
        return riga;
    std::string byte;
    metti_utf16(riga, grande, byte);
    return byte;
}

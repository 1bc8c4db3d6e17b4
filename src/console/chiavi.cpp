#include "chiavi.h"

#include "utf8.h"

#include <algorithm>

namespace chiavi {

namespace {

constexpr unsigned char esc = 0x1B;

// The longest run of parameter and intermediate bytes taken as one
// sequence. Real keys use a few; a longer run is no key, and its bytes are
// keys of their own.
constexpr std::size_t parametri_massimi = 16;

bool parametro(unsigned char b) {
    return b >= 0x30 && b <= 0x3F;
}

bool intermedio(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}

bool finale(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

Lettura tasto(Tipo tipo, std::size_t lunghezza, Nome nome = Nome::nessuno, int modifica = 0) {
    return {Esito::tasto, {tipo, lunghezza, nome, modifica}, Attesa::resto};
}

Lettura parziale(Attesa attesa) {
    return {Esito::parziale, {}, attesa};
}

// The numbers of a sequence's parameters, "1;5" as 1 and 5; -1 for one left
// out, and for anything that is no plain list of numbers.
struct Numeri {
    int primo = -1, secondo = -1;
    int terzo = -1;       // only in modifyOtherKeys' form
    bool semplici = true; // no more than three, and digits only
    bool due = false;     // a ';' came: the second is there, if empty
    bool tre = false;     // a second ';' came
};

// A code point has up to seven digits, and no other number of a key more
// than four: past this the count stops, and the sequence is no key.
constexpr int numero_massimo = 9'999'999;

Numeri numeri(std::string_view parametri) {
    Numeri n;
    int *dove = &n.primo;
    for (char c : parametri) {
        if (c >= '0' && c <= '9') {
            *dove = std::min((*dove < 0 ? 0 : *dove) * 10 + (c - '0'), numero_massimo + 1);
            if (*dove > numero_massimo)
                n.semplici = false;
        } else if (c == ';' && dove == &n.primo) {
            dove = &n.secondo;
            n.due = true;
        } else if (c == ';' && dove == &n.secondo) {
            dove = &n.terzo;
            n.tre = true;
        } else {
            n.semplici = false;
        }
    }
    return n;
}

// A character key in another form: `punto` held with the modifier parameter
// `m` (-1 or 1: none).
Lettura altra_forma(unsigned punto, int m, std::size_t lunghezza) {
    bool carattere = punto > 0 && punto <= 0x10FFFF && (punto < 0xD800 || punto > 0xDFFF);
    if (!carattere || m == 0 || m > 256)
        return tasto(Tipo::ignoto, lunghezza);
    Lettura l = tasto(Tipo::altra, lunghezza, Nome::nessuno, m > 1 ? (m - 1) & 0xFF : 0);
    l.tasto.punto = punto;
    return l;
}

// The key named by a CSI sequence's final byte and parameters, or by an SS3
// sequence's (`ss3`); Nome::nessuno for none known.
Nome nome_di(unsigned char ultimo, int numero, bool ss3) {
    switch (ultimo) {
    case 'A':
        return Nome::su;
    case 'B':
        return Nome::giu;
    case 'C':
        return Nome::destra;
    case 'D':
        return Nome::sinistra;
    case 'H':
        return Nome::inizio;
    case 'F':
        return Nome::fine;
    case 'P':
        return Nome::f1;
    case 'Q':
        return Nome::f2;
    case 'R':
        return Nome::f3;
    case 'S':
        return Nome::f4;
    case '~':
        break;
    default:
        return Nome::nessuno;
    }
    if (ss3)
        return Nome::nessuno;
    switch (numero) {
    case 1:
    case 7:
        return Nome::inizio;
    case 2:
        return Nome::ins;
    case 3:
        return Nome::canc;
    case 4:
    case 8:
        return Nome::fine;
    case 5:
        return Nome::pagina_su;
    case 6:
        return Nome::pagina_giu;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<Nome>(static_cast<int>(Nome::f1) + numero - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<Nome>(static_cast<int>(Nome::f6) + numero - 17);
    case 23:
        return Nome::f11;
    case 24:
        return Nome::f12;
    default:
        return Nome::nessuno;
    }
}

// A whole sequence: ESC, `introduttore` ([ or O), then `parametri`,
// `intermedi` and the final byte `ultimo`, `lunghezza` bytes in all.
Lettura sequenza(unsigned char introduttore, std::string_view parametri, bool intermedi,
                 unsigned char ultimo, std::size_t lunghezza) {
    bool ss3 = introduttore == 'O';
    Numeri n = numeri(parametri);
    if (intermedi || !n.semplici)
        return tasto(Tipo::ignoto, lunghezza);
    // modifyOtherKeys: ESC [ 27 ; m ; c ~; CSI u: ESC [ c ; m u, ESC [ c u.
    if (!ss3 && ultimo == '~' && n.tre && n.primo == 27 && n.terzo >= 0)
        return altra_forma(static_cast<unsigned>(n.terzo), n.secondo, lunghezza);
    if (!ss3 && ultimo == 'u' && !n.tre && n.primo >= 0)
        return altra_forma(static_cast<unsigned>(n.primo), n.secondo, lunghezza);
    // Past 9999 only a character's code point, in those forms.
    if (n.tre || n.primo > 9999 || n.secondo > 9999)
        return tasto(Tipo::ignoto, lunghezza);
    // The marks are these bytes and no others, as the end of a paste is
    // looked for by its bytes: ESC [ 0200 ~ would start a paste that no
    // ESC [ 0201 ~ could end.
    if (!ss3 && ultimo == '~') {
        if (parametri == "200")
            return tasto(Tipo::incolla, lunghezza);
        if (parametri == "201")
            return tasto(Tipo::incollato, lunghezza);
    }
    // A letter key takes no number but 1, before its modifier: ESC [ 1 ; 5 D;
    // after ESC O, a number alone is the modifier: ESC O 2 P.
    bool lettera = ultimo != '~';
    if (ss3 && !n.due && n.primo > 1) {
        n.secondo = n.primo;
        n.primo = 1;
    }
    if (lettera && n.primo > 1)
        return tasto(Tipo::ignoto, lunghezza);
    Nome nome = nome_di(ultimo, n.primo, ss3);
    if (nome == Nome::nessuno)
        return tasto(Tipo::ignoto, lunghezza);
    int modifica = n.secondo > 1 ? (n.secondo - 1) & (maiuscolo | alt | ctrl) : 0;
    return tasto(Tipo::cursore, lunghezza, nome, modifica);
}

// What follows an ESC that starts `byte`.
Lettura dopo_escape(std::string_view byte, bool scaduto, bool terminale) {
    if (byte.size() == 1)
        return scaduto ? tasto(Tipo::escape, 1) : parziale(Attesa::escape);
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(byte[i]); };
    unsigned char introduttore = b(1);
    if (introduttore != '[' && introduttore != 'O') {
        // Alt and a printable key, or Alt+Backspace (DEL, or ^H).
        bool stampabile = introduttore >= 0x20 && introduttore < 0x7F;
        bool indietro = introduttore == 0x7F || introduttore == 0x08;
        return terminale && (stampabile || indietro) ? tasto(Tipo::alt, 2) : tasto(Tipo::escape, 1);
    }
    // The Linux console's F1 to F5: ESC [ [ and a letter.
    if (introduttore == '[' && byte.size() > 2 && b(2) == '[') {
        if (byte.size() == 3)
            return scaduto ? tasto(Tipo::ignoto, 3) : parziale(Attesa::sequenza);
        if (b(3) >= 'A' && b(3) <= 'E')
            return tasto(Tipo::cursore, 4,
                         static_cast<Nome>(static_cast<int>(Nome::f1) + b(3) - 'A'));
        return tasto(Tipo::ignoto, 3);
    }
    std::size_t i = 2;
    while (i < byte.size() && parametro(b(i)))
        ++i;
    std::size_t fine_parametri = i;
    while (i < byte.size() && intermedio(b(i)))
        ++i;
    if (i - 2 > parametri_massimi)
        return tasto(Tipo::escape, 1);
    if (i == byte.size())
        return scaduto ? tasto(Tipo::ignoto, i) : parziale(Attesa::sequenza);
    if (!finale(b(i))) {
        // Broken by a byte that belongs to no sequence: what came of it is
        // dropped, and that byte is a key of its own.
        return tasto(Tipo::ignoto, i);
    }
    return sequenza(introduttore, byte.substr(2, fine_parametri - 2), i > fine_parametri, b(i),
                    i + 1);
}

// A UTF-8 character led by `byte`'s first byte: whole when its continuation
// bytes came with it; otherwise that byte alone.
Lettura carattere(std::string_view byte, bool scaduto) {
    std::size_t n = lunghezza_utf8(static_cast<unsigned char>(byte[0]));
    for (std::size_t i = 1; i < n; ++i) {
        if (i == byte.size())
            return scaduto ? tasto(Tipo::testo, 1) : parziale(Attesa::resto);
        auto c = static_cast<unsigned char>(byte[i]);
        if (c < 0x80 || c > 0xBF)
            return tasto(Tipo::testo, 1);
    }
    return tasto(Tipo::testo, carattere_utf8(byte) == n ? n : 1);
}

} // namespace

Lettura decodifica(std::string_view byte, bool scaduto, bool terminale) {
    if (byte.empty())
        return {};
    auto primo = static_cast<unsigned char>(byte[0]);
    if (primo == esc)
        return dopo_escape(byte, scaduto, terminale);
    if (primo >= 0xC2 && primo <= 0xF4)
        return carattere(byte, scaduto);
    if (primo < 0x20 || primo == 0x7F)
        return tasto(Tipo::controllo, 1);
    return tasto(Tipo::testo, 1);
}

namespace {

Codici codici(Nome nome) {
    switch (nome) {
    case Nome::su:
        return {0xE0, 0x48};
    case Nome::giu:
        return {0xE0, 0x50};
    case Nome::destra:
        return {0xE0, 0x4D};
    case Nome::sinistra:
        return {0xE0, 0x4B};
    case Nome::inizio:
        return {0xE0, 0x47};
    case Nome::fine:
        return {0xE0, 0x4F};
    case Nome::ins:
        return {0xE0, 0x52};
    case Nome::canc:
        return {0xE0, 0x53};
    case Nome::pagina_su:
        return {0xE0, 0x49};
    case Nome::pagina_giu:
        return {0xE0, 0x51};
    case Nome::f11:
        return {0xE0, 0x85};
    case Nome::f12:
        return {0xE0, 0x86};
    default:
        // F1 to F10: 0 and 0x3B to 0x44.
        return {0x00, 0x3B + static_cast<int>(nome) - static_cast<int>(Nome::f1)};
    }
}

} // namespace

std::string come_tasto(const Tasto &tasto) {
    if (tasto.tipo != Tipo::altra)
        return {};
    unsigned c = tasto.punto;
    if (tasto.modifica & ctrl) {
        if (c == '?')
            c = 0x7F;
        else if (c == ' ')
            c = 0;
        else if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))
            c &= 0x1F;
    }
    std::string byte;
    // Alt, and Meta (xterm's 8 and up), as ESC before the key.
    if (tasto.modifica & ~(maiuscolo | ctrl))
        byte.push_back('\x1b');
    if (c < 0x80) {
        byte.push_back(static_cast<char>(c));
    } else {
        int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        constexpr unsigned char testa[] = {0, 0, 0xC0, 0xE0, 0xF0};
        byte.push_back(static_cast<char>(testa[n] | (c >> (6 * (n - 1)))));
        for (int i = n - 2; i >= 0; --i)
            byte.push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F)));
    }
    return byte;
}

Codici codici(const Tasto &tasto, std::string_view byte) {
    switch (tasto.tipo) {
    case Tipo::testo:
    case Tipo::controllo:
    case Tipo::escape:
        return {static_cast<unsigned char>(byte[0]), -1};
    case Tipo::alt:
        return {0, scansione(static_cast<unsigned char>(byte[1]))};
    case Tipo::cursore:
        return codici(tasto.nome);
    default:
        return {0x1B, -1};
    }
}

int scansione(int c) {
    constexpr char righe[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    constexpr int prima[] = {0x02, 0x10, 0x1E, 0x2C};
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    if (c == ' ')
        return 0x39;
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; righe[r][i] != '\0'; ++i) {
            if (righe[r][i] == c)
                return prima[r] + i;
        }
    }
    return 0;
}

std::size_t FineIncollato::cerca(std::string_view testo) {
    for (std::size_t i = 0; i < testo.size(); ++i) {
        char b = testo[i];
        visti = b == segno_incollato[visti] ? visti + 1 : b == segno_incollato[0] ? 1 : 0;
        if (visti == segno_incollato.size()) {
            visti = 0;
            return i + 1;
        }
    }
    return 0;
}

} // namespace chiavi

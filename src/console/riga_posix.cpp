// Reading one typed line at a POSIX terminal: the choice of the way to read
// it, and what the ways share (righe.h).

#include "righe.h"

#include <clocale>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <langinfo.h>

#include "console.h"
#include "sistema.h"
#include "tempi.h"

namespace {

// Text: a tab, a newline, or no control byte at all.
bool di_testo(unsigned char b) {
    return b == '\t' || b == '\n' || (b >= 0x20 && b != 0x7F);
}

} // namespace

std::string righe::pulita(std::string riga, std::size_t massimo, bool &tagliata) {
    std::erase_if(riga, [](char b) { return !di_testo(static_cast<unsigned char>(b)); });
    if (!riga.empty() && riga.back() == '\n')
        riga.pop_back();
    tagliata = taglia_righe(riga, massimo);
    return riga;
}

bool righe::della_raffica(const ingresso::Chiave &chiave) {
    if (chiave.anticipata)
        return false;
    return chiave.insieme || ingresso::di_seguito(tempi::incollato_ms);
}

void righe::segui(Raffica &raffica, const ingresso::Chiave &chiave) {
    if (!chiave.insieme)
        raffica.a_capo = 0;
}

bool righe::a_capo_incollato(Raffica &raffica, const ingresso::Chiave &chiave) {
    if (chiave.anticipata)
        return false;
    // A CR LF is one line end.
    if (chiave.byte == "\r" && ingresso::di_seguito(tempi::incollato_ms) &&
        ingresso::avanti().substr(0, 1) == "\n")
        ingresso::byte(0);
    if (!tempi::a_capo_incollato(raffica.a_capo > 0,
                                 [] { return ingresso::di_seguito(tempi::incollato_ms); }))
        return false;
    ++raffica.a_capo;
    return true;
}

std::string righe::incollato() {
    chiavi::FineIncollato fine;
    std::string testo;
    for (;;) {
        int b = ingresso::byte(tempi::resto_ms);
        if (b < 0)
            break;
        testo.push_back(static_cast<char>(b));
        if (fine.cerca(std::string_view(&testo.back(), 1)) > 0) {
            testo.resize(testo.size() - chiavi::segno_incollato.size());
            break;
        }
    }
    // Only the text: line ends as newlines, and nothing of a sequence or a
    // control byte that came inside it.
    std::string righe;
    std::string_view resto = testo;
    while (!resto.empty()) {
        chiavi::Tasto k = chiavi::decodifica(resto, true, false).tasto;
        char b = resto[0];
        if (b == '\r' && resto.size() > 1 && resto[1] == '\n')
            k.lunghezza = 2;
        if (b == '\r' || b == '\n')
            righe.push_back('\n');
        else if (k.tipo == chiavi::Tipo::testo || b == '\t')
            righe.append(resto.substr(0, k.lunghezza));
        resto.remove_prefix(k.lunghezza);
    }
    return righe;
}

std::string righe::per_editore(const chiavi::Tasto &tasto) {
    bool parola = (tasto.modifica & (chiavi::ctrl | chiavi::alt)) != 0;
    switch (tasto.nome) {
    case chiavi::Nome::su:
        return "\x1b[A";
    case chiavi::Nome::giu:
        return "\x1b[B";
    case chiavi::Nome::destra:
        return parola ? "\x1b"
                        "f"
                      : "\x1b[C";
    case chiavi::Nome::sinistra:
        return parola ? "\x1b"
                        "b"
                      : "\x1b[D";
    case chiavi::Nome::inizio:
        return "\x1b[H";
    case chiavi::Nome::fine:
        return "\x1b[F";
    case chiavi::Nome::canc:
        // Ctrl+Delete deletes the word after the cursor, as Meta-d does.
        return parola ? "\x1b"
                        "d"
                      : "\x1b[3~";
    default:
        return {};
    }
}

// GNU readline takes the character type from the environment again whenever
// it starts, so the environment is told too (the program starts no other
// program that it could mislead).
void righe::utf8() {
    const char *tipo = std::setlocale(LC_CTYPE, "");
    if (tipo && std::string_view(nl_langinfo(CODESET)) == "UTF-8")
        return;
    for (const char *nome : {"C.UTF-8", "UTF-8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, nome)) {
            ::setenv("LC_ALL", nome, 1);
            return;
        }
    }
}

std::optional<std::string> sistema::riga_al_terminale(std::size_t massimo, bool &tagliata) {
#ifdef QUILLOMARA_READLINE
    if (ingresso::editor())
        return righe::editore(massimo, tagliata);
#endif
    return righe::terminale(massimo, tagliata);
}

// Piped lines are bytes as they are.
std::string sistema::in_utf8(std::string byte, bool) {
    return byte;
}

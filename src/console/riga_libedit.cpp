// What libedit does its own way, for the adapter in riga_editore.cpp: the
// keys of its emacs mode, a character given as its code point, text put
// into the line straight and then drawn, and the terminal set by libedit
// itself. libedit knows no bracketed paste: a marked paste is put into the
// line whole here.
//
// libedit cannot hold the line to its limit as it is typed: a longer line
// (each line of a paste on its own) is cut when it is stored, and the user
// is told.

#include <string>

#include <readline/history.h>
#include <readline/readline.h>

#include "console.h"
#include "righe.h"

namespace {

// A key that the program binds to drawing the line again (libedit's
// ed-redisplay), given to libedit once text has gone into the line here:
// Ctrl-], which libedit binds to nothing a line of text needs.
constexpr int ridisegna_codice = 0x1D;

} // namespace

void righe::proprio::prepara() {
    using_history();
    rl_initialize();
    rl_parse_and_bind("bind ^] ed-redisplay");
}

// libedit sets the terminal itself, from the settings it finds and back to
// them: the console's key mode, which it gives back on every signal. It
// leaves the terminal making each CR a newline, so a pasted CR LF is two
// line ends there, as with the terminal's own editing, and it puts the
// terminal's interrupt character back: Ctrl-C comes as a signal, which ends
// the wait for input.
char *righe::proprio::leggi(Editore &e) {
    ingresso::tasti_si();
    ingresso::interrompibile(true);
    svuota();
    char *letta = leggi_con_editore([] {
        rl_resize_terminal();
        ingresso::ridisegna();
    });
    e.annullata = e.annullata || ingresso::interrotto();
    ingresso::interrompibile(false);
    ingresso::tasti_no();
    return letta;
}

// libedit takes each code that its input function gives as one character: a
// UTF-8 character is given whole, as its code point, so that it is edited as
// one and stored as UTF-8 again. Bytes that are no UTF-8 go as they are.
void righe::proprio::carattere(Editore &e, const ingresso::Chiave &k) {
    if (k.byte.size() > 1 && carattere_utf8(k.byte) == k.byte.size())
        e.dati.push_back(static_cast<int>(punto_utf8(k.byte)));
    else
        e.dai(k.byte.substr(0, 1));
}

void righe::proprio::inserisci(Editore &e, std::string testo) {
    rl_insert_text(testo.c_str());
    e.dati.push_back(ridisegna_codice);
}

void righe::proprio::ridisegna(Editore &e) {
    ingresso::ridisegna();
    e.dati.push_back(ridisegna_codice);
}

std::string righe::proprio::cursore(const ingresso::Chiave &k) {
    return per_editore(k.tasto);
}

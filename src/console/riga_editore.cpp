// GNU readline and libedit edit the line, through readline's interface:
// their own keys (and for GNU readline the user's ~/.inputrc), and the lines
// added earlier in this run under Up and Down.
//
// The editor reads its keys through prendi(), from the console's decoder,
// one whole key at a time: a character for the line (as each editor takes
// it: riga_readline.cpp, riga_libedit.cpp); a cursor or editing key as the
// sequence the editor binds to its work; Alt and a key as ESC and the key.
// What no key of a line is (a function key, a sequence of no key known) is
// not given at all, so none of its bytes can land in the line. Keys come as
// typed even when they come bunched together, as over a slow link: only a
// line end that a paste brings goes into the line instead of ending it
// (righe::a_capo_incollato). A marked paste goes in as one text.

#include "righe.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

// The line being read.
righe::Editore riga;

// After a stop and fg the console has drawn the screen again, up to the
// line; the editor draws the line.
void ridisegna_riga() {
    rl_on_new_line();
    rl_redisplay();
}

int prendi(std::FILE *) {
    righe::Editore &e = riga;
    for (;;) {
        if (!e.dati.empty()) {
            int c = e.dati.front();
            e.dati.pop_front();
            return c;
        }
        ingresso::Chiave k = ingresso::chiave();
        if (k.byte.empty())
            return EOF;
        righe::segui(e.raffica, k);
        // A key after Escape alone, unless it starts a paste.
        bool alt = std::exchange(e.dopo_escape, false) && !righe::della_raffica(k);
        if (!k.insieme)
            e.suonato = false;
        switch (k.tasto.tipo) {
        case chiavi::Tipo::testo:
            // The editors take Alt with a byte of ASCII only: before a
            // character of more bytes, or a byte of another code page, the
            // Escape would leave a stray byte in the line. Such a key is
            // itself, as the terminal's own editing takes it.
            if (alt && static_cast<unsigned char>(k.byte[0]) < 0x80)
                e.dai("\x1b" + k.byte);
            else
                righe::proprio::carattere(e, k);
            break;
        case chiavi::Tipo::controllo:
            if (alt && (k.byte == "\x7f" || k.byte == "\x08")) {
                // Escape, then Backspace: Alt+Backspace, as the editor takes it.
                e.dai("\x1b" + k.byte);
            } else if (k.byte == "\x03") {
                // Ctrl-C as a key, where it is no signal: the line is dropped.
                e.annullata = true;
                return '\n';
            } else if (k.byte == "\x0c") {
                righe::proprio::ridisegna(e);
            } else if ((k.byte == "\r" || k.byte == "\n") &&
                       righe::a_capo_incollato(e.raffica, k)) {
                // A line end that a paste brings goes into the line.
                righe::proprio::inserisci(e, "\n");
            } else {
                e.dai(k.byte);
            }
            break;
        case chiavi::Tipo::escape:
            e.dopo_escape = true;
            break;
        case chiavi::Tipo::alt:
            e.dai(k.byte);
            break;
        case chiavi::Tipo::cursore:
            e.dai(righe::proprio::cursore(k));
            break;
        case chiavi::Tipo::incolla:
            righe::proprio::inserisci(e, righe::incollato());
            break;
        default:
            break; // a sequence of no key known, or a stray end mark
        }
    }
}

void avvia() {
    static bool avviato = false;
    if (avviato)
        return;
    avviato = true;
    // The editor reads UTF-8 as characters only under a UTF-8 character
    // type, and the word file is UTF-8 whatever the locale. Nothing else in
    // the program depends on it.
    righe::utf8();
    rl_readline_name = "quillomara";
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_getc_function = prendi;
    // Signals are the console's: it gives the terminal back and ends, or
    // stops and draws the screen again.
    rl_catch_signals = 0;
    // Tab types a tab: file names have no place in a line of text.
    rl_inhibit_completion = 1;
    righe::proprio::prepara();
}

} // namespace

char *righe::leggi_con_editore(void (*ridimensiona)()) {
    ingresso::al_ripreso(ridisegna_riga);
    // The window may have changed size since the last line.
    rl_resize_terminal();
    // And it may change while the line is edited: the terminal may then have
    // wrapped the line anew, where the editor no longer knows its rows, so
    // the whole add screen is drawn again, and the line after it.
    ingresso::al_ridimensionato(ridimensiona);
    char *letta = readline("");
    ingresso::al_ripreso(nullptr);
    ingresso::al_ridimensionato(nullptr);
    return letta;
}

bool righe::da_dare() {
    return !riga.dati.empty();
}

std::optional<std::string> righe::editore(std::size_t massimo, bool &tagliata) {
    avvia();
    riga = {};
    riga.massimo = massimo;
    char *letta = proprio::leggi(riga);
    if (riga.annullata || !letta) {
        std::free(letta);
        return std::nullopt;
    }
    std::string testo = pulita(letta, massimo, tagliata);
    std::free(letta);
    tagliata = tagliata || riga.tagliata;
    // What is stored is what Up brings back, kept in memory only.
    if (!testo.empty())
        add_history(testo.c_str());
    return testo;
}

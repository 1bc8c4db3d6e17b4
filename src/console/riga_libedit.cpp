// libedit edits the line, through its readline interface: the keys of its
// emacs mode, and the lines added earlier in this run under Up and Down.
//
// libedit reads its keys through prendi(), from the console's decoder, one
// whole key at a time: a character as its code point, a cursor or editing
// key as the sequence libedit binds to its work, Alt and a key as ESC and
// the key. What no key of a line is (a function key, a sequence of no key
// known) is not given at all. Keys come as typed even when they come
// bunched together, as over a slow link: only a line end that a paste
// brings goes into the line instead of ending it (righe::a_capo_incollato). libedit
// knows no bracketed paste: a marked paste is put into the line whole here.
//
// libedit cannot hold the line to its limit as it is typed: a longer line
// (each line of a paste on its own) is cut when it is stored, and the user
// is told.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <readline/history.h>
#include <readline/readline.h>

#include "console.h"
#include "righe.h"

namespace {

// Bytes given to libedit before any more input: the rest of a key.
std::string finti;

// Ctrl-C while a line is edited: the line is dropped, and the add screen
// goes back to the menu without storing anything.
bool annullata = false;

// libedit takes each code that its input function gives as one character:
// a UTF-8 character is given whole, as its code point, so that it is edited
// as one and stored as UTF-8 again. Bytes that are no UTF-8 go as they are.
int codice(const std::string &tasto) {
    auto primo = static_cast<unsigned char>(tasto[0]);
    if (tasto.size() > 1 && carattere_utf8(tasto) == tasto.size())
        return static_cast<int>(punto_utf8(tasto));
    return primo;
}

// A key that the program binds to drawing the line again (libedit's
// ed-redisplay), given to libedit once text has gone into the line here:
// Ctrl-], which libedit binds to nothing a line of text needs.
constexpr int ridisegna_codice = 0x1D;

// After Escape alone, the next key: a typed character goes with it, as Alt
// and that key; any other key goes alone.
bool dopo_escape = false;

// The bunch of keys that nothing marks the last key came in.
righe::Raffica raffica;

int prendi(std::FILE *) {
    for (;;) {
        if (!finti.empty()) {
            int b = static_cast<unsigned char>(finti.front());
            finti.erase(0, 1);
            return b;
        }
        ingresso::Chiave k = ingresso::chiave();
        if (k.byte.empty())
            return EOF;
        righe::segui(raffica, k);
        // A key after Escape alone, unless it starts a paste.
        bool alt = std::exchange(dopo_escape, false) && !righe::della_raffica(k);
        switch (k.tasto.tipo) {
        case chiavi::Tipo::testo:
            if (!alt)
                return codice(k.byte);
            finti = k.byte;
            return 0x1B;
        case chiavi::Tipo::controllo:
            // Escape, then Backspace: Alt+Backspace, as libedit takes it.
            if (alt && (k.byte == "\x7f" || k.byte == "\x08")) {
                finti = k.byte;
                return 0x1B;
            }
            if (k.byte == "\x0c") {
                // Ctrl-L: the whole add screen again, then the line.
                ingresso::ridisegna();
                return ridisegna_codice;
            }
            if ((k.byte == "\r" || k.byte == "\n") && righe::a_capo_incollato(raffica, k)) {
                // A line end that a paste brings goes into the line.
                rl_insert_text("\n");
                return ridisegna_codice;
            }
            return static_cast<unsigned char>(k.byte[0]);
        case chiavi::Tipo::escape:
            dopo_escape = true;
            break;
        case chiavi::Tipo::alt:
            finti = k.byte.substr(1);
            return 0x1B;
        case chiavi::Tipo::cursore:
            finti = righe::per_editore(k.tasto);
            break;
        case chiavi::Tipo::incolla:
            rl_insert_text(righe::incollato().c_str());
            return ridisegna_codice;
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
    righe::imposta_editore(prendi);
    using_history();
    rl_initialize();
    rl_parse_and_bind("bind ^] ed-redisplay");
}

} // namespace

std::optional<std::string> righe::editore(std::size_t massimo, bool &tagliata) {
    avvia();
    dopo_escape = false;
    raffica = {};
    // libedit sets the terminal itself, from the settings it finds and back
    // to them: the console's key mode, which it gives back on every signal.
    // It leaves the terminal making each CR a newline, so a pasted CR LF
    // is two line ends there, as with the terminal's own editing, and it
    // puts the terminal's interrupt character back: Ctrl-C comes as a
    // signal, which ends the wait for input.
    ingresso::tasti_si();
    ingresso::interrompibile(true);
    svuota();
    char *letta = leggi_con_editore([] {
        rl_resize_terminal();
        ingresso::ridisegna();
    });
    annullata = ingresso::interrotto();
    ingresso::interrompibile(false);
    ingresso::tasti_no();
    return conserva(letta, annullata, massimo, tagliata);
}

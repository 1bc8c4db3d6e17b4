// GNU readline edits the line: the keys of bash's line editing (and the
// user's ~/.inputrc), and the lines added earlier in this run under Up and
// Down.
//
// readline reads its keys through prendi(), from the console's decoder, one
// whole key at a time: a character as its bytes; a cursor, editing or
// function key that readline binds (by default or in an inputrc) as the
// terminal sent it, and one it does not bind as the sequence readline binds
// to its work, if it has one; Alt and a key as ESC and the key. What no key
// of a line is (an unbound function key, a sequence of no key known) is not
// given at all, so none of its bytes can land in the line. Keys come as
// typed even when they come bunched together, as over a slow link: only a
// line end that a paste brings goes into the line instead of ending it
// (righe::a_capo_incollato). A marked paste goes in as one text.
//
// Each line is held to its limit as it is typed or pasted: a character that
// would take the cursor's line past it is not given to readline, and the
// bell rings, so that what the screen shows is what is stored; a paste cut
// there is noted when the line is stored.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <readline/history.h>
#include <readline/readline.h>

#include "console.h"
#include "righe.h"
#include "tempi.h"

namespace {

// Bytes given to readline before any more input: the rest of a key.
std::string finti;

// Ctrl-C while a line is edited: the line is dropped, and the add screen
// goes back to the menu without storing anything.
bool annullata = false;

// The line's limit, and whether a paste was cut to it.
std::size_t massimo = 0;
bool tagliata_qui = false;

// The bytes of the cursor's line before it and after it: a paste's line
// ends make lines of their own in what is edited, each held to the limit.
struct Attorno {
    std::size_t prima, dopo;
};

Attorno attorno() {
    std::string_view testo(rl_line_buffer, static_cast<std::size_t>(rl_end));
    auto punto = static_cast<std::size_t>(rl_point);
    std::size_t inizio = testo.substr(0, punto).rfind('\n');
    inizio = inizio == std::string_view::npos ? 0 : inizio + 1;
    std::size_t fine = std::min(testo.find('\n', punto), testo.size());
    return {punto - inizio, fine - punto};
}

// Whether `n` more bytes fit in the cursor's line.
bool entra(std::size_t n) {
    Attorno a = attorno();
    return a.prima + a.dopo + n <= massimo;
}

// Keys of a paste that nothing marks, past the limit: the bell rings once
// for them, and the line is noted as cut when it is stored.
bool suonato = false;

// A typed character that does not fit: the bell, and nothing more. In a
// paste, once for the whole paste.
void non_entra(const ingresso::Chiave &k) {
    if (k.insieme)
        tagliata_qui = true;
    if (!k.insieme || !suonato)
        rl_ding();
    suonato = true;
}

// A marked paste, or a line end that came with others, for readline to
// insert as it stands: between the marks of a paste, which readline takes
// as one text. Cut to what fits, with the bell.
void incolla(std::string testo) {
    Attorno a = attorno();
    if (taglia_righe(testo, massimo, a.prima, a.dopo)) {
        tagliata_qui = true;
        rl_ding();
    }
    if (!testo.empty())
        finti.append(chiavi::segno_incolla).append(testo).append(chiavi::segno_incollato);
}

// After Escape alone, the next key: a typed character goes with it, as Alt
// and that key; any other key goes alone.
bool dopo_escape = false;

// The bunch of keys that nothing marks the last key came in.
righe::Raffica raffica;

// Whether readline binds `sequenza` whole, to a command or to a text: by
// default, in the system's /etc/inputrc or in the user's ~/.inputrc (Ctrl
// and an arrow, Ctrl+Delete, Page Up, a function key bound to a text). Such
// a key goes to readline as the terminal sent it, and does there what it
// does in bash.
bool legato(const std::string &sequenza) {
    int tipo = ISFUNC;
    rl_command_func_t *funzione = rl_function_of_keyseq(sequenza.c_str(), nullptr, &tipo);
    return funzione != nullptr && tipo != ISKMAP;
}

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
        if (!k.insieme)
            suonato = false;
        switch (k.tasto.tipo) {
        case chiavi::Tipo::testo:
            if (alt) {
                finti = "\x1b" + k.byte;
            } else if (!entra(k.byte.size())) {
                non_entra(k);
            } else if (static_cast<unsigned char>(k.byte[0]) >= 0x80 && k.byte.size() == 1) {
                // A byte that is no UTF-8 goes into the line as it is: given
                // as a key, readline would hold it to join the next ones.
                rl_insert_text(k.byte.c_str());
                rl_redisplay();
            } else {
                finti = k.byte;
            }
            break;
        case chiavi::Tipo::controllo:
            // Escape, then Backspace: Alt+Backspace, as readline takes it.
            if (alt && (k.byte == "\x7f" || k.byte == "\x08")) {
                finti = "\x1b" + k.byte;
                break;
            }
            if (k.byte == "\x03") {
                annullata = true;
                return '\n';
            }
            if ((k.byte == "\r" || k.byte == "\n") && righe::a_capo_incollato(raffica, k)) {
                incolla("\n");
                break;
            }
            finti = k.byte;
            break;
        case chiavi::Tipo::escape:
            dopo_escape = true;
            break;
        case chiavi::Tipo::alt:
            finti = k.byte;
            break;
        case chiavi::Tipo::cursore:
            finti = legato(k.byte) ? k.byte : righe::per_editore(k.tasto);
            break;
        case chiavi::Tipo::incolla:
            incolla(righe::incollato());
            break;
        default:
            break; // a sequence of no key known, or a stray end mark
        }
    }
}

// Whether input is there for readline, within its own wait (after an ESC, to
// tell the Escape key from the start of a sequence). Without a wait, only
// the rest of a key already taken: readline then inserts each typed
// character alone, after the limit has been checked for it.
int pronto() {
    int attesa_us = rl_set_keyboard_input_timeout(-1);
    if (!finti.empty())
        return 1;
    return attesa_us > 0 && ingresso::pronto(attesa_us / 1000);
}

// Ctrl-L draws the whole add screen again, not only the line: the console
// draws what the screen showed, and then readline's line.
int ridisegna_tutto(int, int) {
    ingresso::ridisegna();
    return 0;
}

// readline sets the terminal itself (and knows then that what is typed is
// to be shown), through the console, which saves the terminal's settings
// first and gives them back on every signal.
int meta_readline = 0;

void prepara(int meta) {
    meta_readline = meta;
    ingresso::tasti_si([] {
        rl_prep_terminal(meta_readline);
        // Ctrl-C reaches readline as a key, not as SIGINT.
        ingresso::senza_ctrl_c();
    });
    svuota();
}

void ridai() {
    ingresso::tasti_no(rl_deprep_terminal);
}

void avvia() {
    static bool avviato = false;
    if (avviato)
        return;
    avviato = true;
    righe::imposta_editore(prendi);
    // The console's handler tells of a resized window too.
    rl_catch_sigwinch = 0;
    rl_input_available_hook = pronto;
    rl_prep_term_function = prepara;
    rl_deprep_term_function = ridai;
    rl_change_environment = 0;
    using_history();
    rl_initialize();
    // The console marks pastes (and stops marking them on every way out);
    // readline still takes a marked paste as one.
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_bind_key(0x0C, ridisegna_tutto);
}

} // namespace

std::optional<std::string> righe::editore(std::size_t limite, bool &tagliata) {
    avvia();
    // The screen stays in the buffer until the terminal is set for the line
    // (in prepara): a Ctrl-C typed the moment the screen shows must find the
    // line editor ready, and not end the program.
    annullata = false;
    dopo_escape = false;
    raffica = {};
    suonato = false;
    massimo = limite;
    tagliata_qui = false;
    char *letta = leggi_con_editore([] {
        rl_reset_screen_size();
        ingresso::ridisegna();
    });
    std::optional<std::string> testo = conserva(letta, annullata, limite, tagliata);
    tagliata = tagliata || tagliata_qui;
    return testo;
}

// What GNU readline does its own way, for the adapter in riga_editore.cpp.
//
// readline takes a character as its bytes, and a cursor, editing or
// function key that it binds (by default or in an inputrc) as the terminal
// sent it. Each line is held to its limit as it is typed or pasted: a
// character that would take the cursor's line past it is not given to
// readline, and the bell rings, so that what the screen shows is what is
// stored; a paste cut there is noted when the line is stored.

#include <algorithm>
#include <string>
#include <string_view>

#include <readline/history.h>
#include <readline/readline.h>

#include "console.h"
#include "righe.h"

namespace {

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
bool entra(const righe::Editore &e, std::size_t n) {
    Attorno a = attorno();
    return a.prima + a.dopo + n <= e.massimo;
}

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

// Whether input is there for readline, within its own wait (after an ESC, to
// tell the Escape key from the start of a sequence). Without a wait, only
// the rest of a key already taken: readline then inserts each typed
// character alone, after the limit has been checked for it.
int pronto() {
    int attesa_us = rl_set_keyboard_input_timeout(-1);
    if (righe::da_dare())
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
void prepara_terminale(int meta) {
    ingresso::tasti_si([meta] {
        rl_prep_terminal(meta);
        // Ctrl-C reaches readline as a key, not as SIGINT.
        ingresso::senza_ctrl_c();
    });
    svuota();
}

void ridai() {
    ingresso::tasti_no(rl_deprep_terminal);
}

} // namespace

void righe::proprio::prepara() {
    // The console's handler tells of a resized window too.
    rl_catch_sigwinch = 0;
    rl_input_available_hook = pronto;
    rl_prep_term_function = prepara_terminale;
    rl_deprep_term_function = ridai;
    rl_change_environment = 0;
    using_history();
    rl_initialize();
    // The console marks pastes (and stops marking them on every way out);
    // readline still takes a marked paste as one.
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_bind_key(0x0C, ridisegna_tutto);
}

// The screen stays in the buffer until the terminal is set for the line (in
// prepara_terminale): a Ctrl-C typed the moment the screen shows must find
// the line editor ready, and not end the program.
char *righe::proprio::leggi(Editore &) {
    return leggi_con_editore([] {
        rl_reset_screen_size();
        ingresso::ridisegna();
    });
}

void righe::proprio::carattere(Editore &e, const ingresso::Chiave &k) {
    if (!entra(e, k.byte.size())) {
        // The bell, and nothing more; in a paste, once for the whole paste.
        if (k.insieme)
            e.tagliata = true;
        if (!k.insieme || !e.suonato)
            rl_ding();
        e.suonato = true;
    } else if (static_cast<unsigned char>(k.byte[0]) >= 0x80 && k.byte.size() == 1) {
        // A byte that is no UTF-8 goes into the line as it is: given as a
        // key, readline would hold it to join the next ones.
        rl_insert_text(k.byte.c_str());
        rl_redisplay();
    } else {
        e.dai(k.byte);
    }
}

// Between the marks of a paste, which readline takes as one text; cut to
// what fits, with the bell.
void righe::proprio::inserisci(Editore &e, std::string testo) {
    Attorno a = attorno();
    if (taglia_righe(testo, e.massimo, a.prima, a.dopo)) {
        e.tagliata = true;
        rl_ding();
    }
    if (!testo.empty()) {
        e.dai(chiavi::segno_incolla);
        e.dai(testo);
        e.dai(chiavi::segno_incollato);
    }
}

// readline's own Ctrl-L is bound to ridisegna_tutto.
void righe::proprio::ridisegna(Editore &e) {
    e.dai("\x0c");
}

std::string righe::proprio::cursore(const ingresso::Chiave &k) {
    return legato(k.byte) ? k.byte : per_editore(k.tasto);
}

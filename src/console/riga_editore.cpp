// What GNU readline and libedit share: both are driven through readline's
// interface, from the console's keys.

#include "righe.h"

#include <cstdlib>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

// After a stop and fg the console has drawn the screen again, up to the
// line; the editor draws the line.
void ridisegna_riga() {
    rl_on_new_line();
    rl_redisplay();
}

} // namespace

void righe::imposta_editore(int (*prendi)(std::FILE *)) {
    // The editor reads UTF-8 as characters only under a UTF-8 character
    // type, and the word file is UTF-8 whatever the locale. Nothing else in
    // the program depends on it.
    utf8();
    rl_readline_name = "quillomara";
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_getc_function = prendi;
    // Signals are the console's: it gives the terminal back and ends, or
    // stops and draws the screen again.
    rl_catch_signals = 0;
    // Tab types a tab: file names have no place in a line of text.
    rl_inhibit_completion = 1;
}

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

std::optional<std::string> righe::conserva(char *letta, bool annullata, std::size_t massimo,
                                           bool &tagliata) {
    if (annullata || !letta) {
        std::free(letta);
        return std::nullopt;
    }
    std::string testo = pulita(letta, massimo, tagliata);
    std::free(letta);
    // What is stored is what Up brings back, kept in memory only.
    if (!testo.empty())
        add_history(testo.c_str());
    return testo;
}

// The terminal's own line editing (Backspace, Ctrl-U, Ctrl-W), where no line
// editor was found or the terminal cannot show one.
//
// The terminal echoes what is typed, but not what was typed along with the
// menu key and read with it, so that is shown first. The terminal hands over
// whole lines; the keys in them are read through the console's decoder, and
// only their text is kept: the sequences of cursor and function keys and the
// marks around a paste are dropped whole.
//
// A paste, marked or not, comes as lines that follow each other at once: a
// line end followed at once by more is the paste's, and so is the last line
// end that came with it, after which Enter ends the line. (A paste of one
// line with its line end and no mark cannot be told from typing: it is
// stored.) The terminal turns a pasted CR into a newline, so a CR LF is two
// here.

#include <algorithm>
#include <string>

#include "console.h"
#include "righe.h"
#include "tempi.h"

std::optional<std::string> righe::terminale(std::size_t massimo, bool &tagliata) {
    std::string_view avanti = ingresso::avanti();
    scrivi_contenuto(avanti.substr(0, std::min(avanti.find('\n'), avanti.size())));
    fine_contenuto();
    ingresso::modo_riga();
    ingresso::interrompibile(true);
    svuota();
    std::string testo;
    bool letto = false;
    std::size_t raffica = 0; // bytes still to take of a paste that nothing marks
    for (;;) {
        ingresso::Chiave k = ingresso::chiave();
        if (k.byte.empty() || ingresso::interrotto())
            break;
        letto = true;
        bool della_raffica = raffica > 0;
        raffica -= std::min(raffica, k.byte.size());
        // A line end that came with a paste is the paste's. After one that
        // did not, more that comes at once is a paste that it started, or
        // the rest of a marked one (the terminal hands over whole lines only,
        // so the end mark of a paste that ends with a line end waits in the
        // terminal's line). Nothing more: Enter, which also ends a marked
        // paste whose end mark never came.
        if (k.byte == "\n" && !tempi::a_capo_incollato(della_raffica, [&raffica] {
                raffica = ingresso::seguito();
                return raffica > 0;
            }))
            break;
        // Text, and Alt and a key as that key: Escape then a key, typed by
        // hand.
        if (k.tasto.tipo == chiavi::Tipo::testo || k.tasto.tipo == chiavi::Tipo::controllo)
            testo += k.byte;
        else if (k.tasto.tipo == chiavi::Tipo::alt)
            testo += k.byte.substr(1);
    }
    bool interrotto = ingresso::interrotto();
    ingresso::interrompibile(false);
    ingresso::tasti_no();
    if (!letto || interrotto)
        return std::nullopt;
    return pulita(std::move(testo), massimo, tagliata);
}

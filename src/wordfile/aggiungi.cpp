#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "disco.h"
#include "menu/menu.h"
#include "wordfile.h"

namespace {

// The longest text taken from one typed line; the newline added to it makes
// a stored line of at most 200 bytes.
constexpr std::size_t testo_massimo = 199;

// The bytes of the longest line of `testo`, whose lines a paste brought:
// each was cut to the limit on its own, so this is what a cut kept.
std::size_t riga_piu_lunga(std::string_view testo) {
    std::size_t lunga = 0;
    for (std::size_t inizio = 0; inizio <= testo.size();) {
        std::size_t fine = std::min(testo.find('\n', inizio), testo.size());
        lunga = std::max(lunga, fine - inizio);
        inizio = fine + 1;
    }
    return lunga;
}

} // namespace

void aggiungi() {
    inizio();
    scrivi("\n\tAggiunta di parole nel file\n\n");
    scrivi(" Inserisci un testo libero (invio per terminare)\n\n");
    bool tagliata = false;
    std::optional<std::string> testo = riga(testo_massimo, tagliata);
    if (!testo)
        return; // the input ended before a line began: there is nothing to store
    Esito esito = accoda(*testo);
    if (esito != Esito::fatto) {
        scrivi(esito == Esito::fallito    ? "\n\tImpossibile scrivere nel file!!!\n\n\t"
               : esito == Esito::estraneo ? "\n\tTesto non rappresentabile nella codifica del "
                                            "file!!!\n\n\t"
                                          : DA_CONTROLLARE);
        pausa();
    } else if (tagliata) {
        // Where the line could not be held to the limit as it was typed,
        // what was dropped is not dropped unseen. The number is what was
        // kept: fewer than the limit where it would have split a character.
        // Each line of a paste is held to the limit on its own.
        avvisa("\n\tTesto troppo lungo: salvati solo i primi " +
               std::to_string(riga_piu_lunga(*testo)) + " byte!!!\n\n\t");
    }
}

#include <string>

#include "console/console.h"
#include "disco.h"
#include "menu/menu.h"
#include "wordfile.h"

namespace {

// The longest text taken from one typed line; the newline added to it makes
// a stored line of at most 200 bytes.
constexpr std::size_t testo_massimo = 199;

// A UTF-8 character has at most 4 bytes: 3 bytes past the limit tell whether
// the limit cuts one that the line goes on to complete.
constexpr std::size_t oltre = 3;

// Cuts the typed text to its first 199 bytes. Where that would split a UTF-8
// character, the text ends before the character, so that a stored line is
// still valid text; bytes that are no UTF-8 are kept as they came.
void taglia(std::string &testo) {
    if (testo.size() <= testo_massimo)
        return;
    std::size_t fine = testo_massimo;
    // The last character that starts before the limit decides.
    for (std::size_t i = testo_massimo; i-- > testo_massimo - oltre;) {
        std::size_t n = carattere_utf8(std::string_view(testo).substr(i));
        if (n > 0) {
            if (i + n > testo_massimo)
                fine = i;
            break;
        }
    }
    testo.resize(fine);
}

} // namespace

void aggiungi() {
    inizio();
    scrivi("\n\tAggiunta di parole nel file\n\n");
    scrivi(" Inserisci un testo libero (invio per terminare)\n\n");
    std::optional<std::string> testo = riga(testo_massimo + oltre);
    if (!testo)
        return; // the input ended before a line began: there is nothing to store
    taglia(*testo);
    Esito esito = accoda(*testo);
    if (esito == Esito::fatto)
        return;
    scrivi(esito == Esito::fallito ? "\n\tImpossibile scrivere nel file!!!\n\n\t" : DA_CONTROLLARE);
    pausa();
}

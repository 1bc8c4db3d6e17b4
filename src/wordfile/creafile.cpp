#include "console/console.h"
#include "disco.h"
#include "wordfile.h"

namespace {

// What the screen says after the file was created or emptied.
void racconta(Esito esito, const char *fatto) {
    scrivi(esito == Esito::fatto     ? fatto
           : esito == Esito::fallito ? "\n\tImpossibile creare il file!!!\n\n\t"
                                     : DA_CONTROLLARE);
}

} // namespace

void creafile() {
    pulisci();
    scrivi("\n\tCreazione del file\n\n");
    Presenza presente = presenza();
    std::optional<Esito> nuovo;
    if (presente == Presenza::manca) {
        // Created only where nothing is there: a file that appears after the
        // look (crea() gives nothing) is asked about like any other.
        nuovo = crea();
    }
    if (nuovo) {
        racconta(*nuovo, "\n\tFile creato correttamente \n\n\t");
    } else if (presente == Presenza::non_file) {
        racconta(Esito::fallito, nullptr);
    } else {
        scrivi("\n\tATTENZIONE!!\n");
        scrivi("\n\tIl file esiste gia', se si continua con la creazione\n");
        scrivi("\til contenuto del vecchio file verra cancellatto\n");
        scrivi("\tcontinuare (s / n) ?");
        int c = risposta();
        if (minuscola(c) == 's')
            racconta(azzera(), "\n\tIl file e' stato ricreato \n\n\t");
        else
            scrivi("\n\tCreazione annullata...\n\n\t");
    }
    pausa();
}

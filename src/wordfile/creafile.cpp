#include <cctype>

#include "console/console.h"
#include "disco.h"
#include "wordfile.h"

namespace {

constexpr const char *non_creato = "\n\tImpossibile creare il file!!!\n\n\t";

} // namespace

void creafile() {
    pulisci();
    scrivi("\n\tCreazione del file\n\n");
    if (esiste()) {
        scrivi("\n\tATTENZIONE!!\n");
        scrivi("\n\tIl file esiste gia', se si continua con la creazione\n");
        scrivi("\til contenuto del vecchio file verra cancellatto\n");
        scrivi("\tcontinuare (s / n) ?");
        int c = tasto();
        if (c != FINE && std::tolower(c) == 's')
            scrivi(azzera() ? "\n\tIl file e' stato ricreato \n\n\t" : non_creato);
        else
            scrivi("\n\tCreazione annullata...\n\n\t");
    } else {
        scrivi(azzera() ? "\n\tFile creato correttamente \n\n\t" : non_creato);
    }
    pausa();
}

#include <cctype>

#include <sys/stat.h>

#include "console/console.h"
#include "wordfile.h"

namespace {

// Whether a word file is there to lose, readable or not. A directory of that
// name is none: there is nothing to confirm, and creating it will fail.
bool esiste() {
    struct stat info {};
    return ::stat(NOMEFILE, &info) == 0 && !S_ISDIR(info.st_mode);
}

// Creates the word file empty, or empties it.
bool crea() {
    std::FILE *file = std::fopen(NOMEFILE, "w");
    return file && std::fclose(file) == 0;
}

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
            scrivi(crea() ? "\n\tIl file e' stato ricreato \n\n\t" : non_creato);
        else
            scrivi("\n\tCreazione annullata...\n\n\t");
    } else {
        scrivi(crea() ? "\n\tFile creato correttamente \n\n\t" : non_creato);
    }
    pausa();
}

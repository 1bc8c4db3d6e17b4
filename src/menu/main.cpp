// Quillomara: counts the words of prova.txt, adds lines to it, creates it.

#include <string_view>

#include "console/console.h"
#include "menu.h"
#include "versione.h"
#include "wordfile/wordfile.h"

namespace {

// --help: what the program does and how it is started. Written like the
// screens, in Italian and plain ASCII.
void aiuto() {
    scrivi("Uso: quillomara [--help | --version]\n"
           "\n"
           "Programma a menu per il file prova.txt nella cartella corrente.\n"
           "Un tasto sceglie, senza invio:\n"
           "  C  mostra il contenuto del file e conta le sue parole\n"
           "  A  aggiunge in fondo al file una riga scritta\n"
           "  N  crea il file vuoto (se esiste gia', chiede conferma)\n"
           "  E  esce\n"
           "\n"
           "Opzioni:\n"
           "  --help     mostra questo aiuto ed esce\n"
           "  --version  mostra la versione ed esce\n"
           "\n"
           "Ogni altro argomento e' ignorato. Il manuale: man quillomara\n");
}

// --version: the name and the version, as console programs print them.
void versione() {
    scrivi("quillomara ");
    scrivi(VERSIONE);
    scrivi("\n");
}

} // namespace

int main(int argc, char **argv) {
    // --help and --version answer and end before any screen is drawn or the
    // word file is looked at; every other argument is ignored, as always.
    for (int i = 1; i < argc; ++i) {
        std::string_view argomento = argv[i];
        if (argomento == "--help")
            aiuto();
        else if (argomento == "--version")
            versione();
        else
            continue;
        svuota();
        return 0;
    }
    for (;;) {
        switch (menu()) {
        case 'c':
            parole();
            break;
        case 'a':
            aggiungi();
            break;
        case 'n':
            creafile();
            break;
        case 'e':
            pulisci();
            scrivi("\n\tProgramma terminato\n\n\t");
            pausa();
            return 0;
        default: // any other key only draws the menu again
            break;
        }
    }
}

// Quillomara: counts the words of prova.txt, adds lines to it, creates it.

#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "menu.h"
#include "versione.h"
#include "wordfile/wordfile.h"

namespace {

#ifdef _WIN32
// The manual ships as plain text beside the program in the .zip.
#define MANUALE "quillomara.txt"
// Windows programs show their help for /? and -? too.
#define AIUTO_WINDOWS "  /?, -?     come --help\n"
#else
#define MANUALE "man quillomara"
#define AIUTO_WINDOWS ""
#endif

// Whether `argomento` asks for the help.
bool chiede_aiuto(std::string_view argomento) {
#ifdef _WIN32
    if (argomento == "/?" || argomento == "-?")
        return true;
#endif
    return argomento == "--help" || argomento == "-h";
}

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
           "  -h         come --help\n" AIUTO_WINDOWS "\n"
           "Un'opzione sconosciuta e' un errore (stato d'uscita 2); ogni altro\n"
           "argomento e' ignorato. Il manuale: " MANUALE "\n");
}

// --version: the name and the version, as console programs print them.
void versione() {
    scrivi("quillomara ");
    scrivi(VERSIONE);
    scrivi("\n");
}

// An option we do not know: a short word on standard error, and status 2,
// as GNU programs do, before any screen is drawn.
int sconosciuta(std::string_view opzione) {
    std::string testo = "quillomara: opzione sconosciuta: ";
    testo.append(opzione);
    testo += "\nUso: quillomara [--help | --version]\n";
    [[maybe_unused]] auto scritti = std::fwrite(testo.data(), 1, testo.size(), stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    // --help and --version answer and end before any screen is drawn or the
    // word file is looked at; so does an option we do not know. Arguments
    // that are no option are ignored, as always, and so is all after "--".
    for (int i = 1; i < argc; ++i) {
        std::string_view argomento = argv[i];
        if (argomento == "--")
            break;
        if (chiede_aiuto(argomento))
            aiuto();
        else if (argomento == "--version")
            versione();
        else if (argomento.size() > 1 && argomento[0] == '-')
            return sconosciuta(argomento);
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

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
#define MANUALE "LEGGIMI.txt"
// On Windows a switch may start with / as well, and is spelt in any case, as
// cmd's own commands take them.
#define AIUTO_WINDOWS                                                                              \
    "  /?, -?     come --help\n"                                                                   \
    "  /h, /help  come --help\n"                                                                   \
    "  /version   come --version\n"
#else
// Before it is installed, the Italian manual page is read from the build.
#define MANUALE                                                                                    \
    "man quillomara\n"                                                                             \
    "(se non e' installato: man -l build/doc/it/quillomara.1 nella cartella del sorgente)"
#define AIUTO_WINDOWS ""
#endif

// Whether `argomento` is the Windows switch `nome` (/ and a word), in any
// case; never elsewhere.
bool switch_windows([[maybe_unused]] std::string_view argomento,
                    [[maybe_unused]] std::string_view nome) {
#ifdef _WIN32
    if (argomento.size() != nome.size() + 1 || argomento[0] != '/')
        return false;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        if (minuscola(static_cast<unsigned char>(argomento[i + 1])) != nome[i])
            return false;
    }
    return true;
#else
    return false;
#endif
}

// Whether `argomento` asks for the help.
bool chiede_aiuto(std::string_view argomento) {
#ifdef _WIN32
    if (argomento == "-?" || switch_windows(argomento, "?"))
        return true;
#endif
    return argomento == "--help" || argomento == "-h" || switch_windows(argomento, "h") ||
           switch_windows(argomento, "help");
}

// Whether `argomento` looks like an option: "-x", and "-" alone, which names
// nothing here; on Windows "/x" too.
bool opzione(std::string_view argomento) {
#ifdef _WIN32
    if (argomento.size() > 1 && argomento[0] == '/')
        return true;
#endif
    return !argomento.empty() && argomento[0] == '-';
}

// --help: what the program does and how it is started. Written like the
// screens, in Italian and plain ASCII.
void aiuto() {
    scrivi("Uso: quillomara [-h | --help | --version]\n"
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
    testo += "\nUso: quillomara [-h | --help | --version]\n";
    [[maybe_unused]] auto scritti = std::fwrite(testo.data(), 1, testo.size(), stderr);
    return 2;
}

// The exit status: 0, or 1 where text for the screen was lost (standard
// error has said so), as cat and the GNU tools end then.
int stato_finale() {
    return schermo_perso() ? 1 : 0;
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
        else if (argomento == "--version" || switch_windows(argomento, "version"))
            versione();
        else if (opzione(argomento))
            return sconosciuta(argomento);
        else
            continue;
        return stato_finale();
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
            return stato_finale();
        default: // any other key only draws the menu again
            break;
        }
    }
}

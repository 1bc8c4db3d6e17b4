// Quillomara: counts the words of prova.txt, adds lines to it, creates it.

#include "console/console.h"
#include "menu.h"
#include "wordfile/wordfile.h"

int main() {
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

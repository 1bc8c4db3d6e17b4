/*
 * Draws the header that aggiungi() also uses, and turns one key into the letter main() switches
 * on.
 */
#include "menu.h"

#include "console/console.h"

void inizio() {
    pulisci();
    scrivi("\n\tProgramma Quillomara   Dorsellan Ivrano\n\n");
    scrivi("\tFennobardi - Ulmestria  6-4-'10\n");
}

char menu() {
    inizio();
    scrivi("\n\n\tMENU'\n\n");
    scrivi("\n\t[C] Conta parole\n");
    scrivi("\n\t[A] Aggiungi\n");
    scrivi("\n\t[N] Crea file\n");
    scrivi("\n\t[E] Esci\n");
    scrivi("\n\tDigita la scelta...");
    int c = tasto();
    // Tested while still an int: narrowed to char, it could pass for a key.
    if (c == FINE)
        return 'e';
    return static_cast<char>(minuscola(c));
}

// The console on Windows: the command interpreter clears the screen and
// pauses, and _getch reads keys, as the program always did there.
//
// Text goes through the C runtime's standard output, in text mode, so every
// newline reaches the console as the platform's line end. The console itself
// gives cursor and function keys as two codes and keeps a second code owed
// across a pause, so nothing here has to.

#include "console.h"

#include <cstdio>
#include <cstdlib>

#include <conio.h>
#include <windows.h>

void scrivi(std::string_view testo) {
    std::fwrite(testo.data(), 1, testo.size(), stdout);
}

// The Windows console shows control bytes as glyphs and acts on none of
// them, as it always did for this program.
void scrivi_contenuto(std::string_view testo) {
    scrivi(testo);
}

// Nothing is held back: the bytes went out as they came.
void fine_contenuto() {}

void svuota() {
    std::fflush(stdout);
}

void pulisci() {
    svuota();
    std::system("cls");
}

void pausa() {
    svuota();
    std::system("pause");
}

int tasto() {
    svuota();
    int c = _getch();
    // Without a console (input redirected) _getch has no key to give.
    return c < 0 || c == 0xFFFF ? FINE : c;
}

// Keys typed before the question showed are no answer to it.
int risposta() {
    svuota();
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    return tasto();
}

std::optional<std::string> riga(std::size_t massimo) {
    svuota();
    std::string testo;
    int c = std::getchar();
    if (c == EOF) {
        std::clearerr(stdin); // Ctrl-Z ends this line read, not every later one
        return std::nullopt;
    }
    for (; c != EOF && c != '\n'; c = std::getchar()) {
        if (testo.size() < massimo)
            testo.push_back(static_cast<char>(c));
    }
    std::clearerr(stdin);
    return testo;
}

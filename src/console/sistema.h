// What the console needs of the system it runs on: mechanism only. What the
// program decides (the pause, a paste as one key, Ctrl-C at a question or a
// listing, a lost screen, the input's timing) is written once, in
// console.cpp, over these functions; console_posix.cpp and
// console_windows.cpp hold them for a POSIX terminal and for the Windows
// console. Private to the console layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "chiavi.h"

namespace sistema {

// What standard input and output are.
struct Flussi {
    bool terminale_in = false;  // standard input is a terminal, or a console
    bool terminale_out = false; // so is standard output
    // The terminal on standard output takes escape sequences (not one that
    // says it is "dumb", nor the Windows console, which has its own means).
    bool sequenze = false;
    // Keys come as the console's key presses (the Windows console), not as
    // the bytes a terminal or a pipe sends.
    bool tasti_a_codici = false;
};

// Once, before anything else: the signal handlers, the binary mode of the
// streams, what standard input and output are.
Flussi avvia();

// ------------------------------------------------------------------ output

// What one write did.
enum class Scritto {
    fatto,   // `n` bytes went out, at least one
    ancora,  // interrupted before any went out: to be tried again
    spariti, // the word file's mapped bytes are gone (it was cut meanwhile)
    guasto,  // the output failed
};

// One write of at most `n` bytes to standard output; `fatti` tells how many
// went out. With `mappati`, the bytes are the word file's, mapped into
// memory. At the Windows console the bytes are UTF-8, shown as such.
Scritto scrivi(const char *p, std::size_t n, std::size_t &fatti, bool mappati);

// Whether standard output is a terminal or console now: a write to one that
// fails is a hang-up, with no one to tell.
bool uscita_al_terminale();

// One line, already ended, on standard error.
void errore(std::string_view riga);

// The program's own line end in a file or a pipe: "\r\n" on Windows, as its
// text files have it, "\n" elsewhere.
std::string_view a_capo();

// At the Windows console, blanks the whole buffer and puts the cursor at the
// top left corner, by the console's own means; false where this is done by
// writing (a terminal's sequence, or a form feed into a file).
bool pulisci_console();

// How a byte of the word file that is no UTF-8 is shown at the console, as
// UTF-8: on Windows that byte's character in the file's code page (ANSI, or
// the console's own OEM one); empty where cat -v's notation shows it.
std::string estraneo(unsigned char b);
void pagina_ansi(bool ansi);

// ------------------------------------------------------------------- input

enum class Letto {
    dati,           // bytes came
    fine,           // the input ended, or could not be read
    scaduto,        // nothing came in the time given
    annullato,      // Ctrl-C, taken by the program (prendi_ctrl_c)
    ripreso,        // continued after a stop: the screen is to be drawn again
    ridimensionato, // the window changed size
};

// Reads what input there is into `p` (at most `n` bytes; `letti` tells how
// many came), waiting at most `attesa_ms` (-1: as long as it takes) for it.
Letto leggi(unsigned char *p, std::size_t n, std::size_t &letti, int attesa_ms);

// Drops what the terminal holds that was typed before now.
void scarta_digitati();

// Ctrl-C, as it comes from the terminal when the plain Ctrl-C byte came in
// another form: where the terminal would have made it a signal, raises it
// and says so.
bool ctrl_c_come_segnale();

// The Windows console's key presses, where keys come so (tasti_a_codici).
// One key press as the codes _getch gives; {FINE, FINE} when the input
// cannot be read.
chiavi::Codici tasto();
// Takes one more key press if one comes within `attesa_ms`.
bool altro_tasto(int attesa_ms);
// How many key presses that give a key are waiting now.
int tasti_in_attesa();
// Waits `ms` milliseconds.
void aspetta(int ms);

// ------------------------------------------------------------------- modes

// One key at a time, not echoed; given back by modo_tasti(false).
void modo_tasti(bool si);

// While `si`, Ctrl-C does not end the program: it is noted, ends a wait for
// input (leggi says annullato, a key press or a line read at the Windows
// console ends), and ctrl_c_venuto() tells so until the next call.
void prendi_ctrl_c(bool si);
bool ctrl_c_venuto();

// A line typed at the terminal or console, by the line editing there is
// (console.h's riga); nothing when it was dropped or the input ended.
std::optional<std::string> riga_al_terminale(std::size_t massimo, bool &tagliata);

// A piped line's bytes as UTF-8: on Windows, a line that is no UTF-8 comes
// in the console's code page (cmd's echo). `intera`: `byte` is the whole
// line, not the start of a longer one.
std::string in_utf8(std::string byte, bool intera);

} // namespace sistema

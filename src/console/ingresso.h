// The console's input and terminal modes, as the line reader sees them.
// Private to the console layer: the bytes read ahead stay in console.cpp,
// the terminal's settings in console_posix.cpp, and only this much of them
// is shared.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "chiavi.h"

namespace ingresso {

// Standard input is a terminal.
bool terminale();

// Standard input and output are the same kind of terminal that takes escape
// sequences (TERM is not "dumb"), where a line can be edited in place.
bool editor();

// Takes the next input byte, waiting at most `attesa_ms` for it (-1: for as
// long as it takes); -1 at end of input or after that much silence.
int byte(int attesa_ms = -1);

// Reads more input, waiting at most `attesa_ms` for it; whether any came.
bool riempi(int attesa_ms);

// Whether a byte is there to take, waiting at most `attesa_ms` for one.
bool pronto(int attesa_ms);

// Whether the next byte comes at once after those taken (as a paste's do),
// waiting at most `attesa_ms` for one: not when it was read ahead after a
// pause, as a key typed later.
bool di_seguito(int attesa_ms);

// The bytes already read, not yet taken.
std::string_view avanti();

// A key taken from the input, as the console's one decoder reads it.
struct Chiave {
    chiavi::Tasto tasto; // its length is 0 at the end of the input
    std::string byte;    // the bytes it took
    bool anticipata;     // typed ahead, while the program was busy: never part of a paste
    bool insieme;        // it came at once after the byte before it, with no pause between
};

// Takes the input's next whole key, waiting for it; at a terminal, for the
// rest of a key begun as long as tempi.h says.
Chiave chiave();

// In the terminal's own line editing, once a line has come: reads what comes
// on with it at once (a paste), even a line not yet ended, which can then no
// longer be erased at the terminal. Returns how many bytes came.
std::size_t seguito();

// While a line is read: Ctrl-C drops it, ends the wait for input, and
// interrotto() tells so (until interrompibile is called again), instead of
// ending the program.
void interrompibile(bool si);
bool interrotto();

// One key at a time, without echo; bracketed paste on where the terminal
// takes it. Given back by tasti_no. A line editor that sets the terminal
// itself passes its own functions for it; the console still saves the
// terminal's settings first, to give them back on a signal.
void tasti_si(const std::function<void()> &imposta = {});
void tasti_no(void (*ripristina)() = nullptr);

// The terminal's own line editing, with UTF-8 characters erased whole where
// the system can tell the terminal so; given back by tasti_no.
void modo_riga();

// In the mode set now, the terminal's interrupt character off: Ctrl-C comes
// as a key, not as SIGINT. Given back with the mode.
void senza_ctrl_c();

// Bracketed paste on, or off again, where the terminal takes it.
void incolla_si();
void incolla_no();

// Draws the screen again as it stands (Ctrl-L), and then what al_ripreso
// names.
void ridisegna();

// What to call once the screen has been drawn again after the program was
// stopped and continued (Ctrl-Z, then fg), so that the line being edited is
// shown again too.
void al_ripreso(void (*ridisegna)());

// What to call when the window changes size while input is awaited, so that
// the line being edited is drawn again for the new width (nullptr: nothing).
void al_ridimensionato(void (*ridisegna)());

} // namespace ingresso

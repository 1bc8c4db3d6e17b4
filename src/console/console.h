// The console: everything the program needs from the terminal it runs on.
//
// Text goes out through a small buffer that is flushed before every clear,
// pause, key read and line read, so what was written is on the screen before
// the program waits. Keys and lines come from one input, so no byte is lost or
// read twice between a key read and a line read.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "utf8.h"

// What tasto() returns once the input has ended.
inline constexpr int FINE = -1;

// Writes text to standard output.
void scrivi(std::string_view testo);

// Writes text that comes from the word file. At a terminal nothing in it can
// act on the terminal, and nothing in it is hidden: control bytes are shown
// in caret notation (^@ to ^_, and ^? for 0x7F), as cat -v and less show
// them, and so is a carriage return that is not right before a newline (^M).
// C1 controls (bytes 0x80 to 0x9F that are no part of a UTF-8 character, and
// the UTF-8 forms of U+0080 to U+009F) are shown in cat -v's M- notation
// (0x9B: M-^[), and so is any other byte that is no part of a UTF-8
// character (0xE8: M-h). Tab, newline, CR LF and UTF-8 text stay as they
// are. A UTF-8 character or a carriage return cut by the end of `testo` is
// shown with the next call. Anywhere else the bytes go out unchanged.
void scrivi_contenuto(std::string_view testo);

// Writes bytes of the word file that a terminal shows as another text: there
// `testo`, UTF-8, is shown as scrivi_contenuto shows text (nothing, for a
// byte-order mark); anywhere else the file's own `byte` go out unchanged.
void scrivi_contenuto(std::string_view byte, std::string_view testo);

// Whether the word file's content goes to a terminal, where scrivi_contenuto
// shows it in its own notation; elsewhere its bytes go out as they are.
bool contenuto_al_terminale();

// Where the content's bytes go out as they are: writes `byte`, bytes of the
// word file mapped into memory, straight from there, as scrivi_contenuto
// would. A write that finds them gone (the file was cut meanwhile) stops
// there, and is no lost screen. Returns how many went out (all of them
// where the screen is lost).
std::size_t scrivi_mappato(std::string_view byte);

// Where the word file is in one of Windows' old 8-bit code pages: whether
// that is the ANSI one (Notepad's) rather than the OEM one (the console's
// own, as the old program stored its bytes). On the Windows console the
// bytes of the content that are no UTF-8 are shown as that code page's
// characters; elsewhere this changes nothing. Holds until the next call.
void contenuto_ansi(bool ansi);

// The word file's content has all been written: shows what scrivi_contenuto
// still held back, a character that never came whole.
void fine_contenuto();

// At a terminal, Ctrl-C while the word file's content is shown (from the
// first scrivi_contenuto to fine_contenuto) does not end the program, but
// stops the listing: this tells whether it came. After fine_contenuto it is
// still the program's until the screen's pause (pausa_elenco) or line
// (ingresso::interrompibile) takes it over, a Ctrl-C that came meanwhile
// with it, or the menu's tasto() gives it back.
bool contenuto_fermato();

// Writes a number in plain decimal, without leading zeros or spaces.
inline void scrivi(std::int64_t numero) {
    char cifre[24];
    char *fine = std::to_chars(std::begin(cifre), std::end(cifre), numero).ptr;
    scrivi(std::string_view(cifre, static_cast<std::size_t>(fine - cifre)));
}

// Sends everything written so far to standard output.
void svuota();

// Whether text for the screen was lost: a write to standard output failed
// where it is no terminal or console (a full disk, /dev/full, a closed
// descriptor). The first such failure is told at once in one line on
// standard error, and the program goes on: the keys still do their work,
// and the program ends with status 1. A terminal that hangs up is no such
// failure.
bool schermo_perso();

// Blanks the screen; the next text starts at the top left corner.
void pulisci();

// Shows the prompt to press a key and waits for one new key, which is
// consumed whole and not echoed. Returns at once when the input has ended.
void pausa();

// The pause at the end of the count screen: as pausa, but at a terminal
// Ctrl-C, which stops the listing, ends this pause too, as a key does,
// instead of ending the program: the whole screen is one for Ctrl-C.
void pausa_elenco();

// Waits for one key and returns its code (0 to 255) at once, without Enter
// and without echo, or FINE when the input has ended. A cursor or function
// key gives two codes, as the Windows console does: the first now, the second
// on the next call. A UTF-8 character is one key, whose code is its first
// byte. A marked paste (bracketed paste) is one key, Escape, and chooses
// nothing.
int tasto();

// As tasto, for a question whose answer may destroy something: at a terminal
// only a key pressed once the question shows answers it, and keys typed
// before are dropped. Ctrl-C answers it as the end of the input does, with
// FINE, no, instead of ending the program.
int risposta();

// Reads one typed line and returns at most `massimo` of its bytes, without the
// newline, ending before a UTF-8 character that the limit would split; the
// rest of a longer line is read and dropped. Returns nothing when
// the input ends before a single byte of the line. At a terminal the line can
// be edited before Enter, and no editing key is ever part of it; text pasted
// into it keeps its line ends, as newlines (a paste that ends in one adds no
// empty line at its end).
//
// `tagliata` tells whether the line was longer than `massimo` and cut. A
// line editor that can holds the line to `massimo` bytes as it is typed
// (GNU readline refuses a key past them with the bell), so that what the
// screen shows is what is returned; others cut it.
std::optional<std::string> riga(std::size_t massimo, bool &tagliata);

inline std::optional<std::string> riga(std::size_t massimo) {
    bool tagliata = false;
    return riga(massimo, tagliata);
}

// Tells the user of something that went otherwise than asked: at a terminal
// or console on the screen, with a pause after it so that it can be read;
// with piped input on standard error, so that the screens stay as they are.
void avvisa(std::string_view testo);

// Folds A to Z onto a to z and leaves every other code as it is, whatever
// the locale.
inline int minuscola(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

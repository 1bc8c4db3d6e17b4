// Reading one typed line on POSIX systems: what the ways of reading it
// share. Private to the console layer.
//
// riga() (riga_posix.cpp) chooses the way: piped input is read there; at a
// terminal that can show it, the line editor that the build found edits the
// line (riga_readline.cpp for GNU readline, riga_libedit.cpp for libedit);
// elsewhere the terminal's own line editing reads it (riga_terminale.cpp).
//
// Every way reads keys through the console's one decoder (ingresso.h), so
// that the same bytes are the same keys in all of them, and keys typed along
// with the menu key that opened the add screen belong to the line. No key,
// paste or sequence ever puts an escape byte or a control byte other than a
// tab into the line: a line end that a paste brings stays, as a newline.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "chiavi.h"
#include "ingresso.h"

namespace righe {

// The terminal's own line editing.
std::optional<std::string> terminale(std::size_t massimo, bool &tagliata);

// The line editor the build found (GNU readline or libedit).
std::optional<std::string> editore(std::size_t massimo, bool &tagliata);

// A line that may hold a paste, as it is stored: its line ends stay, as
// newlines, but a paste that ends with one adds no empty line after it, and
// nothing else that no text has stays (escape and other control bytes; a
// tab is text). `massimo` bytes of each of its lines are kept; `tagliata`
// tells whether any had more.
std::string pulita(std::string riga, std::size_t massimo, bool &tagliata);

// Whether a key is part of a paste that nothing marks: it came at once after
// the key before it, or more comes at once after it. Keys typed ahead are
// typed keys, never a paste.
bool della_raffica(const ingresso::Chiave &chiave);

// Keys that come together with nothing to mark them (a paste, or keys sent
// in a bunch by a script or a slow link): how many line ends the bunch has
// brought so far. A key that comes after a pause starts a new one.
struct Raffica {
    int a_capo = 0;
};

// A line end (CR or LF) just taken: whether it is a paste's, and goes into
// the line as a newline, or ends the line as Enter does. It is the paste's
// when more input comes at once after it, or when it ends a bunch that has
// brought another line end before it (a paste of lines). One that ends a
// bunch alone, as after keys sent together with their Enter, is Enter; so is
// a line end typed ahead. The LF of a CR LF that came with it is taken too.
bool a_capo_incollato(Raffica &raffica, const ingresso::Chiave &chiave);

// Called with every key taken, first: tells `raffica` where a bunch begins.
void segui(Raffica &raffica, const ingresso::Chiave &chiave);

// The text of a marked paste whose start mark has been taken, up to its end
// mark, or to the first silence when that never comes: only its text, with
// its line ends (CR LF, CR, LF) as newlines.
std::string incollato();

// What a line editor is given for a cursor or editing key: the sequence it
// binds by default to the key's work (Ctrl with Left and Right moves by
// words, with Delete deletes the word after the cursor); nothing for a key
// that has no work in a line.
std::string per_editore(const chiavi::Tasto &tasto);

// The character type from the environment where it is UTF-8, and else the
// first UTF-8 one the system has, so that the line editor edits UTF-8 as
// characters.
void utf8();

// GNU readline and libedit are driven by one adapter (riga_editore.cpp),
// which gives them the console's keys through readline's interface. What
// they do otherwise is in a few functions of each (riga_readline.cpp,
// riga_libedit.cpp), on the line being read:
struct Editore {
    // Codes to give the editor before any more input: the rest of a key,
    // as bytes (GNU readline) or characters (libedit).
    std::deque<int> dati;
    bool annullata = false;   // Ctrl-C: the line is dropped
    bool dopo_escape = false; // Escape alone came: a typed character goes with it, as Alt
    Raffica raffica;          // the bunch that nothing marks the last key came in
    std::size_t massimo = 0;  // each line's limit
    bool tagliata = false;    // a paste was cut to it
    bool suonato = false;     // the bell has rung for this bunch's keys past the limit

    void dai(std::string_view byte) {
        for (char b : byte)
            dati.push_back(static_cast<unsigned char>(b));
    }
};

namespace proprio {

// Once, after the settings both share.
void prepara();
// Reads the line: what readline() returns.
char *leggi(Editore &e);
// A typed character, `k`, for the line.
void carattere(Editore &e, const ingresso::Chiave &k);
// Text that goes into the line as it stands: a marked paste, or a line end
// that a paste brought.
void inserisci(Editore &e, std::string testo);
// Ctrl-L: the whole add screen again, then the line.
void ridisegna(Editore &e);
// What the editor is given for a cursor or editing key.
std::string cursore(const ingresso::Chiave &k);

} // namespace proprio

// Whether codes are there for the editor before any more input.
bool da_dare();

// For both: reads a line with the editor; `ridimensiona` draws it again
// when the window changes size meanwhile. What readline() returns.
char *leggi_con_editore(void (*ridimensiona)());

} // namespace righe

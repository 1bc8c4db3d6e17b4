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

// What tasto() returns once the input has ended.
inline constexpr int FINE = -1;

// Writes text to standard output.
void scrivi(std::string_view testo);

// Writes a number in plain decimal, without leading zeros or spaces.
inline void scrivi(std::int64_t numero) {
    char cifre[24];
    char *fine = std::to_chars(std::begin(cifre), std::end(cifre), numero).ptr;
    scrivi(std::string_view(cifre, static_cast<std::size_t>(fine - cifre)));
}

// Sends everything written so far to standard output.
void svuota();

// Blanks the screen; the next text starts at the top left corner.
void pulisci();

// Shows the prompt to press a key and waits for one new key, which is
// consumed whole and not echoed. Returns at once when the input has ended.
void pausa();

// Waits for one key and returns its code (0 to 255) at once, without Enter
// and without echo, or FINE when the input has ended. A cursor or function
// key gives two codes, as the Windows console does: the first now, the second
// on the next call.
int tasto();

// Reads one typed line and returns at most `massimo` of its bytes, without the
// newline; the rest of a longer line is read and dropped. Returns nothing when
// the input ends before a single byte of the line.
std::optional<std::string> riga(std::size_t massimo);

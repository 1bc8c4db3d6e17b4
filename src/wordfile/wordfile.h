// The word file prova.txt and the three screens that work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The word file, in the current working directory.
inline constexpr const char *NOMEFILE = "prova.txt";

// The word count screen: shows the word file and the number of its words.
void parole();

// Writes the content of `file`, open for reading at its start, to the screen
// and returns the number of words in it. Reads the file to its end; a read
// error ends the reading early and leaves ferror(file) set. Does not close it.
std::int64_t conto(std::FILE *file);

// The step that conto runs on each block it reads: the number of words that
// end within the block. A word ends at a space or newline that follows a byte
// that is neither. `separatore` tells whether the byte before the block was a
// separator, and on return whether the block's last byte is one.
std::int64_t contablocco(const unsigned char *dati, std::size_t n, bool &separatore);

// The add-text screen: appends one typed line to the word file.
void aggiungi();

// The create-file screen: creates the word file empty, or empties it after
// the user confirms.
void creafile();

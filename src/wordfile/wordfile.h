// The word file prova.txt and the three screens that work on it.
#pragma once

#include <cstddef>
#include <cstdint>

// The word file, in the current working directory.
inline constexpr const char *NOMEFILE = "prova.txt";

// Shown when a change to the word file failed halfway and could not be taken
// back, so that the file may or may not hold it: neither "done" nor "not done"
// would be true.
inline constexpr const char *DA_CONTROLLARE =
    "\n\tErrore del disco: controllare il contenuto del file!!!\n\n\t";

// The word count screen: shows the word file and the number of its words.
void parole();

// The word file open for reading, and whether a read of it failed.
struct Lettura {
    int fd = -1;
    bool errore = false;
    bool fermata = false; // stopped with Ctrl-C
};

// Writes the content of `file`, open for reading at its start, to the screen
// and returns the number of words in it. Reads the file to its end; a read
// error ends the reading early and sets file.errore, and Ctrl-C at the
// terminal ends it and sets file.fermata. Does not close it.
std::int64_t conto(Lettura &file);

// conto reads the file this many bytes at a time, each block in one read and
// shown in one write. Large enough that the calls cost little, small enough
// that a block stays in the processor's cache between the read and the count.
// Measured on a 512 MiB file in the page cache: 512 KiB took 6% less time
// than 256 KiB and 18% less than 128 KiB; 1 MiB, no less.
inline constexpr std::size_t blocco_conto = std::size_t{512} * 1024;

// Where the previous block of the word file left off, for the next block.
struct Confine {
    // The last byte was a separator; the file starts as if after a space.
    bool separatore = true;
    // The last byte was a carriage return right after a separator, so that a
    // newline now ends no word.
    bool ritorno = false;
    // A carriage return was seen in the file: the count of every further
    // block follows the CR LF rule at once. Only a matter of speed.
    bool ritorni_visti = false;
};

// The step that conto runs on each block it reads: the number of words that
// end within the block. A word ends at a space or newline that follows a byte
// that is neither. A carriage return right before a newline is part of the
// line end, as Windows writes it: it belongs to no word, so a file of CR LF
// lines counts as its twin of LF lines. `confine` tells where the previous
// block left off, and on return where this one does.
std::int64_t contablocco(const unsigned char *dati, std::size_t n, Confine &confine);

// Whether contablocco runs its AVX2 loop: the build has it (x86-64, not built
// for the portable loop only) and the processor and the system run it.
bool conta_con_avx2();

// The add-text screen: appends one typed line to the word file.
void aggiungi();

// The create-file screen: creates the word file empty, or empties it after
// the user confirms.
void creafile();

// The word file on disk: how it is opened, read, appended to and emptied. The
// one part of the word screens that differs between platforms.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// How a change to the word file went.
enum class Esito {
    fatto,   // done, and on the disk
    fallito, // not done: the file holds what it held before
    incerto, // it failed halfway and could not be taken back: the change may be in the file
    // not done: the file is in an old code page (Windows), which has no place
    // for a character of the line; the file holds what it held before
    estraneo,
};

// Opens the word file for reading, or gives -1 when there is no word file to
// read: missing, unreadable, or no file at all (a directory, a FIFO, a
// socket). Never waits for anyone.
int apri_in_lettura();

// Reads the next bytes of the word file into `dati`: how many, 0 at its end,
// or -1 on a read error. An interrupted read is read again.
std::ptrdiff_t leggi(int fd, unsigned char *dati, std::size_t n);

void chiudi(int fd);

// A stretch of the word file mapped read-only into memory, so that it is
// counted and shown without being copied; n is 0 for none.
struct Finestra {
    const unsigned char *dati = nullptr;
    std::size_t n = 0;
};

// Maps the bytes of the word file from `dove`, at most `n` of them: only what
// the file still holds now, so fewer where it has become shorter; none at its
// end, where it is no regular file, or where the system cannot map it or
// cannot map its pages in one go (Windows: never). Given back by smappa;
// one at a time.
Finestra mappa(int fd, long long dove, std::size_t n);
void smappa(Finestra finestra);

// Maps the window's pages from `da`, `n` bytes of them, in one go, where a
// page fault each would cost more than the copy the window saves. Pages
// that the file no longer holds stay out, for the count to find gone.
void popola(Finestra finestra, std::size_t da, std::size_t n);

// The word file's size now, or -1 where the system cannot tell.
long long lunghezza(int fd);

// Moves the reading of the word file to `dove`, after mapped windows.
bool riposiziona(int fd, long long dove);

// Runs `passo(dati)` on the bytes of the mapped `finestra` from `da`, `n` of
// them. The file may be cut meanwhile by another program: where `passo` then
// touches a byte that is gone, it ends there at once, and this returns
// false; `passo` must leave nothing half done that it cannot be taken back
// from. Any other fault goes on to whoever handled it before the window was
// mapped.
bool al_riparo(Finestra finestra, std::size_t da, std::size_t n,
               void (*passo)(const unsigned char *dati, std::size_t n, void *stato), void *stato);

// What stands under the word file's name.
enum class Presenza {
    manca,    // nothing
    file,     // a word file, readable or not, or something that cannot be looked at
    non_file, // a directory, a FIFO or a socket
};
Presenza presenza();

// Creates the word file empty, only where nothing of that name exists yet;
// nothing when something already does, which is then left alone.
std::optional<Esito> crea();

// Appends the typed line `testo` to the word file as a line of its own, in
// the file's encoding (codifica.h), in one write, creating the file if need
// be, and puts it on the disk.
Esito accoda(std::string_view testo);

// Empties the word file, creating it if it has gone, and puts that on the
// disk.
Esito azzera();

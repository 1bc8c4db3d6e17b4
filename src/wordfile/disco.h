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

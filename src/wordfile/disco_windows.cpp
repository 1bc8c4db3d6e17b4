// The word file on Windows.
//
// The file is opened in binary mode and read as it is, byte for byte, as on
// every other system: a Ctrl-Z (0x1A) in it is a byte like any other, not the
// end of the file. Lines are still stored as Windows stores text, each
// newline as CR LF.

#include "disco.h"

#include <climits>
#include <string>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "wordfile.h"

namespace {

constexpr int sempre = _O_BINARY | _O_NOINHERIT;

int apri(int modo) {
    return _open(NOMEFILE, modo | sempre, _S_IREAD | _S_IWRITE);
}

// Opens the word file with `modo`, or creates it when it is missing; `creato`
// tells which.
int apri_o_crea(int modo, bool &creato) {
    int fd = apri(modo);
    creato = fd < 0 && errno == ENOENT;
    if (creato) {
        fd = apri(modo | _O_CREAT | _O_EXCL);
        creato = fd >= 0;
        // Made by someone else in the meantime: that one is opened.
        if (fd < 0 && errno == EEXIST)
            fd = apri(modo);
    }
    return fd;
}

// The length of the file, or -1.
long long lunghezza(int fd) {
    return _filelengthi64(fd);
}

} // namespace

int apri_in_lettura() {
    int fd = apri(_O_RDONLY);
    struct _stat64 info {};
    if (fd >= 0 && (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFDIR))) {
        _close(fd);
        return -1;
    }
    return fd;
}

std::ptrdiff_t leggi(int fd, unsigned char *dati, std::size_t n) {
    return _read(fd, dati, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
}

void chiudi(int fd) {
    _close(fd);
}

Presenza presenza() {
    struct _stat64 info {};
    if (_stat64(NOMEFILE, &info) != 0)
        return errno == ENOENT ? Presenza::manca : Presenza::file;
    return (info.st_mode & _S_IFDIR) ? Presenza::non_file : Presenza::file;
}

std::optional<Esito> crea() {
    int fd = apri(_O_WRONLY | _O_CREAT | _O_EXCL);
    if (fd < 0)
        return errno == EEXIST ? std::nullopt : std::optional(Esito::fallito);
    bool fatto = _commit(fd) == 0;
    _close(fd);
    if (fatto)
        return Esito::fatto;
    // Not on the disk: the file, made empty by this very open, goes again.
    return remove(NOMEFILE) == 0 ? Esito::fallito : Esito::incerto;
}

Esito accoda(std::string_view linea) {
    std::string testo;
    for (char c : linea) {
        if (c == '\n')
            testo.push_back('\r');
        testo.push_back(c);
    }
    bool creato = false;
    int fd = apri_o_crea(_O_WRONLY | _O_APPEND, creato);
    if (fd < 0)
        return Esito::fallito;
    long long prima = lunghezza(fd);
    int scritti = _write(fd, testo.data(), static_cast<unsigned>(testo.size()));
    Esito esito = Esito::fatto;
    if (scritti != static_cast<int>(testo.size()) || _commit(fd) != 0) {
        // What reached the file is taken back, while nothing follows it.
        bool ripreso = scritti <= 0 || (prima >= 0 && lunghezza(fd) == prima + scritti &&
                                        _chsize_s(fd, prima) == 0);
        esito = ripreso ? Esito::fallito : Esito::incerto;
    }
    // Written and on the disk is stored, whatever closing says.
    _close(fd);
    if (esito == Esito::fallito && creato)
        remove(NOMEFILE);
    return esito;
}

Esito azzera() {
    bool creato = false;
    int fd = apri_o_crea(_O_WRONLY | _O_TRUNC, creato);
    if (fd < 0)
        return Esito::fallito;
    Esito esito = _commit(fd) == 0 ? Esito::fatto : Esito::incerto;
    _close(fd);
    return esito;
}

// The word file on Windows.
//
// The file is opened in binary mode and read as it is, byte for byte, as on
// every other system: a Ctrl-Z (0x1A) in it is a byte like any other, not the
// end of the file. Lines are still stored as Windows stores text, each
// newline as CR LF (in UTF-16 for a UTF-16 file).

#include "disco.h"

#include <algorithm>
#include <climits>
#include <string>

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "codifica.h"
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
// Reads `n` bytes at `dove` in full; false on an error or a short read.
bool leggi_a(int fd, char *dati, std::size_t n, long long dove) {
    if (_lseeki64(fd, dove, SEEK_SET) != dove)
        return false;
    while (n > 0) {
        int k = _read(fd, dati, static_cast<unsigned>(n));
        if (k <= 0)
            return false;
        dati += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// `testo`, UTF-8, in the code page `p`; nothing when one of its characters
// has no place there (no look-alike is taken in its stead).
std::optional<std::string> in_pagina(std::string_view testo, Pagina p) {
    if (p == Pagina::utf8 || testo.empty())
        return std::string(testo);
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, testo.data(),
                                static_cast<int>(testo.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring largo(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, testo.data(), static_cast<int>(testo.size()), largo.data(), n);
    UINT codice = p == Pagina::ansi ? CP_ACP : CP_OEMCP;
    BOOL sostituito = FALSE;
    int m = WideCharToMultiByte(codice, WC_NO_BEST_FIT_CHARS, largo.data(), n, nullptr, 0, nullptr,
                                &sostituito);
    if (m <= 0 || sostituito)
        return std::nullopt;
    std::string byte(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(codice, WC_NO_BEST_FIT_CHARS, largo.data(), n, byte.data(), m, nullptr,
                        nullptr);
    return byte;
}

// The bytes that append `testo` to the open word file of `lunghezza` bytes
// as a line of its own, in the file's encoding (a file in an old code page
// stays in it), with Windows line ends; nothing when the file could not be
// looked at, or, with `estraneo` set, when a character of `testo` has no
// place in the file's code page. A file that cannot be read is taken as
// bytes whose last line is whole.
std::optional<std::string> componi(int fd, bool leggibile, long long lunghezza,
                                   std::string_view testo, bool &estraneo) {
    estraneo = false;
    if (!leggibile)
        return da_accodare(testo, Codifica::byte, Coda{}, "\r\n");
    if (lunghezza < 0)
        return std::nullopt;
    auto leggi = [&](char *dati, std::size_t n, long long dove) {
        return leggi_a(fd, dati, n, dove);
    };
    std::string campione(static_cast<std::size_t>(std::min<long long>(
                             lunghezza, static_cast<long long>(campione_pagina))),
                         '\0');
    if (!leggi(campione.data(), campione.size(), 0))
        return std::nullopt;
    // The sample holds the file's first bytes, which tell its encoding too.
    Codifica c = codifica(campione);
    Pagina p = c == Codifica::byte ? pagina(campione) : Pagina::utf8;
    std::optional<Coda> coda = coda_del_file(c, lunghezza, leggi);
    if (!coda)
        return std::nullopt;
    std::optional<std::string> riga = in_pagina(da_accodare(testo, c, *coda, "\r\n"), p);
    estraneo = !riga;
    return riga;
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

// The count reads the word file here: mapping it pays only beside the POSIX
// systems' page cache.
Finestra mappa(int, long long, std::size_t) {
    return {};
}

void smappa(Finestra) {}

void popola(Finestra, std::size_t, std::size_t) {}

long long lunghezza(int fd) {
    return _filelengthi64(fd);
}

bool riposiziona(int, long long) {
    return true;
}

bool al_riparo(Finestra finestra, std::size_t da, std::size_t n,
               void (*passo)(const unsigned char *dati, std::size_t n, void *stato), void *stato) {
    passo(finestra.dati + da, n, stato);
    return true;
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

Esito accoda(std::string_view testo) {
    bool creato = false;
    // Opened for reading too, to see how the file begins and ends; a file
    // that may be written but not read is appended to blind.
    int fd = apri_o_crea(_O_RDWR | _O_APPEND, creato);
    bool leggibile = fd >= 0;
    if (!leggibile && errno == EACCES)
        fd = apri_o_crea(_O_WRONLY | _O_APPEND, creato);
    if (fd < 0)
        return Esito::fallito;
    long long prima = lunghezza(fd);
    bool estraneo = false;
    std::optional<std::string> linea = componi(fd, leggibile, prima, testo, estraneo);
    if (!linea) {
        _close(fd);
        if (creato)
            remove(NOMEFILE);
        return estraneo ? Esito::estraneo : Esito::fallito;
    }
    int scritti = _write(fd, linea->data(), static_cast<unsigned>(linea->size()));
    Esito esito = Esito::fatto;
    if (scritti != static_cast<int>(linea->size()) || _commit(fd) != 0) {
        // What reached the file is taken back, whatever _write said (a failed
        // write may have left some bytes), while nothing but our bytes can
        // follow the old end.
        long long dopo = lunghezza(fd);
        bool ripreso = prima >= 0 && dopo >= prima &&
                       dopo - prima <= static_cast<long long>(linea->size()) &&
                       (dopo == prima || _chsize_s(fd, prima) == 0);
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

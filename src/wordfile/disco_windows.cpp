// The word file on Windows: the C runtime's text mode, so every newline is a
// CR LF on disk, as the program always stored it there.

#include "disco.h"

#include <cstdio>

#include <io.h>
#include <sys/stat.h>

#include "wordfile.h"

namespace {

// The runtime's buffer reaches the file, and the file the disk.
bool registra(std::FILE *file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

} // namespace

std::FILE *apri_in_lettura() {
    std::FILE *file = std::fopen(NOMEFILE, "r");
    struct _stat64 info {};
    if (file && (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFDIR))) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool esiste() {
    struct _stat64 info {};
    return _stat64(NOMEFILE, &info) == 0 && !(info.st_mode & _S_IFDIR);
}

bool accoda(std::string_view linea) {
    std::FILE *file = std::fopen(NOMEFILE, "a");
    if (!file)
        return false;
    int fd = _fileno(file);
    long long prima = _filelengthi64(fd);
    // The line is far smaller than the runtime's buffer, so it reaches the
    // file in one write at the flush.
    bool fatto = std::fwrite(linea.data(), 1, linea.size(), file) == linea.size() && registra(file);
    if (!fatto && prima >= 0) {
        // Take back what reached the file, if what follows the old end can
        // only be ours: at most the line with each newline made CR LF.
        long long dopo = _filelengthi64(fd);
        if (dopo > prima && dopo <= prima + 2 * static_cast<long long>(linea.size()))
            _chsize_s(fd, prima);
    }
    return std::fclose(file) == 0 && fatto;
}

bool azzera() {
    std::FILE *file = std::fopen(NOMEFILE, "w");
    if (!file)
        return false;
    bool fatto = registra(file);
    return std::fclose(file) == 0 && fatto;
}

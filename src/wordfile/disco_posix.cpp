// The word file on POSIX systems.

#include "disco.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wordfile.h"

namespace {

// A directory, a FIFO or a socket is no word file: there is nothing to count
// in it, and nothing written to a FIFO or a socket is kept. Devices pass, as
// a user may point prova.txt at one on purpose.
bool e_un_file(const struct stat &info) {
    return !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode);
}

// The word file, open.
struct Aperto {
    int fd = -1;           // -1: there is no word file to open
    bool creato = false;   // created by this open
    bool regolare = false; // a regular file, which has data on a disk to sync
};

// Opens the word file with `modo`, creating it when it is missing and `modo`
// writes. Opening never waits: a FIFO opened plainly would wait for a
// writer, or a reader, that never comes, so it is opened without blocking and
// then looked at.
Aperto apri(int modo) {
    constexpr int sempre = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Aperto file;
    file.fd = ::open(NOMEFILE, modo | sempre);
    if (file.fd < 0 && errno == ENOENT && (modo & O_ACCMODE) != O_RDONLY) {
        file.fd = ::open(NOMEFILE, modo | sempre | O_CREAT, 0666);
        file.creato = file.fd >= 0;
    }
    if (file.fd < 0)
        return file;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !e_un_file(info)) {
        ::close(file.fd);
        return {};
    }
    file.regolare = S_ISREG(info.st_mode);
    // A device may take its time; the program's reads and writes wait for it.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

// EINVAL and EROFS from a sync mean the file cannot be synced at all (a
// special file); there is nothing on a disk to wait for then.
bool sincronizzato(int esito) {
    return esito == 0 || errno == EINVAL || errno == EROFS;
}

// Waits until what was written to the file is on the disk, so that a power
// cut once the menu is back loses nothing. A file just created needs its name
// in the directory synced as well. Devices have nothing to sync.
bool registra(const Aperto &file) {
    if (!file.regolare)
        return true;
    if (!sincronizzato(::fdatasync(file.fd)))
        return false;
    if (!file.creato)
        return true;
    int cartella = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cartella < 0)
        return false;
    bool fatto = sincronizzato(::fsync(cartella));
    ::close(cartella);
    return fatto;
}

// Waits for our turn to append: copies of the program take turns, so that
// between a cut write and its taking back no other copy's line can come. A
// copy holds its turn for one write and one sync; anyone holding the lock
// for over a second is no copy of ours, and the line goes in without a turn
// (the end-of-file check in riprendi still keeps other lines whole).
void prendi_turno(int fd) {
    for (int tentativi = 0; tentativi < 1000; ++tentativi) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(1000);
    }
}

// Takes back the last `n` bytes that our append put at the end of `fd`.
// With O_APPEND they went to the end of the file, and our offset now stands
// right after them. They are ours to take back only while nothing follows
// them: if someone else appended after them (a copy of the program that does
// not lock, another program), cutting the file back would cut that line too,
// so the file is left as it is.
void riprendi(int fd, ssize_t n) {
    off_t dopo = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (dopo < n || ::fstat(fd, &info) != 0 || info.st_size != dopo)
        return;
    if (::ftruncate(fd, dopo - n) == 0)
        ::fdatasync(fd);
}

} // namespace

std::FILE *apri_in_lettura() {
    int fd = apri(O_RDONLY).fd;
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "r");
    if (!file)
        ::close(fd);
    return file;
}

bool esiste() {
    struct stat info {};
    return ::stat(NOMEFILE, &info) == 0 && e_un_file(info);
}

bool accoda(std::string_view linea) {
    // Past a file-size limit the write must fail and be taken back, not end
    // the program with half a line in the file.
    std::signal(SIGXFSZ, SIG_IGN);
    Aperto file = apri(O_WRONLY | O_APPEND);
    if (file.fd < 0)
        return false;
    prendi_turno(file.fd);
    // One write, so that lines added at the same time never mix; a write cut
    // short is not continued but taken back whole.
    ssize_t scritti;
    do {
        scritti = ::write(file.fd, linea.data(), linea.size());
    } while (scritti < 0 && errno == EINTR);
    bool fatto = scritti == static_cast<ssize_t>(linea.size()) && registra(file);
    if (!fatto && scritti > 0)
        riprendi(file.fd, scritti);
    // Closing also ends our turn.
    return ::close(file.fd) == 0 && fatto;
}

bool azzera() {
    Aperto file = apri(O_WRONLY | O_TRUNC);
    if (file.fd < 0)
        return false;
    bool fatto = registra(file);
    return ::close(file.fd) == 0 && fatto;
}

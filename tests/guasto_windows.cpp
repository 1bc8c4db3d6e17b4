// For the Windows smoke test: a write to a file (not the console's standard
// handles) that puts the first GUASTO_SCRITTURA bytes in the file and then
// fails with ENOSPC, as a disk that fills up does. Linked with
// -Wl,--wrap=__imp__write, so that every _write of the program comes here.

#include <cerrno>
#include <cstdlib>

extern "C" {

extern int (*__real___imp__write)(int, const void *, unsigned);

static int scrittura_rotta(int fd, const void *dati, unsigned n) {
    const char *passano = std::getenv("GUASTO_SCRITTURA");
    if (fd <= 2 || !passano)
        return __real___imp__write(fd, dati, n);
    auto quanti = static_cast<unsigned>(std::strtoul(passano, nullptr, 10));
    if (quanti > 0)
        __real___imp__write(fd, dati, quanti < n ? quanti : n);
    errno = ENOSPC;
    return -1;
}

int (*__wrap___imp__write)(int, const void *, unsigned) = scrittura_rotta;
}

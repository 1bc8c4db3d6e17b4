#!/usr/bin/env python3
"""The count screen on a large word file, against cat, in paired runs.

    bench/confronto.py [--build DIR] [--runs N] [--mib N ...] [--before PROGRAM]

For each file size (64 and 512 MiB unless named), word files made once by the
build's bench/genera in bench/dati/ (git ignores them), it copies the file to
prova-N.txt beside it and measures that copy held in the page cache in two
states, as the kernel keeps a file's pages:

  written:    just written, in small pages;
  read back:  dropped from the cache (fsync, POSIX_FADV_DONTNEED) and read
              back once, which lets the kernel read it into large folios
              (2 MiB; /proc/meminfo's FileHugePages, printed before and
              after, grows by about the file's size where it does so).

In each state it runs N pairs (11 unless named), each pair back to back in an
order that alternates from pair to pair:

  to /dev/null:  cat FILE > /dev/null           against  quillomara > /dev/null
  into a pipe:   cat FILE | cat > /dev/null     against  quillomara | cat > /dev/null

The program gets the keys c, x, e, x on a pipe, as `printf cxex | quillomara`
gives them: the count screen, a key for its pause, Esci, a key for the last
pause. Wall time runs from the start of the first process to the end of the
last one. Printed: the median of each side, the ratio of the medians, the
median of the ratios pair by pair, and the program's peak resident memory
(GNU time's, from a run of its own: a child of this script would count the
script's memory as its own until it starts the program).

With --before, an older build of the program runs in the same rounds too,
so that both are measured against the same cat at the same moment.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def avvia(argv, stdin, stdout):
    return subprocess.Popen(argv, stdin=stdin, stdout=stdout, close_fds=True)


def aspetta(processi):
    for p in processi:
        if p.wait() != 0:
            sys.exit("%s ended with %d" % (p.args, p.returncode))


def tasti():
    """A pipe that holds the keys of one session, its writing end closed."""
    leggi, scrivi = os.pipe()
    os.write(scrivi, b"cxex")
    os.close(scrivi)
    return leggi


def una_volta(programma, file, verso, nulla):
    """One run; gives its wall time in seconds."""
    inizio = time.perf_counter()
    if programma:
        ingresso = tasti()
        primo = avvia([programma], ingresso, nulla if verso == "null" else subprocess.PIPE)
        os.close(ingresso)
    else:
        primo = avvia(["cat", file], subprocess.DEVNULL, nulla if verso == "null" else subprocess.PIPE)
    processi = [primo]
    if verso == "pipe":
        processi.append(avvia(["cat"], primo.stdout, nulla))
        primo.stdout.close()
    aspetta(processi)
    return time.perf_counter() - inizio


def picco(programma):
    """Peak resident memory of one session, in KiB, as GNU time gives it."""
    ingresso = tasti()
    uscita = subprocess.run(["/usr/bin/time", "-f", "%M", programma], stdin=ingresso,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    os.close(ingresso)
    return int(uscita.stderr.split()[-1])


def enormi():
    """FileHugePages of /proc/meminfo, in MiB."""
    with open("/proc/meminfo") as info:
        for riga in info:
            if riga.startswith("FileHugePages:"):
                return int(riga.split()[1]) // 1024
    return 0


def scritto(origine, copia):
    """copia written anew from origine, a page at a time, as an editor or a
    shell appending lines writes: the kernel then keeps it in small pages."""
    with open(origine, "rb") as da, open(copia, "wb", buffering=0) as a:
        while pezzo := da.read(8 << 20):
            for i in range(0, len(pezzo), 4096):
                a.write(pezzo[i:i + 4096])


def riletto(copia):
    """copia dropped from the page cache and read back once."""
    fd = os.open(copia, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        while os.read(fd, 4 << 20):
            pass
    finally:
        os.close(fd)


def main():
    argomenti = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    argomenti.add_argument("--build", default=os.path.join(RADICE, "build"))
    argomenti.add_argument("--runs", type=int, default=11)
    argomenti.add_argument("--mib", type=int, nargs="+", default=[64, 512])
    argomenti.add_argument("--before", help="an older quillomara to measure alongside")
    a = argomenti.parse_args()
    build = os.path.abspath(a.build)
    volte, misure = a.runs, a.mib
    programmi = {"quillomara": os.path.join(build, "quillomara")}
    if a.before:
        programmi["before"] = os.path.abspath(a.before)
    genera = os.path.join(build, "bench", "genera")
    for f in list(programmi.values()) + [genera, "/usr/bin/time"]:
        if not os.access(f, os.X_OK):
            sys.exit("missing %s: build first (GNU time: apt-get install time)" % f)

    dati = os.path.join(RADICE, "bench", "dati")
    os.makedirs(dati, exist_ok=True)
    with open("/proc/cpuinfo") as info:
        modello = next((r.split(":", 1)[1].strip() for r in info if r.startswith("model name")), "?")
    print("machine: %s, %d cores, Linux %s" % (modello, os.cpu_count(), os.uname().release))
    print("%d paired runs a row, order alternating\n" % volte)

    with tempfile.TemporaryDirectory() as lavoro, open(os.devnull, "wb") as nulla:
        os.chdir(lavoro)
        for mib in misure:
            file = os.path.join(dati, "parole-%d.txt" % mib)
            if not os.path.exists(file):
                with open(file, "wb") as uscita:
                    subprocess.run([genera, str(mib * 1024 * 1024)], stdout=uscita, check=True)
            copia = os.path.join(dati, "prova-%d.txt" % mib)
            if os.path.lexists("prova.txt"):
                os.remove("prova.txt")
            os.symlink(copia, "prova.txt")
            for stato, prepara in (("written", lambda: scritto(file, copia)),
                                   ("read back", lambda: riletto(copia))):
                prima = enormi()
                prepara()
                print("%4d MiB %s: FileHugePages %d MiB before, %d MiB after"
                      % (mib, stato, prima, enormi()))
                memoria = ", ".join("%s %d KiB" % (n, picco(p)) for n, p in programmi.items())
                print("%4d MiB %s: peak memory: %s" % (mib, stato, memoria))
                for verso in ("null", "pipe"):
                    chi = [None] + list(programmi.values())
                    for _ in range(2):  # the binaries into the page cache
                        for c in chi:
                            una_volta(c, copia, verso, nulla)
                    tempi = {c: [] for c in chi}
                    for i in range(volte):
                        for c in (chi if i % 2 == 0 else chi[::-1]):
                            tempi[c].append(una_volta(c, copia, verso, nulla))
                    nome = "> /dev/null" if verso == "null" else "| cat > /dev/null"
                    cat = tempi[None]
                    for n, p in programmi.items():
                        noi = tempi[p]
                        print("%4d MiB %-9s %-18s %-10s %7.1f ms  cat %7.1f ms  ratio %.3fx"
                              "  (pairwise median %.3fx)"
                              % (mib, stato, nome, n, statistics.median(noi) * 1e3,
                                 statistics.median(cat) * 1e3,
                                 statistics.median(noi) / statistics.median(cat),
                                 statistics.median(a / b for a, b in zip(noi, cat))))
            os.remove(copia)


if __name__ == "__main__":
    main()

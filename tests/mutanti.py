#!/usr/bin/env python3
"""Mutation testing: plants one small slip at a time in a copy of the source
and tells which of them no test notices.

    tests/mutanti.py src/console/visibile.h            # every line of a file
    tests/mutanti.py src/wordfile/codifica.cpp:40-80   # a range of lines
    tests/mutanti.py --elenca src/menu/main.cpp        # only list the mutants
    tests/mutanti.py --prima Visibile src/console/visibile.h   # those tests first
    tests/mutanti.py --controlla-noti                  # check the list's entries

The copy lives outside the clone (/var/tmp/quillomara-mutanti, or
$QUILLOMARA_MUTANTI: a place every user may pass through, since some tests
run the program as another user), with two builds of its own: the README's build, and one
without readline, as CI has them. The working tree is never touched. For each
mutant the copy is rebuilt incrementally, and the README's tests run, then
the no-readline stage's, each stopping at the first failure and with a time
limit; a mutant that does not compile, crashes a test or times out counts as
caught (the builds are CI's, warnings refused). Each mutant is counted in
one of five kinds: caught; equivalent (the compiler made the same code of
it, or the list names it as one no input, file, terminal, timing or fault
could tell apart); speed or memory only (the list names the benchmark that
shows it); not reachable here (code
that only Windows, the BSDs or another processor runs in a way wine and this
machine cannot, or that only CI's sanitizer build shows, the list saying
what would show it); and survived, which takes in a mutant that no test
reaches. Survivors are printed as `file:line: before -> after`, with the
counts per file at the end; the exit status is 1 while any survived.

The list, tests/mutanti-noti.txt, names each equivalent or unreachable
mutant exactly: the file, the function its code stands in, the code, the
mutant's form, and why; an entry without the form is refused, as an entry
whose code cannot be found is. The runner finds the line where the code
now stands, so code that moves needs no change to the list; an entry whose
code has gone from its function lists nothing, and is named, until it is
mended. A mutant that a test catches though the list names it is printed
too, as an entry that can go. `--elencate` plants only on the lines the
list names: the pass that checks the list itself.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

RADICE = Path(__file__).resolve().parent.parent
COPIA = Path(os.environ.get("QUILLOMARA_MUTANTI", "/var/tmp/quillomara-mutanti"))
NOTI = RADICE / "tests" / "mutanti-noti.txt"

RELAZIONI = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}


def mutanti_della_riga(riga):
    """Every mutant of one line of C++, as (description, new line)."""
    codice = riga.split("//")[0]
    nuda = codice.strip()
    if not nuda or nuda.startswith(("#", "*", "/*")) or nuda.startswith("static_assert"):
        return []
    # What stands in string literals is text, not code.
    senza_stringhe = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'',
                            lambda m: "\0" * len(m.group(0)), codice)
    risultato = []

    def metti(inizio, fine, nuovo):
        risultato.append(riga[:inizio] + nuovo + riga[fine:])

    # Relations and their bounds, as clang-format spaces binary operators.
    for m in re.finditer(r" (<=|>=|==|!=|<|>) ", senza_stringhe):
        metti(m.start(1), m.end(1), RELAZIONI[m.group(1)])
    # && and ||, swapped, and a term dropped.
    for m in re.finditer(r" (&&|\|\|) ", senza_stringhe):
        metti(m.start(1), m.end(1), "||" if m.group(1) == "&&" else "&&")
        fine = fine_del_termine(senza_stringhe, m.end())
        if fine is not None:
            metti(m.start(), fine, "")
    # A condition negated.
    for m in re.finditer(r"\b(if|while) \(", senza_stringhe):
        fine = parentesi_chiusa(senza_stringhe, m.end() - 1)
        if fine is not None:
            metti(m.end(), fine, "!(" + riga[m.end():fine] + ")")
    # Integer constants, one up and one down.
    for m in re.finditer(r"(?<![\w.])(0x[0-9A-Fa-f]+|\d+)(?![\w.])", senza_stringhe):
        testo = m.group(1)
        esadecimale, ottale = testo.startswith("0x"), len(testo) > 1 and testo[0] == "0"
        valore = int(testo, 16 if esadecimale else 8 if ottale else 10)
        for nuovo in (valore + 1, valore - 1):
            if nuovo >= 0:
                scritto = (f"0x{nuovo:X}" if testo[2:].isupper() or testo[2:].isdigit()
                           else f"0x{nuovo:x}") if esadecimale else \
                    f"0{nuovo:o}" if ottale else str(nuovo)
                metti(m.start(), m.end(), scritto)
    for m in re.finditer(r"\b(true|false)\b", senza_stringhe):
        metti(m.start(), m.end(), "false" if m.group(1) == "true" else "true")
    # A statement line deleted: a call, an assignment, a return of a flag.
    if re.match(r"^\s*(return (true|false);|[\w:.\->\[\]*]+ *(=|\+=|-=|\|=|&=) .*;|"
                r"[\w:.\->]+\(.*\);|\+\+\w+;|--\w+;|\w+(\+\+|--);)\s*$", codice) \
            and not re.match(r"^\s*(auto|const|int|bool|char|std::|unsigned|long|static|using)\b",
                             codice):
        risultato.append(re.match(r"^\s*", riga).group(0) + ";" + "\n")
    return [(riga.strip(), nuova.strip(), nuova) for nuova in risultato if nuova != riga]


def parentesi_chiusa(testo, aperta):
    profondita = 0
    for i in range(aperta, len(testo)):
        if testo[i] == "(":
            profondita += 1
        elif testo[i] == ")":
            profondita -= 1
            if profondita == 0:
                return i
    return None


def fine_del_termine(testo, inizio):
    """Where the operand that starts at `inizio` ends: before the next && or
    || or the closing parenthesis at its own depth."""
    profondita = 0
    i = inizio
    while i < len(testo):
        c = testo[i]
        if c in "([{":
            profondita += 1
        elif c in ")]}":
            if profondita == 0:
                return i
            profondita -= 1
        elif profondita == 0 and (testo.startswith(" &&", i) or testo.startswith(" ||", i)
                                  or c in ";,?:"):
            return i
        i += 1
    return None


def esegui(comando, cartella, limite, tenuto=None):
    """Runs `comando`: its exit status, or "tempo" past `limite` seconds.
    With a list as `tenuto`, its output is kept there. Stopped by the time
    limit or by the runner's own stop, the command goes with every process
    it started: a compiler left running would write a mutant's object file
    after the source is put back, newer than it, and later builds would keep
    that object."""
    processo = subprocess.Popen(comando, cwd=cartella, start_new_session=True,
                                stdout=subprocess.PIPE if tenuto is not None else subprocess.DEVNULL,
                                stderr=subprocess.STDOUT if tenuto is not None else subprocess.DEVNULL,
                                text=True, errors="replace")
    try:
        uscita, _ = processo.communicate(timeout=limite)
    except BaseException as fermata:
        try:
            os.killpg(processo.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        processo.communicate()
        if isinstance(fermata, subprocess.TimeoutExpired):
            return "tempo"
        raise
    if tenuto is not None:
        tenuto.append(uscita)
    return processo.returncode


# What a test stage printed of the test that failed: the first name in
# ctest's closing list of failed tests (with how it failed), or the smoke
# test's first FAIL line.
FALLITO = re.compile(r"^The following tests FAILED:\n\s*\d+ - (\S+)[^\n]*?( \([^()\n]*\))?$"
                     r"|^(FAIL: .{0,100})", re.MULTILINE)


def fallito(uscita):
    """The test that failed, as its stage's output names it."""
    trovato = FALLITO.search(uscita)
    if not trovato:
        return "?"
    return trovato.group(3) or trovato.group(1) + (trovato.group(2) or "")


# The test that failed for the last mutant counted caught by a test.
ULTIMO_FALLITO = [None]


# The two builds that every mutant is tried against: the README's, and CI's
# stage without readline with the tests it runs there, built with the
# portable word count as CI's sanitizer stage builds it, and with the count's
# tests too (where AVX2 is there, the README's build counts with AVX2).
# Both with warnings as errors, as CI builds: a mutant that CI's build
# refuses is caught by the build.
BUILD = (("build", ["-DQUILLOMARA_WERROR=ON"], None),
         ("build-senza-readline", ["-DQUILLOMARA_READLINE=OFF", "-DQUILLOMARA_PORTABLE_COUNT=ON",
                                   "-DQUILLOMARA_WERROR=ON"],
          "Terminale|Riga|Tasti|Sessioni|Visibile|Conto|Conta|Parole|Conteggi|FileEnorme"))
# Code that only Windows builds (a file named *_windows.*) is tried in the
# cross build, by the smoke test under wine, the only test that runs there.
WINDOWS = (("build-win", ["-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake",
                          "-DQUILLOMARA_WERROR=ON"], None),)
PROVA_WINDOWS = "windows_smoke"


def solo_windows(nome):
    return "_windows." in Path(nome).name


def con_windows(nome):
    """Whether a file built everywhere has lines that only Windows builds."""
    return "#ifdef _WIN32" in (RADICE / nome).read_text()


def solo_libedit(nome):
    return Path(nome).name == "riga_libedit.cpp"


# The line editors' shared code, which GNU readline and libedit run apart.
CON_LIBEDIT = ("riga_editore.cpp", "riga_posix.cpp")


def build_libedit():
    """libedit's own part is built only where readline/readline.h is
    libedit's: presented so from a folder of links in the copy, as CI's
    libedit stage does, and tried by that stage's tests."""
    finto = COPIA / "libedit-come-readline"
    (finto / "include" / "readline").mkdir(parents=True, exist_ok=True)
    (finto / "lib").mkdir(parents=True, exist_ok=True)
    intestazione = finto / "include" / "readline" / "readline.h"
    if not intestazione.exists():
        intestazione.symlink_to("/usr/include/editline/readline.h")
    (finto / "include" / "readline" / "history.h").write_text(
        "#include <editline/readline.h>\n")
    libreria = finto / "lib" / "libreadline.so"
    if not libreria.exists():
        libreria.symlink_to(sorted(Path("/usr/lib").glob("*/libedit.so"))[0])
    return (("build-libedit", [f"-DCMAKE_PREFIX_PATH={finto}", "-DQUILLOMARA_WERROR=ON"],
             "Terminale|Riga|Tasti|Sessioni"),)


def incrociata(cartella):
    """Whether `cartella` is the cross build, or its measuring twin."""
    return cartella.endswith(WINDOWS[0][0])


def stadio(cartella, filtro):
    """The command that runs a build's tests: `filtro` is ctest's selection;
    the cross build has only the smoke test."""
    if incrociata(cartella):
        return ["tests/windows_smoke.sh", cartella + "/quillomara.exe"]
    # The check of this list is no test of the program: a mutant of a listed
    # line changes the code the list quotes, and would be "caught" by it.
    return ["ctest", "--test-dir", cartella, "-j2", "--stop-on-failure", "--repeat",
            "until-pass:2", "--no-tests=error", "--timeout", "60", "-E", r"^Mutanti\.", *filtro]


# Tests run whatever they reach: they end the program with a signal, or run
# it as another user, and so may leave no record of the lines they reach.
SEMPRE = "Interruzioni|Permessi"


def configura(cartella, opzioni):
    """Configures a build of the copy, with Ninja where it is there (the
    quickest to rebuild after a one-line change)."""
    generatore = ["-G", "Ninja"] if shutil.which("ninja") else []
    cache = COPIA / cartella / "CMakeCache.txt"
    if cache.exists() and generatore and "CMAKE_GENERATOR:INTERNAL=Ninja" not in cache.read_text():
        shutil.rmtree(COPIA / cartella)
    # Configured each time, so that the options stand as given here.
    subprocess.run(["cmake", "-S", ".", "-B", cartella, *generatore, "-DQUILLOMARA_BENCH=OFF",
                    *opzioni], cwd=COPIA, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", cartella, "-j2"], cwd=COPIA, check=True,
                   stdout=subprocess.DEVNULL)


def prepara():
    """Brings the copy up to the working tree and configures its builds."""
    file = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=RADICE,
                          check=True, capture_output=True, text=True).stdout.split()
    for nome in file:
        da, a = RADICE / nome, COPIA / nome
        if da.is_file() and (not a.exists() or a.read_bytes() != da.read_bytes()):
            a.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(da, a)
    for cartella, opzioni, _ in BUILD:
        configura(cartella, opzioni)
    return file


def elenco(cartella, filtro):
    """The tests of a build (those `filtro` names, if any), by name: their
    numbers for ctest -I, which count every test of the build."""
    if incrociata(cartella):
        return {PROVA_WINDOWS: 1}
    def nomi(*opzioni):
        uscita = subprocess.run(["ctest", "--test-dir", cartella, "--show-only=json-v1",
                                 *opzioni], cwd=COPIA, check=True, capture_output=True,
                                text=True).stdout
        return [t["name"] for t in json.loads(uscita)["tests"]]
    tutti = nomi()
    scelti = set(nomi("-R", filtro)) if filtro else set(tutti)
    return {nome: i + 1 for i, nome in enumerate(tutti) if nome in scelti}


# Preloaded while the tests run for coverage: a program that ends itself with
# a signal (raise, after its handler has put the terminal back) writes what
# it reached first, as it does at exit.
DUMP = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
int raise(int segnale) {
    if (segnale != SIGTSTP && segnale != SIGTTIN && segnale != SIGTTOU && segnale != SIGSTOP) {
        void (*scrivi)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "__gcov_dump");
        if (scrivi)
            scrivi();
    }
    int (*vero)(int) = (int (*)(int))dlsym(RTLD_NEXT, "raise");
    return vero(segnale);
}
"""


def copertura(file, limite):
    """Which tests reach each line of src/, build by build: {build: {"file:line":
    [test names]}}, with every line that has code in it present (an empty
    list: no test reaches it). Measured once for each state of the sources,
    one test at a time, in builds with gcov's counters."""
    impronta = hashlib.sha256(repr(BUILD).encode())
    for nome in sorted(file):
        # What the builds and the tests are made of; not this runner, its
        # list or the documents.
        if (RADICE / nome).is_file() and nome.startswith(("src/", "tests/", "CMakeLists",
                                                           "cmake/")) \
                and not nome.startswith("tests/mutanti"):
            impronta.update(nome.encode() + b"\0" + (RADICE / nome).read_bytes())
    archivio = COPIA / ("copertura-windows.json" if BUILD == WINDOWS else "copertura.json")
    if archivio.exists():
        dati = json.loads(archivio.read_text())
        if dati.get("impronta") == impronta.hexdigest():
            return dati["righe"]
    print("measuring which tests reach which lines (once for these sources)...",
          file=sys.stderr, flush=True)
    (COPIA / "dump.c").write_text(DUMP)
    subprocess.run(["cc", "-shared", "-fPIC", "-o", "dump.so", "dump.c", "-ldl"], cwd=COPIA,
                   check=True)
    righe = {}
    for cartella, opzioni, filtro in BUILD:
        misurata = "copertura-" + cartella
        windows = incrociata(cartella)
        # The Windows .exe keeps its C++ runtime inside, as the cross
        # toolchain links it; wine writes its counters where the build is.
        collega = "-static --coverage" if windows else \
            "--coverage -Wl,--export-dynamic-symbol=__gcov_dump"
        configura(misurata, [*opzioni, "-DCMAKE_BUILD_TYPE=None", "-DQUILLOMARA_WERROR=OFF",
                             "-DCMAKE_CXX_FLAGS=-O0 --coverage",
                             "-DCMAKE_EXE_LINKER_FLAGS=" + collega,
                             "-DCMAKE_SHARED_LINKER_FLAGS=--coverage",
                             "-DCMAKE_MODULE_LINKER_FLAGS=--coverage"])
        raggiunte = righe.setdefault(cartella, {})
        for vecchio in (COPIA / misurata).rglob("*.gcda"):
            vecchio.unlink()
        oggetti = [str(p) for p in (COPIA / misurata).rglob("*.gcno")]
        gcov = "x86_64-w64-mingw32-gcov" if windows else "gcov"
        for dove, _ in righe_contate(COPIA / misurata, oggetti, gcov):
            raggiunte.setdefault(dove, [])
        ambiente = dict(os.environ) if windows else \
            dict(os.environ, LD_PRELOAD=str(COPIA / "dump.so"))
        for nome, numero in elenco(misurata, filtro).items():
            comando = stadio(misurata, None) if windows else \
                ["ctest", "--test-dir", misurata, "-I", f"{numero},{numero}", "--timeout", "60"]
            subprocess.run(comando, cwd=COPIA, env=ambiente, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limite)
            contatori = [str(p) for p in (COPIA / misurata).rglob("*.gcda")]
            for dove, conto in righe_contate(COPIA / misurata, contatori, gcov):
                lista = raggiunte.setdefault(dove, [])
                if conto and (not lista or lista[-1] != nome):
                    lista.append(nome)
            for vecchio in contatori:
                os.unlink(vecchio)
    archivio.write_text(json.dumps({"impronta": impronta.hexdigest(), "righe": righe}))
    return righe


def righe_contate(cartella, nomi, gcov):
    """(file:line, count) for every line with code in src/ that gcov knows of,
    from the gcov files `nomi` in `cartella` (.gcno: every line at 0)."""
    uscita = subprocess.run([gcov, "--json-format", "--stdout", *nomi], cwd=cartella,
                            capture_output=True, text=True).stdout
    sorgenti = str(COPIA / "src") + "/"
    for riga in uscita.splitlines():
        if not riga.startswith("{"):
            continue
        for f in json.loads(riga).get("files", []):
            nome = f["file"]
            if not nome.startswith("/"):
                nome = str((cartella / nome).resolve())
            if not nome.startswith(sorgenti):
                continue
            relativo = "src/" + nome[len(sorgenti):]
            for l in f["lines"]:
                yield f"{relativo}:{l['line_number']}", l["count"]


def scelta(righe, dove, numeri):
    """The tests to try a mutant of line `dove` with, build by build (numbers
    for ctest -I), or "nessuno" when no test reaches the line. A test that
    does not reach the line runs just as it does without the mutant. A line
    with no code that gcov sees in any build (a declaration, a constant) acts
    wherever it is used: every test runs (None). A build without code for
    the line runs none."""
    esito = {}
    for cartella, _, _ in BUILD:
        raggiunta = righe.get(cartella, {}).get(dove)
        esito[cartella] = None if raggiunta is None else sorted(
            n for nome, n in numeri[cartella].items()
            if raggiunta and (nome in raggiunta or re.search(SEMPRE, nome)))
    if all(v is None for v in esito.values()):
        return esito
    # The cross build has no record of lines reached: its smoke test runs
    # wherever its code changed.
    esito = {c: v if incrociata(c) else v or [] for c, v in esito.items()}
    return esito if any(esito.values()) else "nessuno"


def provato(limite, prima=None, scelti=None):
    """Whether the tests notice what the copy holds now, and how. `prima`: a
    ctest regular expression for the tests to run first, those likeliest to
    catch a slip in the file, so that a caught mutant costs seconds.
    `scelti`: for each build, the numbers of the tests to run (None: every
    test of its stage). A test that fails is run once more, and counts as
    failed only if it fails again: a machine busy with something else must
    not make a mutant look caught."""
    stadi = [(BUILD[0][0], ["-R", prima])] if prima and BUILD != WINDOWS else []
    for cartella, _, filtro in BUILD:
        numeri = (scelti or {}).get(cartella)
        if numeri is None:
            stadi.append((cartella, ["-R", filtro] if filtro else []))
        elif numeri:
            stadi.append((cartella, ["-I", "0,0,0," + ",".join(map(str, numeri))]))
        else:
            stadi.append((cartella, None))  # built only, to tell whether its code changed
    costruite, cambiate = set(), set()
    for build, filtro in stadi:
        if esegui(["cmake", "--build", build, "-j2"], COPIA, limite) != 0:
            return "does not compile"
        costruite.add(build)
        if oggetti(build) == ORIGINALI.get(build):
            # The compiler made the same code of it: no test can tell.
            continue
        cambiate.add(build)
        if filtro is None:
            continue
        uscita = []
        esito = esegui(stadio(build, filtro), COPIA, limite, uscita)
        if incrociata(build) and esito not in (0, "tempo"):
            # As ctest's tests above: the smoke test counts as failed only if
            # it fails a second time.
            uscita = []
            esito = esegui(stadio(build, filtro), COPIA, limite, uscita)
        if esito == "tempo":
            return "timed out"
        if esito != 0:
            ULTIMO_FALLITO[0] = f"{build}: {fallito(uscita[-1])}"
            return "a test failed"
    stesso = ORIGINALI and not cambiate and costruite == {c for c, _, _ in BUILD}
    return "same code" if stesso else None


# The object files of each build without a mutant, by their content.
ORIGINALI = {}


def oggetti(build):
    """The object files of a build, path and content digest."""
    return {str(p): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in (COPIA / build).rglob("*") if p.suffix in (".o", ".obj")}


def codice_citato(riga):
    """A line's code as the mutation list quotes it: no comment, no margin."""
    return riga.split("//")[0].strip()


PAROLE_CHIAVE = {"if", "for", "while", "switch", "catch", "return", "sizeof", "do", "else"}


def funzioni(righe):
    """The function each line of a source stands in, by name ("-" outside
    any): the nearest line above it, less indented, that opens a function's
    body (a name, its parameters, then {), a control statement or a lambda
    not counted."""
    nomi, aperte = [], []  # aperte: (indent, name) of the bodies open above
    for i, riga in enumerate(righe):
        codice = codice_citato(riga)
        rientro = len(riga) - len(riga.lstrip())
        # A preprocessor line stands at the margin wherever it is: it closes
        # no body.
        if codice.startswith("#"):
            nomi.append(aperte[-1][1] if aperte else "-")
            continue
        while aperte and codice and rientro <= aperte[-1][0] and not codice.startswith("}"):
            aperte.pop()
        if codice.startswith("}") and aperte and rientro <= aperte[-1][0]:
            nomi.append(aperte[-1][1])
            aperte.pop()
            continue
        nomi.append(aperte[-1][1] if aperte else "-")
        if not codice.endswith("{"):
            continue
        # The signature may span lines: from the line with its name to this.
        firma, j = codice, i
        while "(" not in firma and j > 0 and firma.count(")") > 0:
            j -= 1
            firma = codice_citato(righe[j]) + " " + firma
        # A parameter list broken after a comma: its first line has the name.
        while j > 0 and codice_citato(righe[j - 1]).endswith(","):
            j -= 1
            firma = codice_citato(righe[j]) + " " + firma
        trovato = re.search(r"(~?[A-Za-z_]\w*)\s*\([^;]*\)\s*(const\s*)?(noexcept\s*)?"
                            r"(->\s*[\w:<>, ]+\s*)?\{$", firma)
        if trovato and trovato.group(1) not in PAROLE_CHIAVE and "[" not in firma.split("(")[0][-2:]:
            primo = righe[j]
            aperte.append((len(primo) - len(primo.lstrip()), trovato.group(1)))
    return nomi


def voci_note():
    """The lines that mutanti-noti.txt lists, as `file:line` keys, each with
    the forms its entries name and their kind (one of TIPI), and what is wrong with the
    entries that list nothing. An entry names a file, the
    function the code stands in ("-" outside any; "#2" after it for the
    second line of that code in it), and the code between backquotes; the
    line is found where the code now stands, so that moving code needs no
    change to the list. An entry whose code is no longer in its function
    lists nothing, so that its mutants show again as survivors."""
    noti, sbagliate, sorgenti = {}, [], {}
    if not NOTI.exists():
        return noti, sbagliate
    for riga in NOTI.read_text().splitlines():
        if not riga.strip() or riga.startswith("#"):
            continue
        dove, _, resto = riga.partition(" ")
        nome, _, funzione = dove.partition(":")
        funzione, _, volta = funzione.partition("#")
        if nome not in sorgenti:
            percorso = RADICE / nome
            righe = percorso.read_text().splitlines() if percorso.is_file() else []
            sorgenti[nome] = (righe, funzioni(righe))
        righe, dentro = sorgenti[nome]
        citato = re.match(r"`(.*?)` ", resto)
        trovate = [i + 1 for i, r in enumerate(righe)
                   if citato and dentro[i] == funzione and codice_citato(r) == citato.group(1)]
        n = int(volta) if volta.isdigit() else 1
        if len(trovate) >= n and (volta or len(trovate) == 1):
            # `code` -> `mutant`: the entry covers that one form and no other.
            forma = re.match(r"\u2192 `(.*?)` ", resto[citato.end():])
            if not forma:
                sbagliate.append(f"{dove}: `{citato.group(1)}` names no mutant: add "
                                 "\u2192 and the one form it covers")
                continue
            tipo = tipo_della_ragione(resto[citato.end() + forma.end():])
            if tipo is None:
                sbagliate.append(f"{dove}: `{citato.group(1)}`: its reason starts with no kind "
                                 "that the list's header names")
                continue
            noti.setdefault(f"{nome}:{trovate[n - 1]}", []).append((forma.group(1), tipo))
            continue
        altrove = [f"{dentro[i]} (line {i + 1})" for i, r in enumerate(righe)
                   if citato and codice_citato(r) == citato.group(1)]
        sbagliate.append(f"{dove}: " + (
            f"the code it quotes stands {len(trovate)} times in {funzione}: name which, with #N"
            if len(trovate) > 1 else "the code it quotes is not in that function"
            + (f"; it stands in {', '.join(altrove)}" if altrove else "")))
    return noti, sbagliate


# The kinds a mutant is counted in, in the order they are printed.
TIPI = ("caught", "equivalent", "speed or memory only", "not reachable here", "survived")

# How a reason starts, for each kind it may put its mutant in.
INIZI = (("equivalent", "equivalent"),
         ("speed or memory only", "speed or memory only"),
         ("Windows", "not reachable here"),
         ("not reachable here", "not reachable here"),
         ("reachable only", "not reachable here"),
         ("caught under the sanitizers", "not reachable here"),
         ("not reached", "survived"))


def tipo_della_ragione(ragione):
    """The kind an entry's reason puts its mutant in, or None where it starts
    with none the list's header names. "Not reached by a test" is no
    reason: such a mutant is a test still to write, and counts as survived.
    A mutant that only makes the program slower or bigger is counted apart
    from one that changes nothing, with the benchmark that shows it. Code
    that only another system runs (Windows, the BSDs' terminal driver,
    another processor) or that only CI's sanitizer build shows cannot be
    told apart here, and the reason says what would show it."""
    return next((tipo for inizio, tipo in INIZI if ragione.startswith(inizio)), None)


def fermati(*_):
    raise KeyboardInterrupt


def main():
    argomenti = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    argomenti.add_argument("bersagli", nargs="*", help="FILE or FILE:FIRST-LAST")
    argomenti.add_argument("--controlla-noti", action="store_true",
                           help="only check that each entry of the list finds its code")
    argomenti.add_argument("--limite", type=int, default=600,
                           help="seconds for each build and each test stage (600)")
    argomenti.add_argument("--elenca", action="store_true", help="only list the mutants")
    argomenti.add_argument("--prima", metavar="REGEX",
                           help="ctest -R expression for tests to run first, for speed")
    argomenti.add_argument("--elencate", action="store_true",
                           help="only the lines that the list names: a pass over the list")
    argomenti.add_argument("--tutti", action="store_true",
                           help="every test for every mutant, not only those that reach its line")
    argomenti.add_argument("--presi", action="store_true",
                           help="print each caught mutant too, with what caught it")
    opzioni = argomenti.parse_args()
    if opzioni.controlla_noti:
        _, sbagliate = voci_note()
        for voce in sbagliate:
            print(f"mutanti-noti.txt: {voce}")
        return 1 if sbagliate else 0
    if not opzioni.bersagli:
        argomenti.error("name a file, or a range of its lines")
    global BUILD
    windows = {solo_windows(b.partition(":")[0]) for b in opzioni.bersagli}
    if len(windows) > 1:
        argomenti.error("Windows files are tried in their own run, apart from the others")
    libedit = {solo_libedit(b.partition(":")[0]) for b in opzioni.bersagli}
    if len(libedit) > 1:
        argomenti.error("riga_libedit.cpp is tried in a run of its own, in a libedit build")
    if libedit == {True}:
        BUILD = build_libedit()
    elif any(Path(b.partition(":")[0]).name in CON_LIBEDIT for b in opzioni.bersagli):
        # Code that libedit's build runs as well, in its own way: tried
        # there too, as CI's libedit stage does.
        BUILD = BUILD + build_libedit()
    if windows == {True}:
        BUILD = WINDOWS
    elif any(con_windows(b.partition(":")[0]) for b in opzioni.bersagli):
        # Shared code with lines of Windows' own: tried in the cross build
        # too, where only those lines change its code.
        BUILD = BUILD + WINDOWS
    if WINDOWS[0] in BUILD:
        # One wine prefix for the whole run, made by the first smoke test.
        os.environ.setdefault("QUILLOMARA_WINEPREFIX", str(COPIA / "wine"))
        # A caught mutant mostly fails at a screen that never comes, waited
        # for twice: 15 s, not 60, on a machine that does nothing else.
        os.environ.setdefault("QUILLOMARA_SMOKE_ATTESA", "15")

    noti, sbagliate = voci_note()
    for voce in sbagliate:
        print(f"mutanti-noti.txt: {voce}", file=sys.stderr)

    righe, numeri = None, None
    if not opzioni.elenca:
        file = prepara()
        # Without a mutant every test must pass, or every mutant would look
        # caught.
        come = provato(opzioni.limite)
        for cartella, _, _ in BUILD:
            ORIGINALI[cartella] = oggetti(cartella)
        if come:
            print(f"the unchanged copy in {COPIA} fails ({come}): nothing to measure",
                  file=sys.stderr)
            return 2
        if not opzioni.tutti:
            righe = copertura(file, opzioni.limite)
            numeri = {c: elenco(c, f) for c, _, f in BUILD}
    conti = {}
    inizio = time.monotonic()
    # Stopped halfway (Ctrl-C, or kill), it still gives the counts so far and
    # the last line it planted in.
    signal.signal(signal.SIGTERM, fermati)
    fermato = None
    try:
        misura(opzioni, noti, conti, righe, numeri)
    except KeyboardInterrupt as fermata:
        fermato = fermata.args[0] if fermata.args else "?"
    if opzioni.elenca:
        return 0
    for nome, conto in conti.items():
        print(f"{nome}: {conto['planted']} planted: " + ", ".join(
            f"{conto[t]} {t}" for t in TIPI) +
            f" ({conto['a test failed']} by a test, {conto['does not compile']} not compiling, "
            f"{conto['timed out']} timed out; {conto['same code']} compiled to the same code), "
            f"{conto['s']:.0f} s")
    if fermato:
        print(f"stopped before the end, at {fermato}")
    print(f"{time.monotonic() - inizio:.0f} s")
    return 1 if fermato or any(c["survived"] for c in conti.values()) else 0


def voce_per(noti, dove, dopo):
    """The entry of the list that names the mutant `dopo` of line `dove`:
    (form, kind); None when none does."""
    voci = noti.get(dove, [])
    return next((v for v in voci if v[0] == codice_citato(dopo)), None)


def misura(opzioni, noti, conti, raggiunte, numeri):
    """Plants every mutant of the targets in turn, counting in `conti`."""
    for bersaglio in opzioni.bersagli:
        nome, _, intervallo = bersaglio.partition(":")
        righe = (RADICE / nome).read_text().splitlines(keepends=True)
        primo, _, ultimo = intervallo.partition("-")
        primo = int(primo) if primo else 1
        ultimo = int(ultimo) if ultimo else (primo if intervallo else len(righe))
        copia = COPIA / nome
        conto = conti.setdefault(nome, {"planted": 0, **{t: 0 for t in TIPI},
                                        "does not compile": 0, "a test failed": 0,
                                        "timed out": 0, "same code": 0, "s": 0.0})
        partenza = time.monotonic()
        try:
            for numero in range(primo, min(ultimo, len(righe)) + 1):
                if opzioni.elencate and f"{nome}:{numero}" not in noti:
                    continue
                for prima, dopo, nuova in mutanti_della_riga(righe[numero - 1]):
                    dove = f"{nome}:{numero}"
                    if opzioni.elenca:
                        print(f"{dove}: {prima} \u2192 {dopo}")
                        continue
                    copia.write_text("".join(righe[:numero - 1] + [nuova] + righe[numero:]))
                    scelti = scelta(raggiunte, dove, numeri) if raggiunte else None
                    nota = ""
                    try:
                        if scelti == "nessuno":
                            scelti = {c: [] for c, _, _ in BUILD}
                            nota = "   (no test reaches the line)"
                        come = provato(opzioni.limite, opzioni.prima, scelti)
                    except KeyboardInterrupt:
                        raise KeyboardInterrupt(dove) from None
                    conto["planted"] += 1
                    voce = voce_per(noti, dove, dopo)
                    if come == "same code":
                        # The compiler made the same code of it: no test can tell.
                        conto["same code"] += 1
                        conto["equivalent"] += 1
                    elif come:
                        conto["caught"] += 1
                        conto[come] += 1
                        da = ULTIMO_FALLITO[0] if come == "a test failed" else come
                        if voce:
                            print(f"{dove}: {prima} \u2192 {dopo}   (caught, though the list "
                                  f"names it: its entry can go; {da})", flush=True)
                        elif opzioni.presi:
                            print(f"{dove}: {prima} \u2192 {dopo}   (caught: {da})", flush=True)
                    elif voce and voce[1] != "survived":
                        conto[voce[1]] += 1
                        print(f"{dove}: {prima} \u2192 {dopo}   (listed: {voce[1]})", flush=True)
                    else:
                        conto["survived"] += 1
                        if not nota and dove in noti:
                            nota = ("   (the list says no test reaches it)" if voce else
                                    "   (the list names other forms of the line)")
                        print(f"{dove}: {prima} \u2192 {dopo}{nota}", flush=True)
        finally:
            conto["s"] += time.monotonic() - partenza
            if not opzioni.elenca:
                copia.write_text("".join(righe))


if __name__ == "__main__":
    sys.exit(main())

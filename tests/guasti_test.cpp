// Every system call on the word file fails in turn: the program must then say
// what happened, and the word file must be exactly as before or exactly as
// asked. The faults are made by a small library loaded into the real program
// (guasto.cpp), the way SQLite tests its I/O errors.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
// forkpty: <pty.h> on Linux, <util.h> on macOS and OpenBSD, <libutil.h> on
// FreeBSD.
#if defined(__APPLE__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#endif
#include <sys/file.h>
#include <unistd.h>

#include "conta_piano.h"
#include "programma.h"
#include "schermi.h"

namespace fs = std::filesystem;

namespace {

using namespace schermi;
using namespace std::chrono_literals;

// One way an operation may end: the screen, and the word file after it.
struct Finale {
    const char *nome;
    std::string schermo;
    std::optional<std::string> file; // nothing: no word file
};

struct Operazione {
    const char *nome;
    std::optional<std::string> prima;
    std::string tasti;
    // The ways it may end when a call fails; the first is the way it ends when
    // nothing fails, and the only one allowed when a call is interrupted.
    std::vector<Finale> finali;
};

const std::string contenuto = "uno due\ntre";
// "uno" and its line end in UTF-16, little-endian, after its mark; and the
// line "due" as it is added to it.
const std::string utf16("\xFF\xFEu\0n\0o\0\n\0", 10);
const std::string utf16_due("d\0u\0e\0\n\0", 8);

// The count screen cut short by a read error, after `letto` of the file.
std::string lettura_rotta(const std::string &letto, const std::string &totale) {
    return menu + prima_del_contenuto + letto + totale_parole + totale +
           "\n\n\tErrore di lettura del file!!!\n\n\t" + pausa + menu + uscita;
}

const Operazione operazioni[] = {
    {"Add",
     "prima\n",
     "auna riga\ne",
     {{"stored", menu + aggiunta + menu + uscita, "prima\nuna riga\n"},
      {"not stored", menu + aggiunta + non_scritto + menu + uscita, "prima\n"},
      {"uncertain", menu + aggiunta + da_controllare + menu + uscita, "prima\nuna riga\n"}}},
    {"AddToNewFile",
     std::nullopt,
     "auna riga\ne",
     {{"stored", menu + aggiunta + menu + uscita, "una riga\n"},
      {"not stored", menu + aggiunta + non_scritto + menu + uscita, std::nullopt}}},
    {"CreateConfirmed",
     "prima\n",
     "ns e",
     {{"emptied", menu + ricreato + menu + uscita, ""},
      {"not emptied", menu + creazione + domanda + non_creato + menu + uscita, "prima\n"},
      {"uncertain", menu + creazione + domanda + da_controllare + menu + uscita, ""}}},
    {"CreateDeclined", "prima\n", "nn e", {{"kept", menu + annullato + menu + uscita, "prima\n"}}},
    {"CreateNew",
     std::nullopt,
     "n e",
     {{"created", menu + creato + menu + uscita, ""},
      {"not created", menu + creazione + non_creato + menu + uscita, std::nullopt},
      // A file that cannot be looked at may be there: the question is asked,
      // and the space typed answers it "no".
      {"asked", menu + annullato + menu + uscita, std::nullopt}}},
    // An existing empty file: all that the append leaves in it is its own.
    {"AddToEmptyFile",
     "",
     "auna riga\ne",
     {{"stored", menu + aggiunta + menu + uscita, "una riga\n"},
      {"not stored", menu + aggiunta + non_scritto + menu + uscita, ""},
      {"uncertain", menu + aggiunta + da_controllare + menu + uscita, "una riga\n"}}},
    {"Count",
     contenuto,
     "c e",
     {{"counted", menu + conteggio(contenuto, "2") + menu + uscita, contenuto},
      {"not opened", menu + illeggibile + menu + uscita, contenuto},
      {"first read failed", lettura_rotta("", "0"), contenuto},
      {"last read failed", lettura_rotta(contenuto, "2"), contenuto}}},
    // A UTF-16 file: the line goes in in its encoding.
    {"AddToUtf16File",
     utf16,
     "adue\ne",
     {{"stored", menu + aggiunta + menu + uscita, utf16 + utf16_due},
      {"not stored", menu + aggiunta + non_scritto + menu + uscita, utf16},
      {"uncertain", menu + aggiunta + da_controllare + menu + uscita, utf16 + utf16_due}}},
};

void PrintTo(const Operazione &o, std::ostream *os) {
    *os << o.nome;
}

struct Risultato {
    int stato;
    std::string schermo;
    std::optional<std::string> file;
    std::string aperti; // descriptors the program left open, one a line
};

// Runs the operation with the given faults and extra environment.
Risultato esegui(const Operazione &o, const std::vector<std::string> &ambiente,
                 const prova::Cartella &c) {
    if (o.prima)
        c.scrivi_parolefile(*o.prima);
    prova::Opzioni opzioni{.scadenza = 10, .ambiente = ambiente};
    // The sanitizers' runtime wants to come first among the libraries; the
    // fault library does not use it, so the order does not matter here.
    opzioni.ambiente.push_back(std::string("LD_PRELOAD=") + GUASTO_LIB);
    opzioni.ambiente.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    fs::path aperti = c.radice / "aperti";
    opzioni.ambiente.push_back("GUASTO_APERTI=" + aperti.string());
    prova::Esito esito = prova::esegui(QUILLOMARA, c.lavoro, o.tasti, opzioni);
    return {esito.stato, esito.schermo, c.parolefile(), prova::leggi(aperti)};
}

// The calls that GUASTO_CONTA wrote to `conta`, those made at least once.
std::map<std::string, long> contate(const fs::path &conta) {
    std::map<std::string, long> n;
    std::ifstream in(conta);
    std::string nome;
    long volte = 0;
    while (in >> nome >> volte) {
        if (volte > 0)
            n[nome] = volte;
    }
    return n;
}

// How many calls of each kind the operation makes on the word file, with
// the faults in `guasto` (none if empty); it must end as `atteso`.
std::map<std::string, long> chiamate(const Operazione &o, const Finale &atteso,
                                     const std::string &guasto = "") {
    prova::Cartella c;
    fs::path conta = c.radice / "conta";
    Risultato r = esegui(o, {"GUASTO_CONTA=" + conta.string(), "GUASTO=" + guasto}, c);
    EXPECT_EQ(r.schermo, atteso.schermo);
    EXPECT_EQ(r.file, atteso.file);
    return contate(conta);
}

class Guasti : public testing::TestWithParam<Operazione> {};

TEST_P(Guasti, EveryCallFailsInTurn) {
    const Operazione &o = GetParam();
    std::map<std::string, long> n = chiamate(o, o.finali[0]);
    ASSERT_FALSE(n.empty()) << "the fault library saw no call on the word file";
    int iniettati = 0;
    std::map<std::string, int> visti;
    for (const auto &[chiamata, volte] : n) {
        for (long k = 1; k <= volte; ++k) {
            for (const char *errore : {"EIO", "EINTR"}) {
                std::string guasto = chiamata + ":" + std::to_string(k) + ":" + errore;
                SCOPED_TRACE(guasto);
                prova::Cartella c;
                Risultato r = esegui(o, {"GUASTO=" + guasto}, c);
                ++iniettati;
                EXPECT_EQ(r.stato, 0) << "128 + 9: still running after 10 s";
                const Finale *finale = nullptr;
                for (const Finale &f : o.finali) {
                    if (f.schermo == r.schermo)
                        finale = &f;
                }
                if (!finale) {
                    ADD_FAILURE() << "a screen that is none of the expected ones:\n" << r.schermo;
                    continue;
                }
                // The screen tells what became of the file.
                EXPECT_EQ(r.file, finale->file) << finale->nome;
                EXPECT_EQ(r.aperti, "") << "descriptors left open";
                // An interrupted call is simply made again.
                if (std::string(errore) == "EINTR") {
                    EXPECT_STREQ(finale->nome, o.finali[0].nome);
                }
                ++visti[finale->nome];
            }
        }
    }
    std::ostringstream riassunto;
    for (const auto &[nome, volte] : visti)
        riassunto << " " << nome << ": " << volte << ";";
    std::cout << o.nome << ": " << iniettati << " injected failures;" << riassunto.str() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Quillomara, Guasti, testing::ValuesIn(operazioni),
                         [](const auto &info) { return std::string(info.param.nome); });

// Particular faults, each with the one way the operation must end.
struct Caso {
    const char *nome;
    int operazione; // index into operazioni
    std::string guasto;
    const char *finale; // name of the expected Finale
};

const Caso casi[] = {
    // A sync that fails is a failure: the line is taken back.
    {"AddSyncFails", 0, "fdatasync:1:EIO", "not stored"},
    // EINVAL and EROFS: a file that cannot be synced at all, as in /proc.
    {"AddSyncUnsupported", 0, "fdatasync:1:EINVAL", "stored"},
    {"AddSyncReadOnly", 0, "fdatasync:1:EROFS", "stored"},
    // Written and synced is stored, whatever close says.
    {"AddCloseFails", 0, "close:1:EIO", "stored"},
    // The line cannot be taken back: the screen does not say it is not there.
    {"AddTakeBackFails", 0, "fdatasync:1:EIO,ftruncate:1:EIO", "uncertain"},
    {"AddLookBeforeTakeBackFails", 0, "fdatasync:1:EIO,fstat:3:EIO", "uncertain"},
    // A new file's name is synced in its directory too.
    {"AddNewDirectorySyncFails", 1, "fsync:1:EIO", "not stored"},
    {"CreateSyncFails", 2, "fdatasync:1:EIO", "uncertain"},
    {"CreateCloseFails", 2, "close:1:EIO", "emptied"},
    {"CreateNewSyncFails", 4, "fdatasync:1:EIO", "not created"},
    {"CreateNewDirectorySyncFails", 4, "fsync:1:EIO", "not created"},
    // Nor is it on the disk when its directory cannot even be opened to sync.
    {"AddNewDirectoryOpenFails", 1, "open:3:EIO", "not stored"},
    {"CreateNewDirectoryOpenFails", 4, "open:2:EIO", "not created"},
    // A look that fails is no proof that there is no file.
    {"CreateNewLookFails", 4, "stat:1:EIO", "asked"},
    {"CountInterruptedRead", 6, "read:1:EINTR", "counted"},
    // An empty file's line is taken back as any other.
    {"AddToEmptyFileSyncFails", 5, "fdatasync:1:EIO", "not stored"},
    // The file is missing at the first open and there at the second, made
    // by another copy adding a line at the same time: that file is used.
    {"AddFileMadeMeanwhile", 0, "open:1:ENOENT", "stored"},
    {"CreateFileMadeMeanwhile", 2, "open:1:ENOENT", "emptied"},
    // A file that was there keeps its name in the directory: only its data
    // is synced, and a failing sync of the directory could not touch it.
    {"AddExistingSyncsNoDirectory", 0, "fsync:1:EIO", "stored"},
    {"CreateExistingSyncsNoDirectory", 2, "fsync:1:EIO", "emptied"},
    // A read may bring fewer bytes than asked, and the rest come with the
    // next: the file's first and last bytes are read whole all the same (the
    // mark at its start tells the encoding of the line).
    {"AddToUtf16FileShortReads", 7, "pread:1:CORTA,pread:2:CORTA", "stored"},
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.nome;
}

class Casi : public testing::TestWithParam<Caso> {};

TEST_P(Casi, EndAsExpected) {
    const Caso &caso = GetParam();
    const Operazione &o = operazioni[caso.operazione];
    prova::Cartella c;
    std::vector<std::string> ambiente{"GUASTO=" + caso.guasto};
    Risultato r = esegui(o, ambiente, c);
    EXPECT_EQ(r.stato, 0);
    const Finale *atteso = nullptr;
    for (const Finale &f : o.finali) {
        if (std::string(f.nome) == caso.finale)
            atteso = &f;
    }
    ASSERT_NE(atteso, nullptr) << caso.finale;
    EXPECT_EQ(r.schermo, atteso->schermo);
    EXPECT_EQ(r.file, atteso->file);
    EXPECT_EQ(r.aperti, "") << "descriptors left open";
}

INSTANTIATE_TEST_SUITE_P(Quillomara, Casi, testing::ValuesIn(casi),
                         [](const auto &info) { return std::string(info.param.nome); });

// The file appears between the look and the create (the look is told there
// is none): the exclusive create finds it, and the question is asked.
TEST(Gara, FileThatAppearsIsAskedAbout) {
    prova::Cartella c;
    const Operazione &o = operazioni[4]; // CreateNew, keys "n e"
    c.scrivi_parolefile("apparso\n");
    Risultato r = esegui(o, {"GUASTO=stat:1:ENOENT"}, c);
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(r.schermo, menu + annullato + menu + uscita);
    EXPECT_EQ(r.file, "apparso\n");
}

// Another program appends between our write and our taking it back: the file
// is not cut, since that would cut the other line too, and the screen says
// the line may be there. A file made by this addition is not taken away
// either, with another's line in it.
TEST(Gara, LineAppendedByAnotherIsNeverCut) {
    const std::pair<int, std::string> casi_gara[] = {
        {0, "prima\nuna riga\naltro\n"}, // Add, "una riga" after "prima"
        {1, "una riga\naltro\n"},        // AddToNewFile
    };
    for (const auto &[operazione, file] : casi_gara) {
        const Operazione &o = operazioni[operazione];
        SCOPED_TRACE(o.nome);
        prova::Cartella c;
        Risultato r = esegui(o, {"GUASTO=fdatasync:1:EIO", "GUASTO_INTRUSO=altro\n"}, c);
        EXPECT_EQ(r.stato, 0);
        EXPECT_EQ(r.schermo, menu + aggiunta + da_controllare + menu + uscita);
        EXPECT_EQ(r.file, file);
    }
}

// A word file that is a device (a link to /dev/null) has no disk to wait
// for: it is never synced, so a device whose sync would fail takes a line,
// and is emptied, all the same.
TEST(Dispositivo, IsNeverSynced) {
    prova::Cartella c;
    fs::create_symlink("/dev/null", c.lavoro / "prova.txt");
    const Operazione o{"Device", std::nullopt, "ns anuovo\ne", {}};
    Risultato r = esegui(o, {"GUASTO=fdatasync:1:EIO,fdatasync:2:EIO,fsync:1:EIO,fsync:2:EIO"}, c);
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(r.schermo, menu + ricreato + menu + aggiunta + menu + uscita);
    EXPECT_EQ(r.aperti, "") << "descriptors left open";
}

// A line taken back after its sync failed is gone as everyone reads the
// file; the taking back is then synced too, so that a power cut does not
// bring the line back.
TEST(Ripresa, IsSyncedToo) {
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    std::map<std::string, long> n = chiamate(o, o.finali[1], "fdatasync:1:EIO");
    EXPECT_EQ(n["ftruncate"], 1);
    EXPECT_EQ(n["fdatasync"], 2);
}

// A word file that takes no lock (flock fails with ENOLCK, as on some network
// file systems) takes the line without a turn, and at once: the lock is not
// tried again and again.
TEST(Turno, NoLockIsNoTurn) {
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    std::map<std::string, long> n = chiamate(o, o.finali[0], "flock:1:ENOLCK");
    EXPECT_EQ(n["flock"], 1);
}

// Someone holding a shared lock on the word file (a reader taking its turn)
// keeps an addition waiting, at most a second.
TEST(Turno, SharedLockHeldElsewhereIsWaitedFor) {
    prova::Cartella c;
    c.scrivi_parolefile("prima\n");
    int fd = ::open((c.lavoro / "prova.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    prova::Processo p(QUILLOMARA, c.lavoro, {.scadenza = 10});
    p.digita("adopo\ne");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(c.parolefile(), "prima\n") << "written without waiting for its turn";
    ::close(fd);
    EXPECT_EQ(p.fine(), 0);
    EXPECT_EQ(c.parolefile(), "prima\ndopo\n");
}

// A lock that someone else holds on the word file is waited for a second, a
// try each millisecond (on the fault library's clock, which takes no time
// over the waits): the thousandth try still takes it, and after that the
// line goes in without a turn. On a lock held for ever the program does not
// wait for ever.
TEST(Turno, ALockHeldElsewhereIsWaitedForASecondAtMost) {
    struct Caso {
        const char *guasto;
        long prove;
        long long sonno_us;
    };
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    for (const Caso &caso : {Caso{"flock:1-999:EWOULDBLOCK", 1000, 999'000},
                             Caso{"flock:1-1000:EWOULDBLOCK", 1000, 1'000'000},
                             Caso{"flock:1-5000:EWOULDBLOCK", 1000, 1'000'000}}) {
        SCOPED_TRACE(caso.guasto);
        prova::Cartella c;
        fs::path conta = c.radice / "conta", sonno = c.radice / "sonno";
        Risultato r = esegui(o,
                             {"GUASTO_CONTA=" + conta.string(), "GUASTO_SONNO=" + sonno.string(),
                              std::string("GUASTO=") + caso.guasto},
                             c);
        EXPECT_EQ(r.schermo, o.finali[0].schermo);
        EXPECT_EQ(r.file, o.finali[0].file);
        EXPECT_EQ(contate(conta)["flock"], caso.prove);
        EXPECT_EQ(prova::leggi(sonno), std::to_string(caso.sonno_us) + "\n");
    }
}

// A word file that is a terminal: its reads wait for typed lines, as reads of
// a terminal do, instead of failing because nothing was typed yet.
TEST(Terminale, WordFileThatIsATerminalIsWaitedFor) {
    int master = -1, slave = -1;
    char nome[128];
    ASSERT_EQ(::openpty(&master, &slave, nome, nullptr, nullptr), 0);
    prova::Cartella c;
    fs::create_symlink(nome, c.lavoro / "prova.txt");
    prova::Processo p(QUILLOMARA, c.lavoro, {.scadenza = 10});
    p.digita("c e");
    std::this_thread::sleep_for(300ms);
    const std::string riga = "uno due\n\x04";
    ASSERT_EQ(::write(master, riga.data(), riga.size()), static_cast<ssize_t>(riga.size()));
    EXPECT_EQ(p.fine(), 0);
    std::string schermo = prova::leggi(p.schermo);
    EXPECT_EQ(schermo, menu + conteggio("uno due\n", "2") + menu + uscita);
    ::close(slave);
    ::close(master);
}

// A word file of many of the count's blocks: words of random lengths, lines
// ended by LF, by CR LF and by " \r\n", so that any block edge may fall
// inside a line end.
std::string testo_lungo(std::size_t almeno = 3 * 1024 * 1024 + 777) {
    std::mt19937 caso(2026);
    const char *const fini[] = {"\n", "\r\n", " \r\n", " "};
    std::string testo;
    while (testo.size() < almeno) {
        testo.append(1 + caso() % 9, static_cast<char>('a' + caso() % 26));
        testo += fini[caso() % 4];
    }
    return testo;
}

// What the count screen showed of the file, and the total it gave: the text
// between the content heading and the total line.
struct Mostrato {
    std::string contenuto, totale;
    bool errore;
};

Mostrato mostrato(const std::string &schermo) {
    std::size_t da = schermo.find(prima_del_contenuto);
    std::size_t a = schermo.rfind(totale_parole);
    if (da == std::string::npos || a == std::string::npos || a < da) {
        ADD_FAILURE() << "no count screen";
        return {};
    }
    da += prima_del_contenuto.size();
    std::size_t dopo = a + totale_parole.size();
    return {schermo.substr(da, a - da), schermo.substr(dopo, schermo.find('\n', dopo) - dopo),
            schermo.find("Errore di lettura del file!!!", dopo) != std::string::npos};
}

} // namespace

// Once a write to standard output fails, the rest of the screens is dropped,
// not shown in pieces with holes; the keys still do their work, and the
// program ends with status 1. A write that takes nothing, and never would,
// counts as failed instead of being tried for ever; one that takes part of
// the text is not a failure.
// A write from one of the word file's mapped windows that fails for a
// reason of its own (EIO), or takes nothing while errno holds EFAULT from
// some call before it, is a lost screen, as any other write's failure, not
// a window whose bytes have gone: the count ends with a failure and writes
// nothing more.
TEST(UscitaRotta, AFailedWriteFromAWindowIsALostScreen) {
    std::string testo;
    while (testo.size() < 7 * 1024 * 1024)
        testo += "uno due tre\n";
    const Operazione conto{"count", testo, "c e ", {}};
    // Blocks of 512 KiB are read up to 2 MiB, then shown from windows: the
    // tenth write is the second from a window.
    for (const char *resto : {"", "EFAULT"}) {
        SCOPED_TRACE(resto);
        prova::Cartella c;
        fs::path scritture = c.radice / "scritture";
        std::vector<std::string> ambiente{"GUASTO_LENTE=",
                                          "GUASTO_SCRITTURE=" + scritture.string()};
        ambiente.push_back(*resto ? "GUASTO_USCITA=10:0" : "GUASTO_USCITA=10:EIO");
        if (*resto)
            ambiente.push_back(std::string("GUASTO_RESTO=") + resto);
        Risultato r = esegui(conto, ambiente, c);
        EXPECT_EQ(r.stato, 1);
        EXPECT_LT(r.schermo.size(), testo.size());
        EXPECT_EQ(r.schermo.find("Totale parole"), std::string::npos);
        EXPECT_EQ(prova::leggi(scritture), "10\n");
    }
}

TEST(UscitaRotta, AfterAFailedWriteNothingMoreIsShown) {
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    const std::string intero = menu + aggiunta + menu + uscita;
    for (const char *guasto : {"1:EIO", "2:EIO", "1:0", "2:0", "2:CORTA"}) {
        SCOPED_TRACE(guasto);
        prova::Cartella c;
        Risultato r = esegui(o, {std::string("GUASTO_USCITA=") + guasto}, c);
        bool corta = std::string_view(guasto).ends_with("CORTA");
        EXPECT_EQ(r.stato, corta ? 0 : 1) << "128 + 9: still running after 10 s";
        EXPECT_EQ(r.file, "prima\nuna riga\n");
        if (std::string_view(guasto).ends_with("CORTA")) {
            // A write cut short is only finished by the next one.
            EXPECT_EQ(r.schermo, intero);
        } else if (guasto[0] == '1') {
            EXPECT_EQ(r.schermo, "");
        } else {
            // The first write went out whole, and nothing after it.
            EXPECT_FALSE(r.schermo.empty());
            EXPECT_LT(r.schermo.size(), intero.size());
            EXPECT_TRUE(intero.starts_with(r.schermo)) << r.schermo;
        }
    }
}

// A write returns 0 without setting errno: an EINTR that an earlier call
// left there does not make the program try that write for ever.
TEST(UscitaRotta, AWriteOfNothingIsAFailureWhateverErrnoHolds) {
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    prova::Cartella c;
    Risultato r = esegui(o, {"GUASTO_USCITA=2:0", "GUASTO_RESTO=EINTR"}, c);
    EXPECT_EQ(r.stato, 1) << "128 + 9: still running after 10 s";
    EXPECT_EQ(r.file, "prima\nuna riga\n");
    EXPECT_TRUE((menu + aggiunta).starts_with(r.schermo)) << r.schermo;
}

// Piped keys that hold a marked paste, its end mark cut between two reads
// (pieces of 13 bytes), the last byte of it coming with the keys after it:
// the paste is one key, which chooses nothing, and the keys after its end
// mark are keys, which open the count screen and leave.
TEST(EntrataRotta, KeysAfterAPastesCutEndMarkAreKeys) {
    prova::Cartella c;
    const Operazione conto{"count", "uno\n", "\x1b[200~ab\x1b[201~c e ", {}};
    Risultato r = esegui(conto, {"GUASTO_PEZZI=13"}, c);
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(r.schermo, menu + menu + conteggio("uno\n", "1") + menu + uscita);
}

// A read of the keys that fails (a terminal hung up: EIO) is the end of the
// input, and the program ends as it does there; one that a signal interrupts
// is made again.
TEST(EntrataRotta, AFailedReadEndsTheInput) {
    const Operazione &o = operazioni[0]; // Add, "una riga" after "prima"
    const struct {
        const char *guasto;
        std::string schermo;
        std::string file;
    } casi_entrata[] = {
        {"1:EIO", menu + uscita, "prima\n"},
        {"1:EINTR", menu + aggiunta + menu + uscita, "prima\nuna riga\n"},
    };
    for (const auto &caso : casi_entrata) {
        SCOPED_TRACE(caso.guasto);
        prova::Cartella c;
        Risultato r = esegui(o, {std::string("GUASTO_ENTRATA=") + caso.guasto}, c);
        EXPECT_EQ(r.stato, 0) << "128 + 9: still running after 10 s";
        EXPECT_EQ(r.schermo, caso.schermo);
        EXPECT_EQ(r.file, caso.file);
    }
}

// The file is read while another program cuts it, or adds to it, or a read
// fails or is interrupted, in the middle of a file of many blocks. Whatever
// happens, the screen shows bytes of the file in their order from its start,
// nothing else, and the total counts exactly the words of what it showed.
TEST(ContoGuasti, WhatIsShownIsWhatIsCounted) {
    // A file this long is read up to 2 MiB and counted from there on from
    // two mapped windows: up to 6 MiB, and on to its end.
    const std::string testo = testo_lungo(7 * 1024 * 1024 + 777);
    const std::string coda = "ancora due\r\nparole \n";
    enum class Atteso { tutto, tutto_con_errore, con_coda, inizio_con_errore, fino };
    const struct {
        const char *guasto;
        Atteso atteso;
        std::size_t fino = 0; // for Atteso::fino, how many bytes are shown
    } casi_conto[] = {
        {"GUASTO=read:3:EINTR", Atteso::tutto},
        // A map that fails goes on by reading.
        {"GUASTO=mmap:1:EIO", Atteso::tutto},
        {"GUASTO=mmap:2:EIO", Atteso::tutto},
        {"GUASTO=mmap:1:EIO,read:5:EIO", Atteso::inizio_con_errore},
        // A seek back to reading, after the windows, that fails is a read
        // error: all was shown, but the end is not known to be the file's.
        {"GUASTO=lseek:1:EIO", Atteso::tutto_con_errore},
        {"GUASTO=madvise:1:EIO", Atteso::tutto},
        // So does a size that cannot be asked (after the open's: before the
        // first window, in it, after its first stretch, later).
        {"GUASTO=fstat:2:EIO", Atteso::tutto},
        {"GUASTO=fstat:3:EIO", Atteso::tutto},
        {"GUASTO=fstat:4:EIO", Atteso::tutto},
        {"GUASTO=fstat:9:EIO", Atteso::tutto},
        // Cut or grown before a read or a map (four reads up to 2 MiB, then
        // a map for each window): the count goes up to the cut, or on to
        // the new end.
        {"GUASTO_CAMBIA=2:0", Atteso::fino, 512 * 1024},
        {"GUASTO_CAMBIA=2:2500000", Atteso::fino, 2500000},
        {"GUASTO_CAMBIA=5:4500000", Atteso::fino, 4500000},
        {"GUASTO_CAMBIA=6:6500000", Atteso::fino, 6500000},
        {"GUASTO_CAMBIA=2:+ancora due\r\nparole \n", Atteso::con_coda},
        {"GUASTO_CAMBIA=6:+ancora due\r\nparole \n", Atteso::con_coda},
        // Cut under a mapped window: to nothing, inside the first, at its
        // last byte, at its end, inside the second in the middle of a page;
        // and while a stretch is being written out. What is shown stops
        // exactly at the cut, and the total counts just that.
        {"GUASTO_TAGLIA=1:0", Atteso::fino, 2 * 1024 * 1024},
        {"GUASTO_TAGLIA=1:3000000", Atteso::fino, 3000000},
        {"GUASTO_TAGLIA=1:6291455", Atteso::fino, 6291455},
        {"GUASTO_TAGLIA=1:6291456", Atteso::fino, 6291456},
        {"GUASTO_TAGLIA=2:7000000", Atteso::fino, 7000000},
        // Cut before the heading goes out, and so before the first window;
        // cut after a stretch of the first window was counted, before it is
        // written (the 9th write: the screen's 4, four blocks read, the
        // stretch), past that stretch, and to the end of a page inside it:
        // the write stops at the cut, and the total is counted again up to
        // it.
        {"GUASTO_SCRIVENDO=4:600000", Atteso::fino, 600000},
        {"GUASTO_SCRIVENDO=9:3000000", Atteso::fino, 3000000},
        {"GUASTO_SCRIVENDO=9:2199552", Atteso::fino, 2199552},
        // A window that would cost more to map than to read is read.
        {"GUASTO_LENTE=1", Atteso::tutto},
        {"GUASTO_LENTE=1,2", Atteso::tutto},
    };
    for (const auto &caso : casi_conto) {
        SCOPED_TRACE(caso.guasto);
        prova::Cartella c;
        Operazione o{"Count", testo, "c e", {}};
        // Every window pays, whatever pages this machine holds the file in,
        // unless the case says otherwise.
        std::string lente = std::string_view(caso.guasto).starts_with("GUASTO_LENTE=")
                                ? caso.guasto
                                : "GUASTO_LENTE=";
        fs::path mappe = c.radice / "mappe";
        Risultato r = esegui(o, {caso.guasto, lente, "GUASTO_MAPPE=" + mappe.string()}, c);
        // Every window mapped is given back, however the count ended.
        EXPECT_EQ(prova::leggi(mappe).find("still mapped"), std::string::npos);
        EXPECT_EQ(r.stato, 0);
        Mostrato m = mostrato(r.schermo);
        EXPECT_EQ(m.totale, std::to_string(conta_piano(m.contenuto)));
        EXPECT_EQ(m.errore, caso.atteso == Atteso::inizio_con_errore ||
                                caso.atteso == Atteso::tutto_con_errore);
        switch (caso.atteso) {
        case Atteso::tutto:
        case Atteso::tutto_con_errore:
            EXPECT_TRUE(m.contenuto == testo) << m.contenuto.size() << " bytes shown";
            break;
        case Atteso::con_coda:
            EXPECT_TRUE(m.contenuto == testo + coda) << m.contenuto.size() << " bytes shown";
            break;
        case Atteso::fino:
            EXPECT_TRUE(m.contenuto == testo.substr(0, caso.fino))
                << m.contenuto.size() << " bytes shown";
            break;
        case Atteso::inizio_con_errore:
            // At least the first block, never the whole file.
            EXPECT_GE(m.contenuto.size(), std::size_t{64 * 1024});
            EXPECT_LT(m.contenuto.size(), testo.size());
            EXPECT_TRUE(testo.starts_with(m.contenuto)) << m.contenuto.size() << " bytes shown";
            break;
        }
    }
}

// A file of a few MiB is read up to 2 MiB and mapped from there in windows of
// 4 MiB that start and end on 2 MiB boundaries, as the kernel's large folios
// do; a file with less than 2 MiB past that is read.
TEST(ContoGuasti, MapsWindowsOnTwoMiBBoundaries) {
    const struct {
        std::size_t lunghezza;
        const char *guasto; // one more variable, if any
        const char *mappe;  // "offset length" lines, with S for the file's size
    } casi[] = {
        {(std::size_t{7} << 20) + 777, "", "2097152 4194304\n6291456 S-6291456\n"},
        {(std::size_t{10} << 20) + 5, "",
         "2097152 4194304\n6291456 4194304\n10485760 S-10485760\n"},
        // Less than 2 MiB past the first boundary: read.
        {(std::size_t{4} << 20) - 1, "", ""},
        {std::size_t{4} << 20, "", "2097152 2097152\n"},
        // A last window of one byte, mapped and given back as any other.
        {(std::size_t{6} << 20) + 1, "", "2097152 4194304\n6291456 1\n"},
        // A short read, and the reads after it still stop at the boundary.
        {(std::size_t{7} << 20) + 777, "GUASTO=read:2:CORTA",
         "2097152 4194304\n6291456 S-6291456\n"},
        // The last read before the window stops 100 bytes short of it: those
        // 100 bytes, read then, go out before the window's.
        {(std::size_t{7} << 20) + 777, "GUASTO=read:4:QUASI",
         "2097152 4194304\n6291456 S-6291456\n"},
        // A window found lenta is read, then as much again as it held, then
        // twice as much: the next is tried only after that. One that pays
        // starts the count again.
        {(std::size_t{12} << 20) + 5, "GUASTO_LENTE=1",
         "2097152 4194304\n6291456 4194304\n10485760 S-10485760\n"},
        {(std::size_t{12} << 20) + 5, "GUASTO_LENTE=1,2", "2097152 4194304\n6291456 4194304\n"},
        {(std::size_t{20} << 20) + 5, "GUASTO_LENTE=1,2",
         "2097152 4194304\n6291456 4194304\n14680064 4194304\n18874368 S-18874368\n"},
        // A look at the first 256 KiB that takes over 200 ns a page (over
        // 12,800 ns) is lenta; one that takes just that is not.
        {(std::size_t{20} << 20) + 5, "GUASTO_LENTE=1:12801,2",
         "2097152 4194304\n6291456 4194304\n14680064 4194304\n18874368 S-18874368\n"},
        {(std::size_t{20} << 20) + 5, "GUASTO_LENTE=1:12800,2",
         "2097152 4194304\n6291456 4194304\n10485760 4194304\n14680064 4194304\n"
         "18874368 S-18874368\n"},
        // Never more than eight windows' worth between two looks.
        {(std::size_t{100} << 20) + 5, "GUASTO_LENTE=1,2,3,4,5",
         "2097152 4194304\n6291456 4194304\n14680064 4194304\n31457280 4194304\n"
         "65011712 4194304\n98566144 4194304\n102760448 S-102760448\n"},
        {(std::size_t{24} << 20) + 5, "GUASTO_LENTE=1,3",
         "2097152 4194304\n6291456 4194304\n10485760 4194304\n14680064 4194304\n"
         "18874368 4194304\n23068672 S-23068672\n"},
    };
    for (const auto &caso : casi) {
        SCOPED_TRACE(caso.lunghezza);
        SCOPED_TRACE(caso.guasto);
        prova::Cartella c;
        fs::path mappe = c.radice / "mappe";
        std::string testo = testo_lungo(caso.lunghezza).substr(0, caso.lunghezza);
        Operazione o{"Count", testo, "c e", {}};
        std::vector<std::string> ambiente{"GUASTO_MAPPE=" + mappe.string(), caso.guasto};
        if (!std::string_view(caso.guasto).starts_with("GUASTO_LENTE="))
            ambiente.push_back("GUASTO_LENTE=");
        Risultato r = esegui(o, ambiente, c);
        EXPECT_EQ(r.stato, 0);
        EXPECT_TRUE(mostrato(r.schermo).contenuto == testo);
        std::string atteso = caso.mappe;
        for (std::size_t s; (s = atteso.find("S-")) != std::string::npos;) {
            std::size_t fine = atteso.find('\n', s);
            long long meno = std::stoll(atteso.substr(s + 2, fine - s - 2));
            atteso.replace(s, fine - s,
                           std::to_string(static_cast<long long>(testo.size()) - meno));
        }
        EXPECT_EQ(prova::leggi(mappe), atteso);
    }
}

// A file whose bytes go out as they are is read up to 2 MiB and counted from
// there on from mapped windows of 4 MiB, each counted and written in
// stretches of 512 KiB. A CR LF, a UTF-8 character and a word across each of
// those edges, from every place within the cache line before it: the echo
// is the whole file, the count exact.
TEST(ContoGuasti, AcrossEveryWindowEdgeFromEveryStart) {
    const std::size_t orli[] = {std::size_t{2} << 20, std::size_t{5} << 19, std::size_t{6} << 20};
    const std::string_view pezzi[] = {"\r\n", "\xe2\x82\xac", "parola "};
    std::string base((std::size_t{6} << 20) + 5000, ' ');
    for (std::size_t i = 0; i < base.size(); ++i)
        if (i % 7 < 4)
            base[i] = static_cast<char>('a' + i % 26);
    for (std::size_t prima = 1; prima <= 64; ++prima)
        for (std::size_t giro = 0; giro < 3; ++giro) {
            // each piece at each edge in turn
            std::string testo = base;
            for (std::size_t k = 0; k < 3; ++k) {
                std::string_view pezzo = pezzi[(k + giro) % 3];
                testo.replace(orli[k] - prima, pezzo.size(), pezzo);
            }
            SCOPED_TRACE(testing::Message() << prima << " bytes before each edge, turn " << giro);
            prova::Cartella c;
            fs::path mappe = c.radice / "mappe";
            Operazione o{"Count", testo, "c e", {}};
            Risultato r = esegui(o, {"GUASTO_LENTE=", "GUASTO_MAPPE=" + mappe.string()}, c);
            Mostrato m = mostrato(r.schermo);
            ASSERT_TRUE(m.contenuto == testo);
            ASSERT_EQ(m.totale, std::to_string(conta_piano(testo)));
            ASSERT_EQ(prova::leggi(mappe), "2097152 4194304\n6291456 5000\n");
        }
}

// The count reads the file into a buffer that starts on a page: the kernel
// fills it faster, and the count's 32-byte loads never straddle two cache
// lines. A buffer where malloc puts it, 16 bytes past a page, made the whole
// screen a fifth slower on a large file.
TEST(ContoGuasti, ReadsIntoWholePages) {
    prova::Cartella c;
    fs::path pagine = c.radice / "pagine";
    Operazione o{"Count", testo_lungo(), "c e", {}};
    Risultato r = esegui(o, {"GUASTO_PAGINE=" + pagine.string()}, c);
    EXPECT_EQ(r.stato, 0);
    EXPECT_EQ(mostrato(r.schermo).contenuto, *o.prima);
    EXPECT_EQ(prova::leggi(pagine), "0\n");
}

// The word count: conto on small files, and the block loop under it against a
// plain byte-by-byte reading of what a word is.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "console/console.h"
#include "conta_piano.h"
#include "wordfile/disco.h"
#include "wordfile/wordfile.h"

namespace {

struct Caso {
    const char *nome;
    std::string contenuto;
    std::int64_t parole;
};

const Caso casi[] = {
    {"Empty", "", 0},
    {"ThreeWordsOneLine", "uno due tre\n", 3},
    {"SpacesBeforeAndBetweenThenNewlines", "   uno     due\n\n\n", 2},
    {"NewlinesOnly", "\n\n\n\n", 0},
    {"SpacesOnly", "     ", 0},
    {"TabIsNoSeparator", "uno\tdue\n", 1},
    {"CarriageReturnAloneIsNoSeparator", "uno\rdue tre\r \n", 2},
    // A CR LF line end counts as a newline: the CR belongs to no word.
    {"CrLfLinesCountAsLfLines", "uno \r\n\r\ndue\r\n", 2},
    {"CrLfAfterASpaceEndsNoWord", " \r\nx \r\n", 1},
    {"CrLfAtTheStart", "\r\nuno\r\n", 1},
    {"CrBeforeCrLfIsAWordByte", "\r\r\n", 1},
    {"CtrlZIsAWordByte", "uno due\x1atre quattro\n", 3},
    {"LastWordWithoutSeparatorIsNotCounted", "uno due", 1},
    {"OneWordNoSeparator", "parola", 0},
    {"PunctuationBelongsToWords", "a,b; c.\n", 2},
    {"HighAndNulBytesAreWordBytes", std::string("\xff\0 \x80\n", 5), 2},
    {"SeparatorAtStartCountsNothing", " \nx\n", 1},
    {"OneByte", "\n", 0},
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.nome;
}

// conto() over a file that holds `dati`: the count, with what it showed and
// whether it met a read error.
std::int64_t contato(std::string_view dati, std::string &schermo, bool &errore) {
    std::FILE *file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return -1;
    }
    std::fwrite(dati.data(), 1, dati.size(), file);
    std::fflush(file);
    std::rewind(file);
    testing::internal::CaptureStdout();
    Lettura lettura{fileno(file)};
    std::int64_t parole = conto(lettura);
    svuota();
    schermo = testing::internal::GetCapturedStdout();
    errore = lettura.errore;
    std::fclose(file);
    return parole;
}

class Conto : public testing::TestWithParam<Caso> {};

TEST_P(Conto, EchoesTheFileAndCountsItsWords) {
    const Caso &c = GetParam();
    std::string schermo;
    bool errore = true;
    EXPECT_EQ(contato(c.contenuto, schermo, errore), c.parole);
    EXPECT_EQ(schermo, "\n\tContenuto del file : \n\n" + c.contenuto);
    EXPECT_FALSE(errore);
}

INSTANTIATE_TEST_SUITE_P(Parole, Conto, testing::ValuesIn(casi),
                         [](const auto &info) { return std::string(info.param.nome); });

std::int64_t conta_piano(const std::vector<unsigned char> &dati) {
    return ::conta_piano(
        std::string_view(reinterpret_cast<const char *>(dati.data()), dati.size()));
}

// Random files over an alphabet that holds both separators and the bytes
// most easily taken for them, cut into blocks of random sizes so that words,
// runs of separators and single separators fall on every block edge.
TEST(ContaBlocco, MatchesThePlainCountAcrossBlockEdges) {
    const unsigned char alfabeto[] = {' ', '\n', 'a', 'Z', 0x00, 0x09, 0x0D, 0xFF, 0x0B, 0x0C};
    std::mt19937 caso(20261215);
    for (int giro = 0; giro < 300; ++giro) {
        // Some files are mostly separators, some mostly word bytes.
        std::size_t lunghezza = caso() % 5000;
        unsigned peso = caso() % 9 + 1;
        std::vector<unsigned char> dati(lunghezza);
        for (unsigned char &b : dati)
            b = caso() % 10 < peso ? alfabeto[2 + caso() % 8] : alfabeto[caso() % 2];

        std::int64_t parole = 0;
        Confine confine;
        std::size_t massimo = 1 + caso() % 300;
        for (std::size_t i = 0; i < dati.size();) {
            std::size_t n = std::min<std::size_t>(1 + caso() % massimo, dati.size() - i);
            parole += contablocco(dati.data() + i, n, confine);
            i += n;
        }
        ASSERT_EQ(parole, conta_piano(dati)) << "round " << giro << ", " << lunghezza << " bytes";
    }
}

// A file of several of conto's blocks, with words and runs of separators
// across every block edge: the echo is the whole file, the count exact.
TEST(ContoGrande, ManyBlocks) {
    std::mt19937 caso(99);
    std::string dati(3 * blocco_conto + 12345, ' ');
    for (char &b : dati)
        b = caso() % 4 == 0 ? (caso() % 2 ? ' ' : '\n') : static_cast<char>(caso());
    std::string schermo;
    bool errore = true;
    EXPECT_EQ(contato(dati, schermo, errore), ::conta_piano(dati));
    EXPECT_FALSE(errore);
    EXPECT_EQ(schermo, "\n\tContenuto del file : \n\n" + dati);
}

// The bytes of a byte-order mark are text anywhere but at the file's start:
// here they start the second of conto's blocks, after a line.
TEST(ContoGrande, MarksPastTheFirstBlockAreText) {
    for (std::string segno : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"}) {
        std::string dati(blocco_conto - 1, 'x');
        dati += '\n' + segno + " uno due\n";
        std::string schermo;
        bool errore = true;
        EXPECT_EQ(contato(dati, schermo, errore), 4);
        EXPECT_EQ(schermo, "\n\tContenuto del file : \n\n" + dati);
    }
}

// A line end, a CR LF after a word or after a space, or a lone CR, at every
// place around the edge between conto's first two blocks: the word before
// it is counted once, and the CR belongs to no word.
TEST(ContoGrande, LineEndsAtTheBlockEdge) {
    for (std::string_view fine : {"x\r\n", " \r\n", "\r\r\n", "x \r\n", "x\r y\n", "x\n"}) {
        for (std::size_t dove = blocco_conto - 5; dove <= blocco_conto + 1; ++dove) {
            SCOPED_TRACE(testing::Message()
                         << testing::PrintToString(std::string(fine)) << " at " << dove);
            std::string dati(dove, 'a');
            for (std::size_t i = 7; i < dove; i += 8)
                dati[i] = i % 3 ? ' ' : '\n';
            dati += fine;
            dati += "ultima\n";
            std::string schermo;
            bool errore = true;
            EXPECT_EQ(contato(dati, schermo, errore), ::conta_piano(dati));
            EXPECT_FALSE(errore);
            EXPECT_TRUE(schermo == "\n\tContenuto del file : \n\n" + dati);
        }
    }
}

// UTF-16 across several of conto's blocks: every block is decoded whole.
TEST(ContoGrande, Utf16OverManyBlocks) {
    std::string dati = "\xff\xfe";
    // Past its first block, more than a window's worth, decoded all the way:
    // the dagger U+2020 is a letter, though its bytes are two spaces.
    for (int i = 0; i < 200000; ++i) {
        for (char c : std::string_view("uno due\n"))
            dati += {c, '\0'};
        dati += std::string_view("\x20\x20u\0\n\0", 6);
    }
    std::string schermo;
    bool errore = true;
    EXPECT_EQ(contato(dati, schermo, errore), 600000);
}

TEST(ContaBlocco, EmptyBlockKeepsTheState) {
    const unsigned char parola[] = {'x'};
    for (bool separatore : {false, true}) {
        for (bool ritorno : {false, true}) {
            Confine confine{separatore, ritorno};
            EXPECT_EQ(contablocco(parola, 0, confine), 0);
            EXPECT_EQ(confine.separatore, separatore);
            EXPECT_EQ(confine.ritorno, ritorno);
        }
    }
}

// Text dense in CR LF line ends, cut in two at every place: a block may end
// in a CR whose LF starts the next, or between a separator and such a CR. The
// blocks are long enough for the 64-byte steps, and the edges fall on every
// position within a step.
TEST(ContaBlocco, CrLfAcrossEveryEdge) {
    std::mt19937 caso(1510);
    const unsigned char alfabeto[] = {'x', ' ', '\r', '\n'};
    for (int giro = 0; giro < 20; ++giro) {
        std::vector<unsigned char> dati(400);
        for (unsigned char &b : dati)
            b = alfabeto[caso() % 4];
        std::int64_t atteso = conta_piano(dati);
        for (std::size_t taglio = 0; taglio <= dati.size(); ++taglio) {
            Confine confine;
            std::int64_t parole = contablocco(dati.data(), taglio, confine);
            parole += contablocco(dati.data() + taglio, dati.size() - taglio, confine);
            ASSERT_EQ(parole, atteso) << "round " << giro << ", cut at " << taglio;
        }
    }
}

// A block of every length up to 300 bytes, so that the 64-byte steps and the
// 128-byte pieces end at every place, counted right up to its last byte and
// not one byte further: each block lies against a page that cannot be read,
// at the end of a page, and at the start of one with a space after it. Texts
// with no carriage return (counted by spaces and newlines alone, looking out
// for a CR) ending in a word, the same ending in " \r\n" (the only CR, in the
// block's last bytes), and texts dense in CR LF.
TEST(ContaBlocco, EveryLengthUpToItsLastByte) {
    const std::size_t pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void *mappa =
        ::mmap(nullptr, 3 * pagina, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mappa, MAP_FAILED);
    auto *pagine = static_cast<unsigned char *>(mappa);
    ASSERT_EQ(::mprotect(pagine, pagina, PROT_NONE), 0);
    ASSERT_EQ(::mprotect(pagine + 2 * pagina, pagina, PROT_NONE), 0);

    std::mt19937 caso(1512);
    const std::string_view alfabeti[] = {"x  \n\t", "x  \n\t", "x \r\n"};
    for (std::size_t lunghezza = 0; lunghezza <= 300; ++lunghezza) {
        for (std::size_t tipo = 0; tipo < std::size(alfabeti); ++tipo) {
            std::string testo(lunghezza, ' ');
            for (char &c : testo)
                c = alfabeti[tipo][caso() % alfabeti[tipo].size()];
            if (tipo == 1 && lunghezza >= 4)
                testo.replace(lunghezza - 4, 4, "x \r\n");
            else if (tipo == 0 && lunghezza >= 1)
                testo.back() = 'x';
            std::int64_t atteso = ::conta_piano(testo);
            for (unsigned char *dati : {pagine + 2 * pagina - lunghezza, pagine + pagina}) {
                std::memcpy(dati, testo.data(), lunghezza);
                // At a page's start a space follows the block: after its last
                // word, it would end one more if the count read it.
                if (dati == pagine + pagina)
                    dati[lunghezza] = ' ';
                Confine confine;
                ASSERT_EQ(contablocco(dati, lunghezza, confine), atteso)
                    << lunghezza << " bytes of kind " << tipo
                    << (dati == pagine + pagina ? ", at a page's start" : ", at a page's end");
            }
        }
    }
    ::munmap(mappa, 3 * pagina);
}

// The steps start on a 32-byte boundary, so the bytes before the first one
// are counted and looked through for a CR apart. A block of text with one CR LF
// (after a word, and after a space), starting at every place within a cache
// line, with the CR LF at every place in the block: in the bytes before the
// steps, across their edge, within them and in the bytes after.
TEST(ContaBlocco, ACrLfAtEveryPlaceFromEveryStart) {
    constexpr std::size_t lunghezza = 200;
    alignas(64) static unsigned char riga[64 + lunghezza];
    std::mt19937 caso(1230);
    for (std::string_view crlf : {"x\r\n", " \r\n"}) {
        for (std::size_t dove = 0; dove + crlf.size() <= lunghezza; ++dove) {
            std::string testo(lunghezza, ' ');
            for (char &c : testo)
                c = "xx \n"[caso() % 4];
            testo.replace(dove, crlf.size(), crlf);
            std::int64_t atteso = ::conta_piano(testo);
            for (std::size_t inizio = 0; inizio < 64; ++inizio) {
                std::memcpy(riga + inizio, testo.data(), lunghezza);
                Confine confine;
                ASSERT_EQ(contablocco(riga + inizio, lunghezza, confine), atteso)
                    << "\"" << crlf.substr(0, 1) << "\" CR LF at " << dove << ", block " << inizio
                    << " bytes past a cache line";
            }
        }
    }
}

// The fast loop is the one that counts wherever the processor has it: a slip
// in telling so would count the same, only at half the speed or less.
TEST(ContaBlocco, CountsWithAvx2WhereTheProcessorHasIt) {
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(QUILLOMARA_PORTABLE_COUNT) &&             \
    (defined(__GNUC__) || defined(__clang__))
    bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                __builtin_cpu_supports("popcnt");
#else
    bool avx2 = false;
#endif
    EXPECT_EQ(conta_con_avx2(), avx2);
}

// Every byte value at every position of a 128-byte stretch, so that a
// vectorised loop cannot take any byte but space and newline for a separator.
TEST(ContaBlocco, OnlySpaceAndNewlineSeparate) {
    for (int valore = 0; valore < 256; ++valore) {
        std::vector<unsigned char> dati(300, static_cast<unsigned char>(valore));
        for (std::size_t i = 1; i < dati.size(); i += 2)
            dati[i] = 'w';
        Confine confine;
        std::int64_t atteso = conta_piano(dati);
        EXPECT_EQ(contablocco(dati.data(), dati.size(), confine), atteso) << "byte " << valore;
        EXPECT_EQ(atteso, valore == ' ' || valore == '\n' ? 149 : 0);
    }
}

} // namespace

// A file mapped and then cut by another program: a touch of a page that
// is gone ends the step, and the step is known to have been cut short.
TEST(Finestre, ACutUnderTheWindowEndsTheStep) {
    const std::size_t pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int fd = fileno(file);
    std::string dati(3 * pagina, 'x');
    ASSERT_EQ(::write(fd, dati.data(), dati.size()), static_cast<ssize_t>(dati.size()));
    struct sigaction prima {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &prima), 0);
    Finestra finestra = mappa(fd, 0, 4 * pagina);
    ASSERT_EQ(finestra.n, 3 * pagina); // only what the file holds
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(pagina)), 0);
    auto somma = [](const unsigned char *p, std::size_t n, void *stato) {
        for (std::size_t i = 0; i < n; ++i)
            *static_cast<std::size_t *>(stato) += p[i];
    };
    std::size_t totale = 0;
    EXPECT_TRUE(al_riparo(finestra, 0, pagina, somma, &totale));
    EXPECT_EQ(totale, pagina * 'x');
    EXPECT_FALSE(al_riparo(finestra, pagina, 2 * pagina, somma, &totale));
    EXPECT_FALSE(al_riparo(finestra, 3 * pagina - 1, 1, somma, &totale));
    EXPECT_TRUE(al_riparo(finestra, 10, 20, somma, &totale)); // and again
    smappa(finestra);
    // SIGBUS is left as it was found
    struct sigaction dopo {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &dopo), 0);
    EXPECT_EQ(dopo.sa_handler, prima.sa_handler);
    EXPECT_EQ(mappa(fd, static_cast<long long>(pagina), pagina).n, 0U); // at the end: none
    std::fclose(file);
}

// A SIGBUS that is not the window's goes to whoever handled it before: here a
// handler that mends the fault by growing its file back.
int altro_fd = -1;
const volatile unsigned char *altro_tocco = nullptr;
bool altro_visto = false;
void altro_gestore(int segnale, siginfo_t *info, void *) {
    altro_visto = segnale == SIGBUS && info->si_addr == altro_tocco;
    [[maybe_unused]] int r = ::ftruncate(altro_fd, 1 << 16);
}

void altro_semplice(int segnale) {
    altro_visto = segnale == SIGBUS;
    [[maybe_unused]] int r = ::ftruncate(altro_fd, 1 << 16);
}

TEST(Finestre, AFaultElsewhereGoesToTheHandlerBefore) {
    // The handler before takes the fault's siginfo, or the signal alone.
    for (bool con_info : {true, false}) {
        SCOPED_TRACE(con_info ? "SA_SIGINFO" : "sa_handler");
        std::FILE *nostro = std::tmpfile();
        std::FILE *altro = std::tmpfile();
        ASSERT_TRUE(nostro != nullptr && altro != nullptr);
        ASSERT_EQ(::ftruncate(fileno(nostro), 1 << 16), 0);
        ASSERT_EQ(::ftruncate(fileno(altro), 1 << 16), 0);
        altro_fd = fileno(altro);
        altro_visto = false;
        void *p = ::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, altro_fd, 0);
        ASSERT_NE(p, MAP_FAILED);
        ASSERT_EQ(::ftruncate(altro_fd, 0), 0);

        struct sigaction prima {
        }, gestore{}, dopo{};
        if (con_info) {
            gestore.sa_sigaction = altro_gestore;
            gestore.sa_flags = SA_SIGINFO;
        } else {
            gestore.sa_handler = altro_semplice;
        }
        sigemptyset(&gestore.sa_mask);
        ASSERT_EQ(::sigaction(SIGBUS, &gestore, &prima), 0);
        Finestra finestra = mappa(fileno(nostro), 0, 1 << 16);
        ASSERT_GT(finestra.n, 0U);
        const volatile unsigned char *fuori = static_cast<const unsigned char *>(p) + 5000;
        struct Tocco {
            const volatile unsigned char *fuori;
            int letto = -1;
        } tocco{fuori};
        altro_tocco = fuori;
        EXPECT_TRUE(al_riparo(
            finestra, 0, 1,
            [](const unsigned char *, std::size_t, void *stato) {
                auto *t = static_cast<Tocco *>(stato);
                t->letto = *t->fuori;
            },
            &tocco));
        EXPECT_TRUE(altro_visto);
        EXPECT_EQ(tocco.letto, 0);
        // The window's guard still stands after that: a cut under it is met.
        ASSERT_EQ(::ftruncate(fileno(nostro), 0), 0);
        EXPECT_FALSE(al_riparo(
            finestra, 0, 1,
            [](const unsigned char *dati, std::size_t, void *stato) {
                static_cast<Tocco *>(stato)->letto =
                    *static_cast<const volatile unsigned char *>(dati);
            },
            &tocco));
        // and the handler before is back in place once the window is given back
        smappa(finestra);
        ASSERT_EQ(::sigaction(SIGBUS, &prima, &dopo), 0);
        if (con_info)
            EXPECT_EQ(dopo.sa_sigaction, &altro_gestore);
        else
            EXPECT_EQ(dopo.sa_handler, &altro_semplice);
        ::munmap(p, 1 << 16);
        std::fclose(nostro);
        std::fclose(altro);
    }
}

// With no handler before it, such a fault, or a SIGBUS raised, ends the
// program as it would have.
void tocca_fuori(const unsigned char *, std::size_t, void *stato) {
    (void)**static_cast<const volatile unsigned char **>(stato);
}

void alza(const unsigned char *, std::size_t, void *) {
    ::raise(SIGBUS);
}

void senza_gestore(void (*passo)(const unsigned char *, std::size_t, void *)) {
    std::FILE *nostro = std::tmpfile();
    std::FILE *altro = std::tmpfile();
    if (nostro == nullptr || altro == nullptr || ::ftruncate(fileno(nostro), 1 << 16) != 0 ||
        ::ftruncate(fileno(altro), 1 << 16) != 0)
        std::_Exit(2);
    void *p = ::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fileno(altro), 0);
    if (p == MAP_FAILED || ::ftruncate(fileno(altro), 0) != 0)
        std::_Exit(3);
    ::signal(SIGBUS, SIG_DFL);
    Finestra finestra = mappa(fileno(nostro), 0, 1 << 16);
    const volatile unsigned char *fuori = static_cast<const unsigned char *>(p);
    al_riparo(finestra, 0, 1, passo, &fuori);
    std::_Exit(0);
}

TEST(FinestreDeathTest, AFaultElsewhereWithNoHandlerEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(senza_gestore(tocca_fuori), testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(senza_gestore(alza), testing::KilledBySignal(SIGBUS), "");
}

// The program under load: several copies on one word file, a long session,
// and word files too large or too strange to be typed.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "conta_piano.h"
#include "programma.h"
#include "schermi.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> righe(const std::string &testo) {
    std::vector<std::string> r;
    std::istringstream in(testo);
    for (std::string riga; std::getline(in, riga);)
        r.push_back(riga);
    return r;
}

// Eight copies add 500 lines each to one word file at the same time: every
// line arrives whole, none is lost, none is mixed with another.
TEST(Carico, ConcurrentWritersLoseNoLine) {
    constexpr int copie = 8, per_copia = 500;
    prova::Cartella c;
    std::vector<std::string> ingressi(copie);
    std::multiset<std::string> attese;
    for (int i = 0; i < copie; ++i) {
        for (int j = 0; j < per_copia; ++j) {
            // Long lines, so that a write split in two would show.
            std::string riga = "copia " + std::to_string(i) + " riga " + std::to_string(j) + " " +
                               std::string(150, static_cast<char>('a' + i));
            ingressi[i] += "a" + riga + "\n";
            attese.insert(riga);
        }
        ingressi[i] += "e ";
    }
    std::vector<std::thread> fili;
    std::vector<int> stati(copie, -1);
    for (int i = 0; i < copie; ++i) {
        fili.emplace_back([&, i] {
            stati[i] =
                prova::esegui(QUILLOMARA, c.lavoro, ingressi[i], {.uscita = "/dev/null"}).stato;
        });
    }
    for (auto &f : fili)
        f.join();
    for (int s : stati)
        EXPECT_EQ(s, 0);

    std::string contenuto = c.parolefile().value_or("");
    std::vector<std::string> trovate = righe(contenuto);
    EXPECT_EQ(trovate.size(), static_cast<std::size_t>(copie * per_copia));
    EXPECT_EQ(std::multiset<std::string>(trovate.begin(), trovate.end()), attese);
    EXPECT_EQ(contenuto.back(), '\n');
}

// The count screens of a transcript: what each echoed, and the total shown.
struct Conteggio {
    std::string contenuto;
    long long totale;
};

std::vector<Conteggio> conteggi(const std::string &schermo) {
    const std::string inizio = "\n\tContenuto del file : \n\n", totale = "\n\n\tTotale parole : ";
    std::vector<Conteggio> r;
    for (auto i = schermo.find(inizio); i != std::string::npos; i = schermo.find(inizio, i + 1)) {
        auto da = i + inizio.size();
        auto a = schermo.find(totale, da);
        if (a == std::string::npos)
            break;
        r.push_back(
            {schermo.substr(da, a - da), std::stoll(schermo.substr(a + totale.size(), 20))});
    }
    return r;
}

// One copy empties the word file over and over, one adds lines, one counts:
// nobody crashes, and every count screen shows the count of what it echoed.
TEST(Carico, RecreateWhileCounting) {
    prova::Cartella c;
    std::string righe_lunghe(3000, 'x');
    for (std::size_t i = 0; i < righe_lunghe.size(); i += 7)
        righe_lunghe[i] = i % 2 ? ' ' : '\n';
    c.scrivi_parolefile(righe_lunghe + "\n");

    std::string crea, aggiungi, conta;
    for (int i = 0; i < 1000; ++i)
        crea += "nS ";
    for (int i = 0; i < 4000; ++i)
        aggiungi += "auna riga di sette parole per volta\n";
    for (int i = 0; i < 2000; ++i)
        conta += "c ";
    fs::path schermo = c.radice / "conta.out";

    int stati[3] = {-1, -1, -1};
    std::thread a([&] {
        stati[0] = prova::esegui(QUILLOMARA, c.lavoro, crea, {.uscita = "/dev/null"}).stato;
    });
    std::thread b([&] {
        stati[1] = prova::esegui(QUILLOMARA, c.lavoro, aggiungi, {.uscita = "/dev/null"}).stato;
    });
    stati[2] = prova::esegui(QUILLOMARA, c.lavoro, conta, {.uscita = schermo.string()}).stato;
    a.join();
    b.join();
    EXPECT_EQ(stati[0], 0);
    EXPECT_EQ(stati[1], 0);
    EXPECT_EQ(stati[2], 0);

    std::vector<Conteggio> visti = conteggi(prova::leggi(schermo));
    ASSERT_EQ(visti.size(), 2000u);
    for (const Conteggio &v : visti)
        ASSERT_EQ(v.totale, conta_piano(v.contenuto)) << "echoed:\n" << v.contenuto;
}

// A long session of 20,000 menu operations: the word file at the end is what
// a simple model of the session predicts, and the program holds no more
// files and no more memory at the end than early on.
TEST(Carico, LongSession) {
    prova::Cartella c;
    std::mt19937 caso(2026);
    std::optional<std::string> file; // the model of the word file
    auto operazione = [&](int n) {
        std::string tasti;
        switch (caso() % 7) {
        case 0: // count, then a key for the pause
            tasti = "c ";
            break;
        case 1:
        case 2: { // add a line
            std::string riga = "riga " + std::to_string(n) + (caso() % 2 ? " e altro" : "");
            tasti = "a" + riga + "\n";
            file = file.value_or("") + riga + "\n";
            break;
        }
        case 3: // create or recreate, confirmed or not
            if (!file) {
                tasti = "n ";
                file = "";
            } else if (caso() % 3 == 0) {
                tasti = "nS ";
                file = "";
            } else {
                tasti = "nn ";
            }
            break;
        case 4: // keys that are no choice
            tasti = "x1\n";
            break;
        case 5: // cursor keys: two codes each, no choice
            tasti = "\x1b[A\x1b[6~\x1bOD";
            break;
        default: // a bare Escape followed by a letter that is no choice
            tasti = "\x1bq";
            break;
        }
        return tasti;
    };

    prova::Processo p(QUILLOMARA, c.lavoro, {.uscita = "/dev/null"});
    std::string prima_parte, seconda_parte;
    for (int n = 0; n < 1000; ++n)
        prima_parte += operazione(n);
    for (int n = 1000; n < 20000; ++n)
        seconda_parte += operazione(n);

    ASSERT_TRUE(p.digita(prima_parte));
    ASSERT_TRUE(p.in_attesa());
    long memoria_prima = p.memoria_kib();
    int file_prima = p.file_aperti();

    ASSERT_TRUE(p.digita(seconda_parte));
    ASSERT_TRUE(p.in_attesa());
    long memoria_dopo = p.memoria_kib();
    int file_dopo = p.file_aperti();

    ASSERT_TRUE(p.digita("e "));
    EXPECT_EQ(p.fine(), 0);
    EXPECT_EQ(c.parolefile(), file);
    EXPECT_EQ(file_dopo, file_prima);
#ifndef QUILLOMARA_SANITIZE
    // A few pages may be touched late, none kept: a leak of one line an
    // addition would hold far more than this. (Under AddressSanitizer freed
    // memory is held back on purpose; there LeakSanitizer checks at the exit
    // instead, and a leak would fail the exit status above.)
    EXPECT_LE(memoria_dopo, memoria_prima + 256) << "KiB at 1000 operations: " << memoria_prima;
#endif
    RecordProperty("memoria_kib_prima", static_cast<int>(memoria_prima));
    RecordProperty("memoria_kib_dopo", static_cast<int>(memoria_dopo));
    RecordProperty("file_aperti", file_dopo);
    std::printf("memory %ld KiB after 1000 operations, %ld KiB after 20000; open files %d and %d\n",
                memoria_prima, memoria_dopo, file_prima, file_dopo);
}

// Word files of 1 GiB that no one would type. The count screen streams
// through a pipe and is checked as it comes: the screen before the content,
// every byte of the content, then the total and the rest of the session.
class FileEnorme : public testing::Test {
  protected:
    static constexpr std::int64_t gib = std::int64_t{1} << 30;

    // Runs "c", a key, "e", a key on the word file and checks the screen;
    // `byte(i)` is the content's byte at offset i.
    template <typename Byte>
    void conta(std::int64_t dimensione, Byte byte, const std::string &totale) {
        using namespace schermi;
        std::string atteso_prima = menu + prima_del_contenuto;
        std::string atteso_dopo = dopo_il_contenuto(totale) + menu + uscita;

        prova::Processo p(QUILLOMARA, c.lavoro, {.tubo = true});
        ASSERT_TRUE(p.digita("cxex"));
        std::string prima, dopo;
        std::int64_t posizione = 0, diversi = 0, primo_diverso = -1;
        const std::int64_t fine_prima = static_cast<std::int64_t>(atteso_prima.size());
        std::vector<char> buf(1 << 20);
        for (;;) {
            ssize_t n = ::read(p.uscita, buf.data(), buf.size());
            if (n <= 0)
                break;
            for (ssize_t k = 0; k < n; ++k, ++posizione) {
                if (posizione < fine_prima) {
                    prima += buf[k];
                } else if (posizione < fine_prima + dimensione) {
                    if (static_cast<unsigned char>(buf[k]) != byte(posizione - fine_prima)) {
                        if (diversi++ == 0)
                            primo_diverso = posizione - fine_prima;
                    }
                } else {
                    dopo += buf[k];
                }
            }
        }
        EXPECT_EQ(p.fine(), 0);
        EXPECT_EQ(prima, atteso_prima);
        EXPECT_EQ(diversi, 0) << "first wrong content byte at offset " << primo_diverso;
        EXPECT_EQ(dopo, atteso_dopo);
        // Nothing stored was touched.
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(c.lavoro / "prova.txt")), dimensione);
    }

    prova::Cartella c;
};

// A sparse file: 1 GiB of NUL bytes, one word with no separator after it.
TEST_F(FileEnorme, NoSeparatorAtAll) {
    int fd = ::open((c.lavoro / "prova.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, gib), 0);
    ::close(fd);
    conta(
        gib, [](std::int64_t) { return 0; }, "0");
}

// Spaces and newlines only: 1 GiB with no word in it.
TEST_F(FileEnorme, SeparatorsOnly) {
    auto byte = [](std::int64_t i) { return i % 61 == 60 ? '\n' : ' '; };
    {
        std::vector<char> blocco(61 << 14);
        for (std::size_t i = 0; i < blocco.size(); ++i)
            blocco[i] = byte(static_cast<std::int64_t>(i));
        std::ofstream out(c.lavoro / "prova.txt", std::ios::binary);
        for (std::int64_t scritti = 0; scritti < gib;) {
            auto n =
                std::min<std::int64_t>(static_cast<std::int64_t>(blocco.size()), gib - scritti);
            out.write(blocco.data(), n);
            scritti += n;
        }
    }
    conta(gib, byte, "0");
}

// NUL and 0xFF bytes are word bytes like any other: words of them, 1 GiB in
// all, each ended by a space; 1 GiB / 4 words of 3 bytes and a space.
TEST_F(FileEnorme, NulAndFfWords) {
    auto byte = [](std::int64_t i) -> unsigned char {
        static constexpr unsigned char motivo[] = {0x00, 0xFF, 0x00, ' '};
        return motivo[i % 4];
    };
    {
        std::vector<char> blocco(1 << 20);
        for (std::size_t i = 0; i < blocco.size(); ++i)
            blocco[i] = static_cast<char>(byte(static_cast<std::int64_t>(i)));
        std::ofstream out(c.lavoro / "prova.txt", std::ios::binary);
        for (std::int64_t scritti = 0; scritti < gib; scritti += std::ssize(blocco))
            out.write(blocco.data(), std::ssize(blocco));
    }
    conta(gib, byte, std::to_string(gib / 4));
}

} // namespace

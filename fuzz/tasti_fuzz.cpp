// Fuzzing the console's input: keys with escape sequences, marked pastes and
// UTF-8 characters, pauses, line reads and the end of input, against a plain
// model of how they read.
//
// The decoder is also run alone on the input's bytes, against its own rules.
//
// The first byte of an input picks the order of reads; the rest is what
// standard input holds. Every read's result must match the model's, and a
// line never holds more than 199 bytes or a newline.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console/chiavi.h"
#include "console/console.h"

namespace {

constexpr std::size_t massimo = 199;

// How the bytes read, written as plainly as possible, all input at hand.
class Modello {
  public:
    explicit Modello(std::string ingresso) : in(std::move(ingresso)) {}

    int tasto() {
        if (dovuto >= 0) {
            int c = dovuto;
            dovuto = -1;
            return c;
        }
        auto [primo, secondo] = chiave();
        dovuto = secondo;
        return primo;
    }

    void pausa() {
        chiave(); // a second code still owed stays owed
    }

    std::optional<std::string> riga() {
        if (pos >= in.size())
            return std::nullopt;
        std::size_t a_capo = in.find('\n', pos);
        std::size_t fine = a_capo == std::string::npos ? in.size() : a_capo;
        // A CR right before the newline is part of the line end.
        if (a_capo != std::string::npos && fine > pos && in[fine - 1] == '\r')
            --fine;
        // The line cut at the limit, before a UTF-8 character it would split.
        std::string testo = in.substr(pos, std::min(fine - pos, massimo + oltre_utf8));
        taglia_utf8(testo, massimo);
        pos = a_capo == std::string::npos ? in.size() : a_capo + 1;
        return testo;
    }

  private:
    int at(std::size_t i) const {
        return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
    }

    static bool finale(int b) {
        return b >= 0x40 && b <= 0x7E;
    }

    // The two codes of a whole sequence after its ESC: its introducer ([ or
    // O), parameters and final byte; {27, -1} for none known.
    static std::pair<int, int> codici(char introduttore, std::string parametri, char ultimo) {
        // Up to two numbers, split by ';', each possibly empty.
        std::size_t punto = parametri.find(';');
        std::string primo = parametri.substr(0, punto);
        std::string secondo = punto == std::string::npos ? "" : parametri.substr(punto + 1);
        auto cifre = [](const std::string &t) {
            if (t.find_first_not_of("0123456789") != std::string::npos)
                return false;
            std::size_t zeri = std::min(t.find_first_not_of('0'), t.size());
            return t.size() - zeri <= 4; // at most 9999
        };
        if (!cifre(primo) || !cifre(secondo))
            return {27, -1};
        int numero = primo.empty() ? -1 : std::stoi(primo);
        if (introduttore == 'O' && punto == std::string::npos && numero > 1)
            numero = 1; // ESC O 2 P: the number alone is a modifier
        std::string lettere = "ABCDHFPQRS";
        if (ultimo != '~') {
            if (numero > 1 || lettere.find(ultimo) == std::string::npos)
                return {27, -1};
            return tabella.at(std::string(1, ultimo));
        }
        if (introduttore == 'O' || numero < 0)
            return {27, -1};
        auto voce = tabella.find(std::to_string(numero) + "~");
        return voce == tabella.end() ? std::pair<int, int>{27, -1} : voce->second;
    }

    // Takes the key that starts with the ESC at `pos`.
    std::pair<int, int> escape() {
        std::size_t p = pos + 1;
        if (at(p) != '[' && at(p) != 'O') {
            ++pos; // piped, ESC and a letter are two keys
            return {27, -1};
        }
        if (at(p) == '[' && at(p + 1) == '[') {
            int f = at(p + 2);
            pos = p + (f >= 'A' && f <= 'E' ? 3 : 2);
            if (f >= 'A' && f <= 'E')
                return {0x00, 0x3B + f - 'A'};
            return {27, -1};
        }
        std::size_t k = p + 1;
        while (at(k) >= 0x30 && at(k) <= 0x3F)
            ++k;
        std::size_t fine_parametri = k;
        while (at(k) >= 0x20 && at(k) <= 0x2F)
            ++k;
        if (k - (p + 1) > 16) {
            ++pos;
            return {27, -1};
        }
        if (!finale(at(k))) {
            pos = k; // cut short, or broken by the byte at k
            return {27, -1};
        }
        pos = k + 1;
        std::string parametri = in.substr(p + 1, fine_parametri - (p + 1));
        if (in.substr(p, k + 1 - p) == "[200~") {
            // A marked paste, to its end mark or the end of input: one Escape.
            std::size_t fine = in.find("\x1b[201~", pos);
            pos = fine == std::string::npos ? in.size() : fine + 6;
            return {27, -1};
        }
        if (k > fine_parametri)
            return {27, -1}; // intermediate bytes: no key known
        if (auto semplice = altra_forma(in[p], parametri, in[k])) {
            // A character key in another form: its plain bytes, read again.
            if (semplice->empty())
                return {27, -1};
            in.replace(p - 1, k + 1 - (p - 1), *semplice);
            pos = p - 1;
            return chiave();
        }
        return codici(in[p], parametri, in[k]);
    }

    // ESC [ 27 ; m ; c ~ and ESC [ c ; m u (or ESC [ c u): the plain bytes of
    // the key they name, empty for none; nothing when the sequence is of
    // neither form.
    static std::optional<std::string> altra_forma(char introduttore, const std::string &parametri,
                                                  char ultimo) {
        if (introduttore != '[' || (ultimo != '~' && ultimo != 'u'))
            return std::nullopt;
        std::vector<std::string> parti;
        for (std::size_t inizio = 0;;) {
            std::size_t fine = parametri.find(';', inizio);
            parti.push_back(parametri.substr(inizio, fine - inizio));
            if (fine == std::string::npos)
                break;
            inizio = fine + 1;
        }
        // Numbers of up to seven digits, leading zeros aside; -1 for none.
        std::vector<long> numeri;
        for (const std::string &t : parti) {
            std::size_t zeri = std::min(t.find_first_not_of('0'), t.size());
            if (t.find_first_not_of("0123456789") != std::string::npos || t.size() - zeri > 7)
                return std::string(); // no plain list of numbers: no key
            numeri.push_back(t.empty() ? -1 : std::stol(t));
        }
        long punto = -1, modifica = -1;
        if (ultimo == '~' && numeri.size() == 3 && numeri[0] == 27 && numeri[2] >= 0) {
            punto = numeri[2];
            modifica = numeri[1];
        } else if (ultimo == 'u' && numeri.size() <= 2 && numeri[0] >= 0) {
            punto = numeri[0];
            modifica = numeri.size() == 2 ? numeri[1] : -1;
        } else if (ultimo == 'u' || numeri.size() > 2) {
            return std::string();
        } else {
            return std::nullopt;
        }
        if (punto == 0 || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF) ||
            modifica == 0 || modifica > 256)
            return std::string();
        long bit = modifica > 1 ? modifica - 1 : 0;
        long c = punto;
        if (bit & 4) { // Ctrl
            if (c == '?')
                c = 0x7F;
            else if (c == ' ')
                c = 0;
            else if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))
                c = c % 32;
        }
        std::string byte;
        if (bit & ~5L) // Alt, Meta and the rest: ESC first
            byte += '\x1b';
        if (c < 0x80) {
            byte += static_cast<char>(c);
        } else if (c < 0x800) {
            byte += static_cast<char>(0xC0 + c / 64);
            byte += static_cast<char>(0x80 + c % 64);
        } else if (c < 0x10000) {
            byte += static_cast<char>(0xE0 + c / 4096);
            byte += static_cast<char>(0x80 + c / 64 % 64);
            byte += static_cast<char>(0x80 + c % 64);
        } else {
            byte += static_cast<char>(0xF0 + c / 262144);
            byte += static_cast<char>(0x80 + c / 4096 % 64);
            byte += static_cast<char>(0x80 + c / 64 % 64);
            byte += static_cast<char>(0x80 + c % 64);
        }
        return byte;
    }

    // How many bytes of UTF-8 start at `p`: the code point they decode to
    // must need exactly that many bytes, lie in Unicode's range and be no
    // surrogate. 1 for anything else.
    std::size_t utf8(std::size_t p) const {
        int c = at(p);
        std::size_t n = (c & 0xE0) == 0xC0   ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 1;
        if (n == 1)
            return 1;
        long punto = c & (0x7F >> n);
        for (std::size_t i = 1; i < n; ++i) {
            if (at(p + i) < 0 || (at(p + i) & 0xC0) != 0x80)
                return 1;
            punto = punto << 6 | (at(p + i) & 0x3F);
        }
        static constexpr long minimo[] = {0, 0, 0x80, 0x800, 0x10000};
        if (punto < minimo[n] || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF))
            return 1;
        return n;
    }

    std::pair<int, int> chiave() {
        if (pos >= in.size())
            return {-1, -1};
        int c = at(pos);
        if (c >= 0x80) {
            pos += utf8(pos);
            return {c, -1};
        }
        if (c != 27) {
            ++pos;
            return {c, -1};
        }
        return escape();
    }

    // The codes of each final byte after ESC [ 1 ;, and of each number
    // before ~.
    static inline const std::map<std::string, std::pair<int, int>> tabella = {
        {"A", {0xE0, 0x48}},   {"B", {0xE0, 0x50}},   {"C", {0xE0, 0x4D}},   {"D", {0xE0, 0x4B}},
        {"H", {0xE0, 0x47}},   {"F", {0xE0, 0x4F}},   {"P", {0x00, 0x3B}},   {"Q", {0x00, 0x3C}},
        {"R", {0x00, 0x3D}},   {"S", {0x00, 0x3E}},   {"1~", {0xE0, 0x47}},  {"7~", {0xE0, 0x47}},
        {"4~", {0xE0, 0x4F}},  {"8~", {0xE0, 0x4F}},  {"2~", {0xE0, 0x52}},  {"3~", {0xE0, 0x53}},
        {"5~", {0xE0, 0x49}},  {"6~", {0xE0, 0x51}},  {"11~", {0x00, 0x3B}}, {"12~", {0x00, 0x3C}},
        {"13~", {0x00, 0x3D}}, {"14~", {0x00, 0x3E}}, {"15~", {0x00, 0x3F}}, {"17~", {0x00, 0x40}},
        {"18~", {0x00, 0x41}}, {"19~", {0x00, 0x42}}, {"20~", {0x00, 0x43}}, {"21~", {0x00, 0x44}},
        {"23~", {0xE0, 0x85}}, {"24~", {0xE0, 0x86}},
    };

    std::string in;
    std::size_t pos = 0;
    int dovuto = -1;
};

[[noreturn]] void diverso(const char *cosa, long atteso, long avuto) {
    std::fprintf(stderr, "%s: the model reads %ld, the console %ld\n", cosa, atteso, avuto);
    std::abort();
}

int ingresso = -1;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Standard input becomes a file in memory that each input refills; the
    // screen output (pause prompts) goes nowhere.
    ingresso = ::memfd_create("ingresso", 0);
    int nulla = ::open("/dev/null", O_WRONLY);
    if (ingresso < 0 || nulla < 0 || ::dup2(ingresso, STDIN_FILENO) < 0 ||
        ::dup2(nulla, STDOUT_FILENO) < 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *dati, std::size_t n) {
    if (n == 0)
        return 0;
    std::uint32_t piano = dati[0] * 2654435761u + 1;
    std::string testo(reinterpret_cast<const char *>(dati + 1), n - 1);
    if (::ftruncate(ingresso, 0) != 0 ||
        ::pwrite(ingresso, testo.data(), testo.size(), 0) != static_cast<ssize_t>(testo.size()) ||
        ::lseek(ingresso, 0, SEEK_SET) != 0)
        std::abort();

    // The decoder alone: a key is never longer than the bytes, a start waits
    // only while more may come, and a key found among more bytes is the
    // same key in its own bytes once nothing more will come.
    for (bool terminale : {false, true}) {
        for (bool scaduto : {false, true}) {
            chiavi::Lettura l = chiavi::decodifica(testo, scaduto, terminale);
            if ((l.esito == chiavi::Esito::vuoto) != testo.empty() ||
                (l.esito == chiavi::Esito::parziale && scaduto))
                diverso("decoder's verdict", 0, static_cast<long>(l.esito));
            if (l.esito != chiavi::Esito::tasto)
                continue;
            if (l.tasto.lunghezza == 0 || l.tasto.lunghezza > testo.size())
                diverso("key length", static_cast<long>(testo.size()),
                        static_cast<long>(l.tasto.lunghezza));
            chiavi::Lettura sola =
                chiavi::decodifica(testo.substr(0, l.tasto.lunghezza), true, terminale);
            if (sola.tasto.tipo != l.tasto.tipo || sola.tasto.lunghezza != l.tasto.lunghezza)
                diverso("key in its own bytes", static_cast<long>(l.tasto.lunghezza),
                        static_cast<long>(sola.tasto.lunghezza));
        }
    }

    Modello modello(testo);
    // Reads in an order the first byte picks, then keys until both are done:
    // that also leaves the console with nothing read ahead and no code owed.
    for (std::size_t passo = 0;; ++passo) {
        piano = piano * 1103515245u + 12345u;
        unsigned scelta = passo < 2 * n ? (piano >> 16) % 6 : 0;
        if (scelta == 4) {
            modello.pausa();
            ::pausa();
        } else if (scelta == 5) {
            auto atteso = modello.riga();
            auto avuto = ::riga(massimo);
            if (atteso.has_value() != avuto.has_value())
                diverso("line or end", atteso.has_value(), avuto.has_value());
            if (avuto && (avuto->size() > massimo || avuto->find('\n') != std::string::npos))
                diverso("line length", static_cast<long>(massimo),
                        static_cast<long>(avuto->size()));
            if (avuto && *atteso != *avuto)
                diverso("line bytes", static_cast<long>(atteso->size()),
                        static_cast<long>(avuto->size()));
        } else {
            int atteso = modello.tasto();
            int avuto = ::tasto();
            if (atteso != avuto)
                diverso("key", atteso, avuto);
            if (avuto == FINE && passo >= 2 * n)
                break;
        }
    }
    return 0;
}

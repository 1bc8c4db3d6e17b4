// Fuzzing the console's input: keys with escape sequences, marked pastes and
// UTF-8 characters, pauses, line reads and the end of input, against a plain
// model of how they read.
//
// The first byte of an input picks the order of reads; the rest is what
// standard input holds. Every read's result must match the model's, and a
// line never holds more than 199 bytes or a newline.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

    // How many bytes after the ESC at `p` form a sequence; 0 for none.
    std::size_t dopo_esc(std::size_t p) const {
        if (at(p) == 'O')
            return finale(at(p + 1)) ? 2 : 0;
        if (at(p) != '[')
            return 0;
        if (at(p + 1) == '[')
            return at(p + 2) >= 'A' && at(p + 2) <= 'E' ? 3 : 2;
        std::size_t k = p + 1;
        while (at(k) >= 0x30 && at(k) <= 0x3F)
            ++k;
        if (k - (p + 1) > 16)
            return 0;
        return finale(at(k)) ? k - p + 1 : 0;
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
        std::size_t n = dopo_esc(pos + 1);
        if (n == 0) {
            ++pos;
            return {27, -1};
        }
        std::string_view seq(in.data() + pos + 1, n);
        pos += 1 + n;
        if (seq == "[200~") {
            // A marked paste, to its end mark or the end of input: one Escape.
            std::size_t fine = in.find("\x1b[201~", pos);
            pos = fine == std::string::npos ? in.size() : fine + 6;
            return {27, -1};
        }
        for (const auto &[byte, primo, secondo] : tabella) {
            if (seq == byte)
                return {primo, secondo};
        }
        return {27, -1};
    }

    struct Voce {
        std::string_view byte;
        int primo, secondo;
    };
    static constexpr Voce tabella[] = {
        {"[A", 0xE0, 0x48},   {"OA", 0xE0, 0x48},   {"[B", 0xE0, 0x50},   {"OB", 0xE0, 0x50},
        {"[C", 0xE0, 0x4D},   {"OC", 0xE0, 0x4D},   {"[D", 0xE0, 0x4B},   {"OD", 0xE0, 0x4B},
        {"[H", 0xE0, 0x47},   {"OH", 0xE0, 0x47},   {"[1~", 0xE0, 0x47},  {"[7~", 0xE0, 0x47},
        {"[F", 0xE0, 0x4F},   {"OF", 0xE0, 0x4F},   {"[4~", 0xE0, 0x4F},  {"[8~", 0xE0, 0x4F},
        {"[2~", 0xE0, 0x52},  {"[3~", 0xE0, 0x53},  {"[5~", 0xE0, 0x49},  {"[6~", 0xE0, 0x51},
        {"OP", 0x00, 0x3B},   {"OQ", 0x00, 0x3C},   {"OR", 0x00, 0x3D},   {"OS", 0x00, 0x3E},
        {"[11~", 0x00, 0x3B}, {"[12~", 0x00, 0x3C}, {"[13~", 0x00, 0x3D}, {"[14~", 0x00, 0x3E},
        {"[[A", 0x00, 0x3B},  {"[[B", 0x00, 0x3C},  {"[[C", 0x00, 0x3D},  {"[[D", 0x00, 0x3E},
        {"[15~", 0x00, 0x3F}, {"[[E", 0x00, 0x3F},  {"[17~", 0x00, 0x40}, {"[18~", 0x00, 0x41},
        {"[19~", 0x00, 0x42}, {"[20~", 0x00, 0x43}, {"[21~", 0x00, 0x44}, {"[23~", 0xE0, 0x85},
        {"[24~", 0xE0, 0x86},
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

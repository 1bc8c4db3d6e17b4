// Running the real program in a test: each run gets a working directory of
// its own, typed input through a pipe, and its screen output captured whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <vector>

namespace prova {

// A temporary directory, removed with everything in it at the end of a test.
// The program runs in `lavoro`; nothing else is put there.
class Cartella {
  public:
    Cartella();
    ~Cartella();
    Cartella(const Cartella &) = delete;
    Cartella &operator=(const Cartella &) = delete;

    std::filesystem::path radice;
    std::filesystem::path lavoro;

    // The word file in `lavoro`, or nothing when it does not exist.
    std::optional<std::string> parolefile() const;
    void scrivi_parolefile(const std::string &contenuto) const;
};

struct Esito {
    std::string schermo; // all the program wrote to standard output
    int stato = -1;      // exit status, or 128 + signal
};

// The user a test runs the program as when the test itself runs as root, so
// that file permissions mean something.
inline constexpr unsigned nessuno = 65534;

struct Opzioni {
    std::vector<std::string> argomenti{}; // after the program's name
    std::string nome{};                   // the program's name as it is told it; empty: its path
    // A test run as root runs the program as the ordinary user `nessuno`.
    bool comune = false;
    // Where standard output goes instead of being captured, e.g. /dev/null;
    // "-": nowhere, standard output closed.
    std::string uscita{};
    // Standard output into a pipe that the test reads (Processo::uscita).
    bool tubo = false;
    // A limit on the size of the files the program writes, in bytes
    // (RLIMIT_FSIZE): by default 2 GiB, more than any test's program writes,
    // so that a program that writes screens without end (a slip the
    // mutation runner plants) stops there instead of filling the disk.
    long limite_file = 2L << 30;
    // Seconds the program may take before it is killed (SIGKILL); 0: no limit.
    int scadenza = 0;
    // Where standard error goes, if not to the test's own.
    std::string errori{};
    // Environment variables set for the program, each "NAME=value".
    std::vector<std::string> ambiente{};
    // A file to read standard input from instead of the pipe: its reads are
    // never short, as a pipe's may be.
    std::string entrata{};
};

// The program running, with standard input a pipe that the test writes.
class Processo {
  public:
    Processo(const std::string &programma, const std::filesystem::path &cartella,
             const Opzioni &opzioni = {});
    ~Processo();
    Processo(const Processo &) = delete;
    Processo &operator=(const Processo &) = delete;

    // Types `testo` into the program; false once it no longer reads.
    bool digita(std::string_view testo);
    // Ends the input, waits for the end; exit status, or 128 + signal. With
    // a deadline, a program still running then is killed.
    int fine();
    // Waits until the program waits for input, with all it was given read;
    // false if it makes no read or write for 10 s.
    bool in_attesa() const;
    // Resident memory in KiB and the number of open files, from /proc.
    long memoria_kib() const;
    int file_aperti() const;

    pid_t pid = -1;
    int uscita = -1;     // with Opzioni::tubo, the read end of standard output
    std::string schermo; // where standard output was captured, if it was

  private:
    int ingresso = -1;
    int scadenza = 0;
};

// Runs `programma` in `cartella` with `ingresso` piped to its standard input
// (and then closed).
Esito esegui(const std::string &programma, const std::filesystem::path &cartella,
             const std::string &ingresso, const Opzioni &opzioni = {});

// Reads a whole file as bytes.
std::string leggi(const std::filesystem::path &percorso);

} // namespace prova

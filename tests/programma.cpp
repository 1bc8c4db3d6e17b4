/*
 * Runs a program under test as a child process inside a throwaway directory, feeds it input
 * through a pipe and gathers its output and exit status. A run starts with fork, and the child
 * sets up its descriptors, user, directory, limits and environment before execv. The parent keeps
 * the pipe's write end, through which it types, and learns from /proc whether the child has
 * consumed the input. Ending a run closes that pipe first and then reaps the child, after which
 * the /proc queries no longer have a process to ask about.
 */
#include "programma.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prova {

Cartella::Cartella() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `modello` holds the
    // real path afterwards.
    std::string modello = (fs::temp_directory_path() / "quillomara-XXXXXX").string();
    if (!::mkdtemp(modello.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    radice = modello;
    lavoro = radice / "lavoro";
    fs::create_directory(lavoro);
}

Cartella::~Cartella() {
    std::error_code ignorato;
    // A test may have left a directory without permissions behind.
    for (auto &voce : fs::recursive_directory_iterator(radice, ignorato))
        fs::permissions(voce.path(), fs::perms::owner_all, fs::perm_options::add, ignorato);
    fs::remove_all(radice, ignorato);
}

std::optional<std::string> Cartella::parolefile() const {
    fs::path p = lavoro / "prova.txt";
    // symlink_status does not follow links, so a dangling link counts as present and leggi then
    // throws instead of this returning nothing.
    if (!fs::exists(fs::symlink_status(p)))
        return std::nullopt;
    return leggi(p);
}

void Cartella::scrivi_parolefile(const std::string &contenuto) const {
    std::ofstream(lavoro / "prova.txt", std::ios::binary) << contenuto;
}

// Stream buffer iterators keep whitespace and need no size beforehand, which matters for /proc
// files, whose reported size is 0.
std::string leggi(const fs::path &percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + percorso.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ignoring SIGPIPE applies to the whole test process and survives execv, so the program also
// starts with it ignored.
Processo::Processo(const std::string &programma, const fs::path &cartella, const Opzioni &opzioni) {
    // The program may end before it has read all its input.
    ::signal(SIGPIPE, SIG_IGN);
    int dentro[2], fuori[2] = {-1, -1};
    // Close-on-exec drops the child's original pipe ends at execv, while the dup2 copies stay
    // open. Without it the program would hold a write end of its own input and never see end of
    // file.
    if (::pipe2(dentro, O_CLOEXEC) != 0 || (opzioni.tubo && ::pipe2(fuori, O_CLOEXEC) != 0))
        throw std::system_error(errno, std::generic_category(), "pipe");
    // Set before the fork, so that both processes know the path; the default lies beside the
    // working directory, not in it.
    if (!opzioni.tubo)
        schermo = opzioni.uscita.empty() ? (cartella.parent_path() / "schermo.out").string()
                                         : opzioni.uscita;

    pid = ::fork();
    if (pid == 0) {
        int in = opzioni.entrata.empty() ? dentro[0] : ::open(opzioni.entrata.c_str(), O_RDONLY);
        // Setup failures leave through _exit, which neither flushes the stdio buffers copied from
        // the test nor runs its exit handlers.
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0)
            ::_exit(124);
        if (opzioni.uscita != "-") {
            int out = opzioni.tubo ? fuori[1]
                                   : ::open(schermo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
                ::_exit(124);
        }
        if (!opzioni.errori.empty()) {
            int err = ::open(opzioni.errori.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
                ::_exit(124);
            // If the test's own standard error was closed, open may return descriptor 2 itself;
            // dup2 then changes nothing and closing it would lose the redirection.
            if (err != STDERR_FILENO)
                ::close(err);
        }
        // Closed last, so that no file opened above takes its number.
        if (opzioni.uscita == "-")
            ::close(STDOUT_FILENO);
        // The group changes first, because after setuid the process no longer has the right to
        // change it. The redirection files above were opened with the test's own rights.
        if (opzioni.comune && ::geteuid() == 0 &&
            (::setgid(nessuno) != 0 || ::setuid(nessuno) != 0))
            ::_exit(125);
        // Redirection paths were resolved before this step, but a relative `programma` is resolved
        // after it, from `cartella`.
        if (::chdir(cartella.c_str()) != 0)
            ::_exit(126);
        rlimit limite{static_cast<rlim_t>(opzioni.limite_file),
                      static_cast<rlim_t>(opzioni.limite_file)};
        if (::setrlimit(RLIMIT_FSIZE, &limite) != 0)
            ::_exit(123);
        // putenv keeps the pointer instead of copying, which works here because `opzioni` outlives
        // the loop up to execv.
        for (const std::string &voce : opzioni.ambiente)
            ::putenv(const_cast<char *>(voce.c_str()));
        const std::string &nome = opzioni.nome.empty() ? programma : opzioni.nome;
        std::vector<char *> argv{const_cast<char *>(nome.c_str())};
        for (const std::string &a : opzioni.argomenti)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(programma.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(dentro[0]);
    ingresso = dentro[1];
    scadenza = opzioni.scadenza;
    if (opzioni.tubo) {
        ::close(fuori[1]);
        uscita = fuori[0];
    }
}

Processo::~Processo() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (ingresso >= 0)
        ::close(ingresso);
    if (uscita >= 0)
        ::close(uscita);
}

// A pipe may take only part of the text, so the loop drops what was written and goes on. With
// SIGPIPE ignored, a program that has gone shows up as a failed write.
bool Processo::digita(std::string_view testo) {
    while (!testo.empty()) {
        ssize_t k = ::write(ingresso, testo.data(), testo.size());
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        testo.remove_prefix(static_cast<std::size_t>(k));
    }
    return true;
}

int Processo::fine() {
    // Closing the write end gives the program end of file; one that reads until then would
    // otherwise never finish.
    if (ingresso >= 0) {
        ::close(ingresso);
        ingresso = -1;
    }
    int stato = 0;
    if (scadenza > 0) {
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(scadenza);
        // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 10 ms
        // until it ends or the deadline passes.
        while (::waitpid(pid, &stato, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limite) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &stato, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        ::waitpid(pid, &stato, 0);
    }
    // The child is reaped, so its number may be reused; -1 keeps the destructor from killing an
    // unrelated process.
    pid = -1;
    // A program killed at the deadline by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
}

bool Processo::in_attesa() const {
    std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    // 10 s without a system call that reads or writes is a program that is
    // stuck; a slow one (a disk slow to sync, say), still at work, is waited
    // for, up to 2 minutes in all.
    std::string io = "/proc/" + std::to_string(pid) + "/io", lavoro;
    // Each pass sleeps 10 ms: `i` counts passes without progress (1000 make 10 s) and `tutte`
    // counts them all (12000 make 2 minutes).
    for (int i = 0, tutte = 0; i < 1000 && tutte < 12000; ++i, ++tutte) {
        int rimasti = 0;
        // Waiting for an empty pipe to be readable ("do_sys_poll"), or
        // blocked reading it ("pipe_read", or "anon_pipe_read" on newer
        // kernels): the program reads only once it has used up what it read
        // before, so everything typed has been taken.
        std::string attesa = leggi(wchan);
        // FIONREAD works on the write end too and gives the bytes the program has not yet read.
        if (::ioctl(ingresso, FIONREAD, &rimasti) != 0)
            return false;
        if (rimasti == 0 && (attesa.find("pipe_read") != std::string::npos ||
                             attesa.find("poll") != std::string::npos))
            return true;
        // The io file holds running counts of reads and writes, so a changed text means the
        // program did some work and the quiet count restarts.
        std::string adesso = leggi(io);
        if (adesso != lavoro)
            i = 0;
        lavoro = adesso;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

long Processo::memoria_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(status, riga);) {
        // "VmRSS:" is 6 characters long; stol skips the blanks after it and stops at the unit, so
        // "VmRSS:   5120 kB" gives 5120.
        if (riga.rfind("VmRSS:", 0) == 0)
            return std::stol(riga.substr(6));
    }
    return -1;
}

int Processo::file_aperti() const {
    int n = 0;
    for ([[maybe_unused]] auto &voce :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

Esito esegui(const std::string &programma, const fs::path &cartella, const std::string &ingresso,
             const Opzioni &opzioni) {
    Processo processo(programma, cartella, opzioni);
    // Output goes to a file, so the program never stops reading for long.
    processo.digita(ingresso);
    // A failed digita is not an error here, since a program may rightly end before reading
    // everything; its status still tells how it went.
    Esito esito;
    esito.stato = processo.fine();
    if (opzioni.uscita.empty())
        esito.schermo = leggi(processo.schermo);
    return esito;
}

} // namespace prova

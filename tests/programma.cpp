#include "programma.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prova {

Cartella::Cartella() {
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
    if (!fs::exists(fs::symlink_status(p)))
        return std::nullopt;
    return leggi(p);
}

void Cartella::scrivi_parolefile(const std::string &contenuto) const {
    std::ofstream(lavoro / "prova.txt", std::ios::binary) << contenuto;
}

std::string leggi(const fs::path &percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + percorso.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Esito esegui(const std::string &programma, const fs::path &cartella, const std::string &ingresso,
             const Opzioni &opzioni) {
    // The program may end before it has read all its input.
    ::signal(SIGPIPE, SIG_IGN);
    int tubo[2];
    if (::pipe(tubo) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    fs::path schermo =
        opzioni.uscita.empty() ? cartella.parent_path() / "schermo.out" : fs::path(opzioni.uscita);

    pid_t figlio = ::fork();
    if (figlio == 0) {
        ::close(tubo[1]);
        ::dup2(tubo[0], STDIN_FILENO);
        int out = ::open(schermo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            ::_exit(124);
        ::dup2(out, STDOUT_FILENO);
        if (opzioni.comune && ::geteuid() == 0 && (::setgid(nessuno) != 0 || ::setuid(nessuno) != 0))
            ::_exit(125);
        if (::chdir(cartella.c_str()) != 0)
            ::_exit(126);
        std::vector<char *> argv{const_cast<char *>(programma.c_str())};
        for (const std::string &a : opzioni.argomenti)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(programma.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(tubo[0]);
    // A writer of its own, so input larger than the pipe cannot deadlock.
    std::thread scrittore([&] {
        const char *p = ingresso.data();
        std::size_t n = ingresso.size();
        while (n > 0) {
            ssize_t k = ::write(tubo[1], p, n);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                break; // the program ended without reading everything
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        ::close(tubo[1]);
    });
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    scrittore.join();

    Esito esito;
    if (opzioni.uscita.empty())
        esito.schermo = leggi(schermo);
    esito.stato = WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
    return esito;
}

} // namespace prova

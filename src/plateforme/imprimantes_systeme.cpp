/*
 * Reaches printers installed in CUPS and printer device files on Linux. executer starts a CUPS
 * tool (lpstat to list queues, lp to print) with posix_spawnp, writes the ticket to its standard
 * input through a pipe and gathers its output and errors with poll, all under one 15-second
 * deadline after which the tool is killed. The two CUPS functions turn a missing tool, a timeout
 * or a non-zero exit status into French text, quoting the first line the tool wrote on standard
 * error. envoyer_peripherique opens the device file and writes it directly.
 */
#include "plateforme/imprimantes.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The current environment, passed unchanged to each spawned program.
extern char** environ;

namespace kalumo::plateforme {

namespace {

    // What a CUPS tool wrote and how it ended.
    struct Sortie {
        // Stays -1 unless the program ended by exit, in which case it holds the exit code.
        int statut = -1;
        std::string texte; // standard output
        std::string erreurs; // standard error
    };

    // The CUPS tools answer within this time, or are stopped.
    constexpr auto DELAI_CUPS = std::chrono::seconds(15);

    // Setting the descriptor to -1 makes later calls and the poll loop treat it as closed, so it
    // is closed at most once.
    void fermer(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Reads what one of the program's outputs has ready; closes it at its end. Keeps 1 MB at most.
    void lire_sortie(pollfd const& attente, int& fd, std::string& texte)
    {
        // An error or hang-up is read too, so that the read returns 0 or fails and the descriptor
        // gets closed.
        if (fd < 0 || !(attente.revents & (POLLIN | POLLERR | POLLHUP)))
            return;
        char tampon[4096];
        ssize_t const n = ::read(fd, tampon, sizeof tampon);
        // Past 1,000,000 bytes further data is dropped but still read, so the child never blocks
        // on a full pipe.
        if (n > 0 && texte.size() < 1'000'000)
            texte.append(tampon, static_cast<std::size_t>(n));
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            fermer(fd);
    }

    // Runs a program found in PATH with its argument vector (no shell), feeds it `entree` on its standard
    // input and collects its two outputs until it ends or the deadline passes.
    Resultat<Sortie> executer(std::vector<std::string> arguments, std::string_view entree)
    {
        // One pipe each for standard input, output and error; index 0 is the read end, 1 the write
        // end, and O_CLOEXEC keeps them out of the child except where dup2 places them.
        int tubes[3][2] = { { -1, -1 }, { -1, -1 }, { -1, -1 } };
        for (auto& tube : tubes) {
            // On any pipe failure all six ends are closed; fermer skips the -1 of those not yet
            // made.
            if (::pipe2(tube, O_CLOEXEC) != 0) {
                for (auto& t : tubes) {
                    fermer(t[0]);
                    fermer(t[1]);
                }
                return echec(std::strerror(errno));
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, tubes[0][0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, tubes[1][1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, tubes[2][1], STDERR_FILENO);
        // argv points into the strings of arguments, which the function holds by value until it
        // returns.
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting
        // errno.
        int const code = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes the child's ends at once: if it kept a write end, its reads would
        // never see end of file after the child exits.
        fermer(tubes[0][0]);
        fermer(tubes[1][1]);
        fermer(tubes[2][1]);
        if (code != 0) {
            fermer(tubes[0][1]);
            fermer(tubes[1][0]);
            fermer(tubes[2][0]);
            // ENOENT becomes the marker "introuvable", which the callers compare to show how to
            // install CUPS.
            return echec(code == ENOENT ? "introuvable" : std::strerror(code));
        }

        Sortie sortie;
        // The write end is made non-blocking so that a child reading slowly cannot stop the loop
        // from draining its outputs and checking the deadline.
        int& ecriture = tubes[0][1];
        int& lecture = tubes[1][0];
        int& erreurs = tubes[2][0];
        ::fcntl(ecriture, F_SETFL, O_NONBLOCK);
        // Empty input closes the child's standard input at once, so it sees end of input instead
        // of waiting.
        if (entree.empty())
            fermer(ecriture);
        std::size_t ecrits = 0;
        // One deadline covers the whole run; each poll waits only for what remains of it.
        auto const echeance = std::chrono::steady_clock::now() + DELAI_CUPS;
        bool a_temps = true;
        // Runs while any of the three pipes is open; each closes at end of data, on error, or once
        // all input is written.
        while (lecture >= 0 || erreurs >= 0 || ecriture >= 0) {
            auto const reste = std::chrono::duration_cast<std::chrono::milliseconds>(
                echeance - std::chrono::steady_clock::now())
                                   .count();
            if (reste <= 0) {
                a_temps = false;
                break;
            }
            // A closed descriptor is -1 here, which poll ignores.
            pollfd attente[3] = { { ecriture, POLLOUT, 0 }, { lecture, POLLIN, 0 }, { erreurs, POLLIN, 0 } };
            // EINTR just loops again; any other poll error leaves the loop with a_temps still
            // true.
            if (::poll(attente, 3, static_cast<int>(reste)) < 0 && errno != EINTR)
                break;
            if (ecriture >= 0 && (attente[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t const n = ::write(ecriture, entree.data() + ecrits, entree.size() - ecrits);
                if (n > 0)
                    ecrits += static_cast<std::size_t>(n);
                // Closing the write end after the last byte gives the child end of input; a write
                // error other than EAGAIN or EINTR also closes it.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || ecrits == entree.size())
                    fermer(ecriture);
            }
            lire_sortie(attente[1], lecture, sortie.texte);
            lire_sortie(attente[2], erreurs, sortie.erreurs);
        }
        fermer(ecriture);
        fermer(lecture);
        fermer(erreurs);
        // On timeout the child is killed before waiting, so waitpid does not block past the
        // deadline.
        if (!a_temps)
            ::kill(pid, SIGKILL);
        int statut = 0;
        // Reaps the child, retrying when a signal interrupts the wait.
        while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) { }
        if (!a_temps)
            return echec("aucune réponse en " + std::to_string(DELAI_CUPS.count()) + " s");
        sortie.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
        return sortie;
    }

    std::string premiere_ligne(std::string const& texte)
    {
        // Keeps the text before the first newline; an empty result, such as from an empty error
        // output, becomes "sans message".
        auto ligne = texte.substr(0, texte.find('\n'));
        return ligne.empty() ? "sans message" : ligne;
    }

    std::string const CUPS_ABSENT = "CUPS, le service d'impression de Linux, n'est pas installé "
                                    "(paquets cups et cups-client) : installez-le, ou choisissez une "
                                    "imprimante réseau.";

} // namespace

Resultat<std::vector<std::string>> lister_imprimantes_systeme()
{
    // Each non-empty line of lpstat's output is taken as one queue name.
    auto sortie = executer({ "lpstat", "-e" }, {});
    if (!sortie)
        return echec(sortie.erreur() == "introuvable" ? CUPS_ABSENT
                                                      : "Liste des imprimantes CUPS impossible : " + sortie.erreur());
    if (sortie.valeur().statut != 0)
        return echec("CUPS ne donne pas la liste des imprimantes : " + premiere_ligne(sortie.valeur().erreurs));
    std::vector<std::string> noms;
    std::size_t debut = 0;
    auto const& texte = sortie.valeur().texte;
    // Splits on newlines and skips empty lines: "a\n\nb" gives a and b, and a last line without a
    // newline is kept.
    while (debut < texte.size()) {
        auto fin = texte.find('\n', debut);
        if (fin == std::string::npos)
            fin = texte.size();
        if (fin > debut)
            noms.push_back(texte.substr(debut, fin - debut));
        debut = fin + 1;
    }
    return noms;
}

Resultat<Rien> envoyer_file_systeme(std::string const& nom, std::string_view octets)
{
    // A name starting with '-' would be read by lp as an option; empty names and names over 127
    // bytes are refused before any program starts.
    if (nom.empty() || nom.front() == '-' || nom.size() > 127)
        return echec("Nom de file CUPS invalide : « " + nom + " ».");
    // "-o raw" asks CUPS to pass the bytes unfiltered, "-" makes lp read the ticket from standard
    // input, and -s keeps lp from printing the job id.
    auto sortie = executer({ "lp", "-s", "-d", nom, "-o", "raw", "-" }, octets);
    if (!sortie)
        return echec(sortie.erreur() == "introuvable" ? CUPS_ABSENT
                                                      : "Impression CUPS impossible : " + sortie.erreur());
    if (sortie.valeur().statut != 0)
        return echec("L'imprimante « " + nom + " » a refusé le ticket (CUPS : "
            + premiere_ligne(sortie.valeur().erreurs) + ").");
    return Rien {};
}

Resultat<Rien> envoyer_peripherique(std::string const& chemin, std::string_view octets)
{
    if (!chemin.starts_with("/dev/"))
        return echec("Le fichier d'une imprimante est sous /dev (par exemple /dev/usb/lp0) : « " + chemin + " ».");
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    int const fd = ::open(chemin.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return echec("Imprimante « " + chemin + " » inaccessible : " + std::strerror(errno)
            + (errno == EACCES ? " (ajoutez votre compte au groupe lp)." : "."));
    std::size_t ecrits = 0;
    // write may accept only part of the bytes; the loop continues from where it stopped.
    while (ecrits < octets.size()) {
        ssize_t const n = ::write(fd, octets.data() + ecrits, octets.size() - ecrits);
        if (n < 0 && errno == EINTR)
            continue;
        // Any failure other than EINTR closes the file and returns errno's text.
        if (n <= 0) {
            // errno is copied before close, which may change it.
            auto const texte = std::string(std::strerror(errno));
            ::close(fd);
            return echec("L'impression sur « " + chemin + " » a été interrompue : " + texte + ".");
        }
        ecrits += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return Rien {};
}

} // namespace kalumo::plateforme

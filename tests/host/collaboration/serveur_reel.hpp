#pragma once

// The collaboration server as its own process (`kalumo-serveur-wifi-essai --serveur-wifi`, the same
// mode as `kalumo-sobalo --serveur-wifi`), started on 127.0.0.1 with a snapshot and a data folder of
// its own, and clients that connect from any loopback address (127.0.0.2 stands for another phone).
// POSIX only: these tests replay attacks against the real executable.

#include "client_essai.hpp"
#include "fixtures.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace essai {

struct OptionsProcessus {
    // RLIMIT_NOFILE of the server (soft and hard); 0 leaves it as it is.
    rlim_t limite_fichiers = 0;
    // LD_PRELOAD and the variable that tells the preloaded library what to break.
    std::string prechargement;
    std::string echec;
};

class ServeurReel {
public:
    ServeurReel(std::filesystem::path dossier, std::string const& instantane, OptionsProcessus options = {})
        : m_dossier(std::move(dossier))
    {
        std::ofstream(m_dossier / "instantane.json") << instantane;
        int tube[2];
        if (::pipe(tube) != 0)
            return;
        std::string const binaire = SERVEUR_WIFI_ESSAI;
        std::vector<std::string> arguments { binaire, "--serveur-wifi", "--adresse", "127.0.0.1", "--port",
            "0", "--instantane", (m_dossier / "instantane.json").string() };
        std::vector<std::string> environnement { "XDG_DATA_HOME=" + (m_dossier / "donnees").string(),
            "HOME=" + m_dossier.string() };
        if (!options.prechargement.empty()) {
            environnement.push_back("LD_PRELOAD=" + options.prechargement);
            environnement.push_back("KALUMO_ECHEC=" + options.echec);
        }
        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environnement)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        auto const erreurs = (m_dossier / "erreurs").string();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe between fork and exec.
            if (options.limite_fichiers) {
                rlimit limite { options.limite_fichiers, options.limite_fichiers };
                ::setrlimit(RLIMIT_NOFILE, &limite);
            }
            ::dup2(tube[1], 1);
            int fichier = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fichier >= 0)
                ::dup2(fichier, 2);
            ::close(tube[0]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(tube[1]);
        m_sortie = tube[0];
        auto ligne = lire_ligne();
        auto etat = json::parse(ligne, nullptr, false);
        if (etat.is_object() && etat.contains("port"))
            m_port = etat["port"].get<std::uint16_t>();
    }
    ~ServeurReel()
    {
        arreter();
        if (m_sortie >= 0)
            ::close(m_sortie);
    }
    ServeurReel(ServeurReel const&) = delete;
    ServeurReel& operator=(ServeurReel const&) = delete;

    std::uint16_t port() const { return m_port; }

    // SIGTERM, then the exit status (SIGKILL after 10 s: a server that does not stop fails the test).
    int arreter()
    {
        if (m_pid <= 0)
            return m_statut;
        ::kill(m_pid, SIGTERM);
        int statut = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &statut, WNOHANG) == m_pid) {
                m_pid = 0;
                m_statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
                return m_statut;
            }
            ::usleep(50'000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &statut, 0);
        m_pid = 0;
        m_statut = -1;
        return m_statut;
    }

    // What the process wrote on its error output.
    std::string erreurs() const
    {
        std::ifstream fichier(m_dossier / "erreurs");
        std::stringstream texte;
        texte << fichier.rdbuf();
        return texte.str();
    }

    std::filesystem::path chemin_etat() const
    {
        return m_dossier / "donnees" / "KALUMO" / "com.kalumo.app" / "wifi_state.json";
    }

    json etat_fichier() const
    {
        std::ifstream fichier(chemin_etat(), std::ios::binary);
        std::stringstream texte;
        texte << fichier.rdbuf();
        return json::parse(texte.str(), nullptr, false);
    }

private:
    // The first line of standard output (the state record), or "" when none comes within 10 s.
    std::string lire_ligne()
    {
        std::string ligne;
        auto fin = kalumo::plateforme::Horloge::now() + std::chrono::seconds(10);
        while (kalumo::plateforme::Horloge::now() < fin) {
            pollfd attente { m_sortie, POLLIN, 0 };
            if (::poll(&attente, 1, 100) <= 0)
                continue;
            char c;
            if (::read(m_sortie, &c, 1) != 1)
                break;
            if (c == '\n')
                return ligne;
            ligne += c;
        }
        return {};
    }

    std::filesystem::path m_dossier;
    pid_t m_pid = 0;
    int m_statut = -1;
    int m_sortie = -1;
    std::uint16_t m_port = 0;
};

// A connection to 127.0.0.1:`port` from the loopback address `source`.
inline std::optional<kalumo::plateforme::Socket> connecter_depuis(
    std::string const& source, std::uint16_t port)
{
    kalumo::plateforme::Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in locale {};
    locale.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &locale.sin_addr);
    sockaddr_in serveur {};
    serveur.sin_family = AF_INET;
    serveur.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &serveur.sin_addr);
    auto fd = static_cast<int>(client.poignee());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&serveur), sizeof serveur) != 0)
        return std::nullopt;
    return client;
}

inline ReponseBrute requete_depuis(std::string const& source, std::uint16_t port, std::string const& methode,
    std::string const& cible, std::string const& corps = {}, std::string const& jeton = {})
{
    auto client = connecter_depuis(source, port);
    if (!client)
        return {};
    std::string octets = methode + " " + cible + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!jeton.empty())
        octets += "Authorization: Bearer " + jeton + "\r\n";
    octets += "Content-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
    client->ecrire_tout(octets, kalumo::plateforme::Horloge::now() + std::chrono::seconds(10));
    return lire_jusqua_fermeture(*client);
}

} // namespace essai

#pragma once

// A small HTTP/1.1 listener: one request per connection, one thread per connection, every answer
// closes the connection. The handler receives the parsed request and returns the answer; it runs on
// the connection's thread, so it must be thread-safe.
//
//   OptionsServeur options;           // adresse "127.0.0.1", port 0 (system-chosen)
//   auto serveur = ServeurHttp::demarrer(options, [](Requete const& r) { return reponse_texte(200, r.chemin); });
//   if (!serveur) std::cerr << serveur.erreur();
//   serveur.valeur()->port();         // the bound port
//   serveur.valeur()->arreter();      // stops accepting; the destructor also waits for connections
//
// With `ports_essayes` = n the ports port … port + n − 1 are tried in order, then a system-chosen one.
// The listener stops when `arreter` is called or when the shared flag `actif` goes false.

#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"
#include "commun/resultat.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kalumo::http {

// Time allowed for the whole request head, counted from the accept.
inline constexpr std::chrono::seconds DELAI_ENTETE { 5 };
// Time allowed for each read of the body and each write of the answer (without progress).
inline constexpr std::chrono::seconds DELAI_LECTURE_ECRITURE { 5 };
// Time allowed for the whole answer, whatever the pace of the reader (a snapshot to a slow phone).
inline constexpr std::chrono::seconds DELAI_REPONSE { 120 };
// Time allowed for the whole body, whatever the pace of its bytes.
inline constexpr std::chrono::seconds DELAI_CORPS { 60 };
// How long the accept loop waits before it reads the flag `actif` again.
inline constexpr std::chrono::milliseconds INTERVALLE_ACCEPT { 30 };
// Connections handled at once (one thread and one descriptor each): half the process's open-file
// limit, but at least CONNEXIONS_MIN and at most CONNEXIONS_MAX.
inline constexpr std::size_t CONNEXIONS_MIN = 256;
inline constexpr std::size_t CONNEXIONS_MAX = 2048;
inline constexpr std::size_t DIVISEUR_LIMITE_FICHIERS = 2;
// How long a closed answer waits for the peer to close its side.
inline constexpr std::chrono::milliseconds DELAI_FERMETURE { 500 };

using Gestionnaire = std::function<Reponse(Requete const&)>;

struct OptionsServeur {
    std::string adresse = "127.0.0.1";
    std::uint16_t port = 0;
    std::uint16_t ports_essayes = 1;
    // 0: computed from the open-file limit (see CONNEXIONS_MIN).
    std::size_t connexions_max = 0;
    std::chrono::milliseconds delai_entete = DELAI_ENTETE;
    // Start of the error when no port at all can be opened; followed by the system's text.
    std::string message_ouverture = "Impossible d'ouvrir le port local : ";
};

// The connection cap for a given open-file limit.
std::size_t connexions_max_pour(std::size_t limite_fichiers);

class ServeurHttp {
public:
    static Resultat<std::unique_ptr<ServeurHttp>> demarrer(OptionsServeur const& options, Gestionnaire gestionnaire,
        std::shared_ptr<std::atomic<bool>> actif = nullptr);
    ~ServeurHttp();
    ServeurHttp(ServeurHttp const&) = delete;
    ServeurHttp& operator=(ServeurHttp const&) = delete;

    std::uint16_t port() const { return m_port; }
    std::size_t connexions_max() const { return m_connexions_max; }
    // Clears `actif` and waits for the accept loop to end (within INTERVALLE_ACCEPT). Connections in
    // flight finish on their own threads; the destructor waits for them.
    void arreter();
    void attendre_connexions();

    struct Partage;

private:
    ServeurHttp() = default;
    std::uint16_t m_port = 0;
    std::size_t m_connexions_max = 0;
    std::shared_ptr<Partage> m_partage;
    std::thread m_ecoute;
};

} // namespace kalumo::http

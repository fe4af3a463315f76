#pragma once

// The one HTTP/1.1 listener of the host, used by the collaboration server and by browser mode: one
// request per connection, every answer closes the connection. Worker threads of the listener's own
// wait on it; each connection is accepted by one of them and served by it from start to end, and the
// worker then waits for the next one. One worker more than the connections being served waits at
// any time (a new one is started when the last waiting one takes a connection), and a worker ends
// after a while without work. Limits and deadlines are options; the handler sees the head first (to
// refuse before any body is read, and to say how large a body its route takes), then the whole
// request. It runs on a worker thread, several at once, so it must be thread-safe.
//
//   OptionsServeur options;           // adresse "127.0.0.1", port 0 (system-chosen)
//   auto serveur = ServeurHttp::demarrer(options, [](Requete const& r) { return reponse_texte(200, r.chemin); });
//   if (!serveur) std::cerr << serveur.erreur();
//   serveur.valeur()->port();         // the bound port
//   serveur.valeur()->arreter();      // stops accepting, ends the connections and joins the threads
//
// With `ports_essayes` = n the ports port … port + n − 1 are tried in order, then a system-chosen one.
// The listener stops accepting when `arreter` is called or when the shared flag `actif` goes false;
// its port is given back by `arreter`.
//
// Answers of the layer itself: 400 for a malformed head, 431 for a head over TAILLE_MAX_ENTETE, 413 for
// a body longer than its route takes. A peer that stalls, closes early or cuts its body short is closed
// without an answer.

#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"
#include "commun/resultat.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace kalumo::http {

// The errors of a listener bound but not usable, followed by the system's text.
inline constexpr char const* MESSAGE_ADRESSE_LOCALE = "Adresse locale indisponible : ";
inline constexpr char const* MESSAGE_CONFIGURATION_SOCKET = "Configuration socket impossible : ";

// A worker thread that waited `delai_fil_inactif` without a connection ends, unless it is one of the
// last FILS_GARDES: a burst of clients leaves no crowd of idle threads behind, and the usual load
// finds its threads ready.
inline constexpr std::size_t FILS_GARDES = 4;
// Connections handled at once (one thread and one descriptor each) when the options leave it to the
// server: half the process's open-file limit, but at least CONNEXIONS_MIN and at most CONNEXIONS_MAX.
inline constexpr std::size_t CONNEXIONS_MIN = 256;
inline constexpr std::size_t CONNEXIONS_MAX = 2048;
inline constexpr std::size_t DIVISEUR_LIMITE_FICHIERS = 2;
// How long a closed answer waits for the peer to close its side, and how much of what it still sends
// (a body refused from its head) is read and dropped meanwhile: twice the largest body a route takes,
// so that a client whose honest request was refused still reads its answer. A body announced larger
// is not read at all, and a client that sends more is cut off at the deadline: dropping megabytes per
// connection would let a few hostile clients eat the processor.
inline constexpr std::chrono::milliseconds DELAI_FERMETURE { 500 };
inline constexpr std::size_t VIDANGE_MAX = 1024 * 1024;

struct OptionsServeur {
    std::string adresse = "127.0.0.1";
    std::uint16_t port = 0;
    std::uint16_t ports_essayes = 1;
    // 0: computed from the open-file limit (see CONNEXIONS_MIN).
    std::size_t connexions_max = 0;
    // Connections one peer address may hold at once; 0: no cap of its own (the loopback listener,
    // whose every client is the machine itself). A connection over it is closed without an answer.
    std::size_t connexions_par_adresse = 0;
    // The whole request head, counted from the accept.
    std::chrono::milliseconds delai_entete { 5000 };
    // Each read of the body and each write of the answer, without progress.
    std::chrono::milliseconds delai_inactivite { 5000 };
    // The whole body, whatever the pace of its bytes.
    std::chrono::milliseconds delai_corps { 60'000 };
    // The whole answer, whatever the pace of the reader (a snapshot to a slow phone).
    std::chrono::milliseconds delai_reponse { 120'000 };
    // The body a request may carry when the handler does not say otherwise.
    std::size_t corps_max = 16 * 1024;
    // How long a worker thread with nothing to do waits for a connection before it ends.
    std::chrono::milliseconds delai_fil_inactif { 10'000 };
    // Answers gzipped for clients that accept it (see compression.hpp); off on the loopback.
    bool compresser = false;
    // Start of the error when no port at all can be opened; followed by the system's text.
    std::string message_ouverture = "Impossible d'ouvrir le port local : ";
};

// What the handler decides from the head alone.
struct Examen {
    std::optional<Reponse> refus; // answered at once; the body is never read
    std::size_t corps_max = 0; // the longest body this request may carry
};

struct Gestionnaire {
    // May be empty: every request may then carry `OptionsServeur::corps_max`.
    std::function<Examen(Requete const&)> examiner;
    std::function<Reponse(Requete const&)> traiter;

    Gestionnaire() = default;
    Gestionnaire(std::function<Examen(Requete const&)> examen, std::function<Reponse(Requete const&)> traitement)
        : examiner(std::move(examen))
        , traiter(std::move(traitement))
    {
    }
    template<typename F>
        requires std::is_invocable_r_v<Reponse, F&, Requete const&>
    Gestionnaire(F traitement) // NOLINT: a plain function of the request is a handler
        : traiter(std::move(traitement))
    {
    }
};

// The connection cap for a given open-file limit.
std::size_t connexions_max_pour(std::size_t limite_fichiers);

class ServeurHttp {
public:
    static Resultat<std::unique_ptr<ServeurHttp>> demarrer(OptionsServeur const& options, Gestionnaire gestionnaire,
        std::shared_ptr<std::atomic<bool>> actif = nullptr);
    // The same, for a handler that needs the bound port: `preparer` makes it before the first accept.
    static Resultat<std::unique_ptr<ServeurHttp>> demarrer_sur_port(OptionsServeur const& options,
        std::function<Gestionnaire(std::uint16_t port)> const& preparer, std::shared_ptr<std::atomic<bool>> actif = nullptr);
    // Stops, as `arreter` does.
    ~ServeurHttp();
    ServeurHttp(ServeurHttp const&) = delete;
    ServeurHttp& operator=(ServeurHttp const&) = delete;

    std::uint16_t port() const { return m_port; }
    std::size_t connexions_max() const { return m_connexions_max; }
    // Connections accepted and not ended yet (served now or waiting for a worker).
    std::size_t connexions() const;
    // Worker threads started since the start, and those running now (serving or waiting for work).
    std::size_t fils_demarres() const;
    std::size_t fils() const;
    // Clears `actif` and ends every connection and worker: each wait on a socket gives up within
    // plateforme::TRANCHE_ATTENTE, and every thread is joined before this returns, then the listener
    // is closed. A handler already running finishes first.
    void arreter();

    struct Partage;

private:
    ServeurHttp() = default;
    std::uint16_t m_port = 0;
    std::size_t m_connexions_max = 0;
    std::shared_ptr<Partage> m_partage;
};

} // namespace kalumo::http

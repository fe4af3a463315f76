#pragma once

// Plain TCP sockets for the HTTP layer, behind a small interface so that the server code builds
// without any OS header (sockets.cpp holds the POSIX calls). Every call returns a Resultat with the
// system's error text; a Socket closes its descriptor when it goes out of scope.
//
//   auto s = kalumo::plateforme::ecouter_tcp("127.0.0.1", 8080);   // bound, listening
//   kalumo::plateforme::preparer_acceptations(s.valeur());         // accepts from several threads
//   auto c = kalumo::plateforme::accepter(s.valeur());             // Socket, or EtatAccept::vide
//   c.connexion.surveiller(&arret);                                 // waits end soon after `arret`
//   c.connexion.lire_avant(tampon, max, echeance);                 // poll-bounded read

#include "commun/resultat.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kalumo::plateforme {

using Horloge = std::chrono::steady_clock;

// While a stop flag is watched, waits are cut in slices of this length so that they see it set.
inline constexpr std::chrono::milliseconds TRANCHE_ATTENTE { 100 };

struct Accept;

class Socket {
public:
    // The system's handle (a descriptor here, a SOCKET elsewhere), -1 when there is none.
    using Poignee = std::intptr_t;
    static constexpr Poignee INVALIDE = -1;

    Socket() = default;
    explicit Socket(Poignee poignee)
        : m_poignee(poignee)
    {
    }
    ~Socket() { fermer(); }
    Socket(Socket&& autre) noexcept
        : m_poignee(autre.m_poignee)
        , m_attente(autre.m_attente)
        , m_arret(autre.m_arret)
    {
        autre.m_poignee = INVALIDE;
        autre.m_attente = INVALIDE;
    }
    Socket& operator=(Socket&& autre) noexcept;
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;

    bool valide() const { return m_poignee != INVALIDE; }
    Poignee poignee() const { return m_poignee; }
    void fermer();

    // Every wait of this socket ends (as a failure) within TRANCHE_ATTENTE once `*arret` is true.
    // The flag must outlive the socket's use.
    void surveiller(std::atomic<bool> const* arret) { m_arret = arret; }

    // Port of the local address the socket is bound to.
    Resultat<std::uint16_t> port_local() const;

    // Reads what is available (at most `max` bytes), waiting until `echeance` at the latest.
    // 0 bytes means the peer closed; an error, the deadline or the stop flag gives an Echec.
    Resultat<std::size_t> lire_avant(char* tampon, std::size_t max, Horloge::time_point echeance);
    // Writes everything; fails (false) when the peer takes no bytes for `inactivite`, when `echeance`
    // passes first, or when the stop flag is set. `delai` (when given) tells a wait that ran out from
    // an error of the connection.
    bool ecrire_tout(std::string_view octets, std::chrono::milliseconds inactivite, Horloge::time_point echeance,
        bool* delai = nullptr);
    bool ecrire_tout(std::string_view octets, Horloge::time_point echeance)
    {
        return ecrire_tout(octets, std::chrono::hours(1), echeance);
    }
    // Ends the sending side (the peer reads the end of the stream).
    void fermer_envoi();
    // When the peer sent more than was read: ends the sending side, then reads and drops what comes
    // until the peer closes, `echeance` or `octets_max` bytes. Closing with unread bytes would reset
    // the connection and could lose the answer; a peer that sends more than that loses it.
    void terminer(Horloge::time_point echeance, std::size_t octets_max);
    // Waits for the socket to be readable (lecture) or writable until `echeance`: 1 ready, 0 not in
    // time (or stopped), -1 error.
    int attendre(bool lecture, Horloge::time_point echeance);

private:
    // True when the peer sent bytes not read yet (never waits); the sending side is then ended.
    bool fermer_envoi_si_non_lu();

    Poignee m_poignee = INVALIDE;
    // A listener's own wait for connections where the system needs one (an event on Windows).
    Poignee m_attente = INVALIDE;
    std::atomic<bool> const* m_arret = nullptr;

    friend Resultat<Rien> preparer_acceptations(Socket& ecoute);
    friend Accept accepter(Socket& ecoute);
};

// Opens a TCP listener on the IPv4 address (dotted text) and port (0: chosen by the system). The
// connections it accepts send small writes at once (no Nagle delay), a setting they take from the
// listener rather than each from a call of its own. The error text is the system's ("Address already
// in use", ...).
Resultat<Socket> ecouter_tcp(std::string const& adresse, std::uint16_t port);

// Connects to an IPv4 address and port (blocking; used by tests and tools as a client).
Resultat<Socket> connecter_tcp(std::string const& adresse, std::uint16_t port);

// Why a connection could not be opened, for the caller to say in its own words; `texte` is the
// system's.
enum class RaisonEchecConnexion { adresse, refusee, delai, injoignable, autre };
struct EchecConnexion {
    RaisonEchecConnexion raison;
    std::string texte;
};
// Opens a TCP connection to a numeric address (IPv4 or IPv6) and port, waiting at most `delai` (a
// peer that is off answers nothing). The socket comes back non-blocking.
std::variant<Socket, EchecConnexion> connecter_avant(
    std::string const& adresse, std::uint16_t port, std::chrono::milliseconds delai);

enum class EtatAccept { connexion, vide, erreur };
struct Accept {
    EtatAccept etat;
    Socket connexion;
    std::string adresse_distante; // the peer's IPv4 address as dotted text
};
// Makes a listener ready for `accepter`: several threads may then wait on it at once, and each
// connection wakes one of them only.
Resultat<Rien> preparer_acceptations(Socket& ecoute);
// Accepts one connection, waiting for one at most about TRANCHE_ATTENTE (EtatAccept::vide when none
// came). The connection's reads and writes never wait past their deadlines.
Accept accepter(Socket& ecoute);

// The local IPv4 address the system would use to reach the LAN (no packet is sent), or
// "127.0.0.1" when there is none.
std::string adresse_annoncee();

// The soft limit on open files of this process (after trying to raise it to its hard limit).
std::size_t limite_fichiers_ouverts();

} // namespace kalumo::plateforme

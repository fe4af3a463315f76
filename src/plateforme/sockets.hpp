#pragma once

// Plain TCP/UDP sockets for the HTTP layer, behind a small interface so that the server code builds
// without any OS header. Every call returns a Resultat with the system's error text; a Socket closes
// its descriptor when it goes out of scope.
//
//   auto s = kalumo::plateforme::ecouter_tcp("127.0.0.1", 8080);   // bound, listening, non-blocking
//   auto c = kalumo::plateforme::accepter(s.valeur());             // Socket, or AttenteAccept::vide
//   c->lire_avant(tampon, echeance);                                // poll-bounded read

#include "commun/resultat.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::plateforme {

using Horloge = std::chrono::steady_clock;

class Socket {
public:
    Socket() = default;
    explicit Socket(int descripteur)
        : m_descripteur(descripteur)
    {
    }
    ~Socket() { fermer(); }
    Socket(Socket&& autre) noexcept
        : m_descripteur(autre.m_descripteur)
    {
        autre.m_descripteur = -1;
    }
    Socket& operator=(Socket&& autre) noexcept;
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;

    bool valide() const { return m_descripteur >= 0; }
    int descripteur() const { return m_descripteur; }
    void fermer();

    // Port of the local address the socket is bound to.
    Resultat<std::uint16_t> port_local() const;
    Resultat<Rien> mettre_non_bloquant();

    // Reads what is available (at most `max` bytes), waiting until `echeance` at the latest.
    // 0 bytes means the peer closed; an error or the deadline gives an Echec.
    Resultat<std::size_t> lire_avant(char* tampon, std::size_t max, Horloge::time_point echeance);
    // Writes everything; fails (false) when the peer takes no bytes for `inactivite` or when
    // `echeance` passes first.
    bool ecrire_tout(std::string_view octets, std::chrono::milliseconds inactivite, Horloge::time_point echeance);
    bool ecrire_tout(std::string_view octets, Horloge::time_point echeance)
    {
        return ecrire_tout(octets, std::chrono::hours(1), echeance);
    }
    // When the peer sent more than was read: ends the sending side, then reads and drops what comes
    // until the peer closes or `echeance`. Closing with unread bytes would reset the connection and
    // could lose the answer.
    void terminer(Horloge::time_point echeance);

private:
    int m_descripteur = -1;
};

// Opens a TCP listener on the IPv4 address (dotted text) and port (0: chosen by the system),
// non-blocking. The error text is the system's ("Address already in use", ...).
Resultat<Socket> ecouter_tcp(std::string const& adresse, std::uint16_t port);

// Connects to an IPv4 address and port (blocking; used by tests and tools as a client).
Resultat<Socket> connecter_tcp(std::string const& adresse, std::uint16_t port);

enum class EtatAccept { connexion, vide, erreur };
struct Accept {
    EtatAccept etat;
    Socket connexion;
};
// Accepts one waiting connection (returned in blocking mode) without waiting.
Accept accepter(Socket& ecoute);
// Waits until the listener has a connection waiting or `delai` passed.
void attendre_connexion(Socket& ecoute, std::chrono::milliseconds delai);

// The local IPv4 address the system would use to reach the LAN (no packet is sent), or
// "127.0.0.1" when there is none.
std::string adresse_annoncee();

// The soft limit on open files of this process (after trying to raise it to its hard limit).
std::size_t limite_fichiers_ouverts();

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it starts afterwards; call it
// first in main. `attendre_signal_fin` then waits for one of them.
void bloquer_signaux_fin();
void attendre_signal_fin();

} // namespace kalumo::plateforme

/*
 * POSIX implementation of the socket interface, where each call wraps a system call and turns
 * errno into the system's text through strerror. A Socket owns one descriptor and closes it when
 * it is destroyed or moved over. Reads, writes and connecter_avant try the non-blocking call first
 * and fall back on attendre, which polls in slices of TRANCHE_ATTENTE while a stop flag is
 * watched, so every wait honours both its deadline and the flag. A listener from ecouter_tcp gets
 * a receive timeout from preparer_acceptations before it is used; accepter then returns vide each
 * time that timeout runs out, so callers loop on it.
 */
#include "plateforme/sockets.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kalumo::plateforme {

namespace {

std::string texte_erreur(int numero)
{
    return std::strerror(numero);
}

// Clamped to [0, 60000] to fit poll's int timeout: a deadline 90 s away gives 60000 and the
// caller's loop polls again, and a past deadline gives 0, a check that does not wait.
int millisecondes_restantes(Horloge::time_point echeance)
{
    auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - Horloge::now()).count();
    if (reste <= 0)
        return 0;
    return reste > 60'000 ? 60'000 : static_cast<int>(reste);
}

int fd(Socket::Poignee poignee)
{
    return static_cast<int>(poignee);
}

// The whole struct is zeroed first so no padding holds stray bytes; false for any text inet_pton
// does not read as dotted IPv4, such as a host name or "::1".
bool adresse_ipv4(std::string const& texte, std::uint16_t port, sockaddr_in& adresse)
{
    std::memset(&adresse, 0, sizeof adresse);
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    return inet_pton(AF_INET, texte.c_str(), &adresse.sin_addr) == 1;
}

} // namespace

// Self-assignment is skipped, or the socket would close its own descriptor; the source is left
// invalid so that only one object ever closes it.
Socket& Socket::operator=(Socket&& autre) noexcept
{
    if (this != &autre) {
        fermer();
        m_poignee = autre.m_poignee;
        m_attente = autre.m_attente;
        m_arret = autre.m_arret;
        autre.m_poignee = INVALIDE;
        autre.m_attente = INVALIDE;
    }
    return *this;
}

// Resetting to INVALIDE turns a second call, or the destructor after an explicit close, into a
// no-op.
void Socket::fermer()
{
    if (m_poignee != INVALIDE) {
        ::close(fd(m_poignee));
        m_poignee = INVALIDE;
    }
}

Resultat<std::uint16_t> Socket::port_local() const
{
    sockaddr_in adresse {};
    socklen_t taille = sizeof adresse;
    if (::getsockname(fd(m_poignee), reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
        return echec(texte_erreur(errno));
    return static_cast<std::uint16_t>(ntohs(adresse.sin_port));
}

// With a stop flag, each poll lasts at most TRANCHE_ATTENTE, so a flag set mid-wait is seen within
// 100 ms. A deadline 5 s away then gives up to 50 polls of 100 ms each.
int Socket::attendre(bool lecture, Horloge::time_point echeance)
{
    for (;;) {
        if (m_arret && m_arret->load())
            return 0;
        auto limite = m_arret ? std::min(echeance, Horloge::now() + TRANCHE_ATTENTE) : echeance;
        pollfd attente { fd(m_poignee), static_cast<short>(lecture ? POLLIN : POLLOUT), 0 };
        int pret = ::poll(&attente, 1, millisecondes_restantes(limite));
        // A signal that cuts poll short is not a failure: retry, with the time left computed again
        // from echeance.
        if (pret < 0 && errno == EINTR)
            continue;
        if (pret < 0)
            return -1;
        if (pret > 0)
            return 1;
        // A slice that ran out only loops again; returning 0 happens only at the real deadline.
        if (Horloge::now() >= echeance)
            return 0;
    }
}

Resultat<std::size_t> Socket::lire_avant(char* tampon, std::size_t max, Horloge::time_point echeance)
{
    // The bytes are usually there already: read first, and wait only when there is nothing yet.
    for (;;) {
        // Checked before every attempt, so a peer that keeps sending still cannot hold the loop
        // past the flag or the deadline.
        if ((m_arret && m_arret->load()) || Horloge::now() >= echeance)
            return echec("délai dépassé");
        auto lus = ::recv(fd(m_poignee), tampon, max, MSG_DONTWAIT);
        if (lus >= 0)
            return static_cast<std::size_t>(lus);
        // Real errors end at once; EINTR retries the read, and EAGAIN means nothing has arrived
        // yet, so the loop waits for readability.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return echec(texte_erreur(errno));
        if (errno == EINTR)
            continue;
        // After a 1 the loop goes back to recv, which then reports data, the end of the stream (0)
        // or the error that woke poll.
        int pret = attendre(true, echeance);
        if (pret < 0)
            return echec(texte_erreur(errno));
        if (pret == 0)
            return echec("délai dépassé");
    }
}

bool Socket::ecrire_tout(
    std::string_view octets, std::chrono::milliseconds inactivite, Horloge::time_point echeance, bool* delai)
{
    if (delai)
        *delai = false;
    // As for reads: write first, wait only for a peer whose buffers are full. MSG_DONTWAIT keeps a
    // large write on a blocking socket from waiting until every byte is taken.
    while (!octets.empty()) {
        if ((m_arret && m_arret->load()) || Horloge::now() >= echeance)
            return false;
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        // A partial write only drops what was taken: 100000 bytes with 65536 accepted leaves 34464
        // for the next pass.
        auto ecrits = ::send(fd(m_poignee), octets.data(), octets.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (ecrits > 0) {
            octets.remove_prefix(static_cast<std::size_t>(ecrits));
            continue;
        }
        if (ecrits == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (errno == EINTR)
            continue;
        // Each wait is capped at inactivite from now, counted again after every send that took
        // bytes. With inactivite 5 s and echeance 60 s, a peer that takes bytes every 2 s goes on
        // until 60 s, while one that takes nothing fails after 5 s.
        int const pret = attendre(false, std::min(echeance, Horloge::now() + inactivite));
        if (pret <= 0) {
            // True for a wait that ran out or was stopped, false when poll itself failed.
            if (delai)
                *delai = pret == 0;
            return false;
        }
    }
    return true;
}

void Socket::fermer_envoi()
{
    ::shutdown(fd(m_poignee), SHUT_WR);
}

bool Socket::fermer_envoi_si_non_lu()
{
    // A peek, not a poll: one call, and the end of the stream (0) leaves nothing unread.
    char octet = 0;
    // Also false when recv fails, as with EAGAIN when nothing is pending.
    if (::recv(fd(m_poignee), &octet, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
        return false;
    return ::shutdown(fd(m_poignee), SHUT_WR) == 0;
}

Resultat<Socket> ecouter_tcp(std::string const& adresse_texte, std::uint16_t port)
{
    sockaddr_in adresse {};
    if (!adresse_ipv4(adresse_texte, port, adresse))
        return echec("adresse IPv4 invalide : " + adresse_texte);
    // SOCK_CLOEXEC keeps programs that this process execs from inheriting the listener.
    Socket ecoute(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!ecoute.valide())
        return echec(texte_erreur(errno));
    // Lets a restarted server take its port back while old connections linger in TIME_WAIT; two live
    // listeners still cannot share a port.
    int oui = 1;
    ::setsockopt(fd(ecoute.poignee()), SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    // Taken by every accepted connection.
    ::setsockopt(fd(ecoute.poignee()), IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
    // With port 0 the system picks a free port; port_local reads it back.
    if (::bind(fd(ecoute.poignee()), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
        return echec(texte_erreur(errno));
    if (::listen(fd(ecoute.poignee()), SOMAXCONN) != 0)
        return echec(texte_erreur(errno));
    return ecoute;
}

Resultat<Socket> connecter_tcp(std::string const& adresse_texte, std::uint16_t port)
{
    sockaddr_in adresse {};
    if (!adresse_ipv4(adresse_texte, port, adresse))
        return echec("adresse IPv4 invalide : " + adresse_texte);
    Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client.valide())
        return echec(texte_erreur(errno));
    if (::connect(fd(client.poignee()), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
        return echec(texte_erreur(errno));
    return client;
}

std::variant<Socket, EchecConnexion> connecter_avant(
    std::string const& adresse, std::uint16_t port, std::chrono::milliseconds delai)
{
    addrinfo indices {};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    indices.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* trouvees = nullptr;
    auto const service = std::to_string(port);
    // Port 0 is refused before any lookup. AI_NUMERICHOST does no name resolution, so a name such
    // as "localhost" fails with RaisonEchecConnexion::adresse.
    if (port == 0 || ::getaddrinfo(adresse.c_str(), service.c_str(), &indices, &trouvees) != 0 || !trouvees)
        return EchecConnexion { RaisonEchecConnexion::adresse, {} };
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> garde(trouvees, ::freeaddrinfo);
    auto const echec_de = [](int code) {
        auto const raison = code == ECONNREFUSED ? RaisonEchecConnexion::refusee
            : code == ETIMEDOUT                  ? RaisonEchecConnexion::delai
            : code == EHOSTUNREACH || code == ENETUNREACH ? RaisonEchecConnexion::injoignable
                                                          : RaisonEchecConnexion::autre;
        return EchecConnexion { raison, texte_erreur(code) };
    };
    // Only the first address returned is tried. The socket is non-blocking, so connect returns at
    // once with EINPROGRESS and attendre bounds the wait.
    Socket s(::socket(trouvees->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valide())
        return echec_de(errno);
    if (::connect(fd(s.poignee()), trouvees->ai_addr, trouvees->ai_addrlen) == 0)
        return s;
    if (errno != EINPROGRESS)
        return echec_de(errno);
    // Writable means the handshake has ended, with success or failure; SO_ERROR tells which. A
    // fresh socket watches no stop flag, so a 0 here can only be the deadline.
    int const pret = s.attendre(false, Horloge::now() + delai);
    if (pret == 0)
        return echec_de(ETIMEDOUT);
    int code = 0;
    socklen_t taille = sizeof code;
    // When poll or getsockopt failed, errno stands in as the connection's error code.
    if (pret < 0 || ::getsockopt(fd(s.poignee()), SOL_SOCKET, SO_ERROR, &code, &taille) != 0)
        code = errno;
    if (code != 0)
        return echec_de(code);
    return s;
}

Resultat<Rien> preparer_acceptations(Socket& ecoute)
{
    // The listener stays blocking: threads waiting in accept are woken one per connection, where
    // threads waiting in poll would all wake for each one. The receive timeout bounds each wait.
    timeval tranche {};
    // Only tv_usec is set, with tv_sec left at 0: TRANCHE_ATTENTE of 100 ms gives 100000 µs.
    tranche.tv_usec = std::chrono::microseconds(TRANCHE_ATTENTE).count();
    if (::setsockopt(fd(ecoute.poignee()), SOL_SOCKET, SO_RCVTIMEO, &tranche, sizeof tranche) != 0)
        return echec(texte_erreur(errno));
    return Rien {};
}

Accept accepter(Socket& ecoute)
{
    sockaddr_in distante {};
    socklen_t taille = sizeof distante;
    // accept4 sets close-on-exec in the same call as the accept.
    int connexion = ::accept4(fd(ecoute.poignee()), reinterpret_cast<sockaddr*>(&distante), &taille, SOCK_CLOEXEC);
    if (connexion >= 0) {
        char texte[INET_ADDRSTRLEN] = {};
        // adresse_distante stays empty when the peer is not IPv4 or its address cannot be turned
        // into text.
        if (distante.sin_family != AF_INET || !::inet_ntop(AF_INET, &distante.sin_addr, texte, sizeof texte))
            texte[0] = '\0';
        return { EtatAccept::connexion, Socket(connexion), texte };
    }
    // The wait ran out, a signal came, or the peer left before it was accepted.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return { EtatAccept::vide, Socket(), {} };
    // Any other errno, such as running out of descriptors, is reported as erreur.
    return { EtatAccept::erreur, Socket(), {} };
}

std::string adresse_annoncee()
{
    // Tried in order; the first that yields a usable local address wins.
    static char const* const candidats[] = { "192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1",
        "10.0.0.1", "172.16.0.1", "8.8.8.8" };
    for (auto const* candidat : candidats) {
        Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!udp.valide())
            continue;
        sockaddr_in local {};
        // Bound to any address on port 0 before connect, so that the system picks both.
        if (!adresse_ipv4("0.0.0.0", 0, local)
            || ::bind(fd(udp.poignee()), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            continue;
        sockaddr_in cible {};
        adresse_ipv4(candidat, 80, cible);
        // "connect" on UDP sends nothing: it only makes the system pick the outgoing interface.
        if (::connect(fd(udp.poignee()), reinterpret_cast<sockaddr*>(&cible), sizeof cible) != 0)
            continue;
        sockaddr_in choisie {};
        socklen_t taille = sizeof choisie;
        if (::getsockname(fd(udp.poignee()), reinterpret_cast<sockaddr*>(&choisie), &taille) != 0
            || choisie.sin_family != AF_INET)
            continue;
        std::uint32_t ip = ntohl(choisie.sin_addr.s_addr);
        if ((ip >> 24) == 127 || ip == 0 || (ip >> 16) == 0xA9FE)
            continue;
        char texte[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &choisie.sin_addr, texte, sizeof texte))
            return texte;
    }
    // Reached only when every candidate failed or was skipped.
    return "127.0.0.1";
}

std::size_t limite_fichiers_ouverts()
{
    rlimit limite {};
    // When the limit cannot be read, 1024 is assumed.
    if (::getrlimit(RLIMIT_NOFILE, &limite) != 0)
        return 1024;
    if (limite.rlim_cur < limite.rlim_max) {
        rlimit relevee = limite;
        // The soft limit goes up to the hard one, or to 65536 when the hard limit is unlimited: a
        // soft 1024 with a hard 524288 becomes 524288. If setrlimit fails, the old value is kept.
        relevee.rlim_cur = limite.rlim_max == RLIM_INFINITY ? 65536 : limite.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &relevee) == 0)
            limite = relevee;
    }
    if (limite.rlim_cur == RLIM_INFINITY)
        return 65536;
    return static_cast<std::size_t>(limite.rlim_cur);
}

} // namespace kalumo::plateforme

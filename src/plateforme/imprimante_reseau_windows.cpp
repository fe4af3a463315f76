/*
 * Sends bytes to a network receipt printer over raw TCP with Winsock. The numeric address is
 * resolved with getaddrinfo, a non-blocking socket is opened, and both the connect and each
 * blocked send wait through WSAPoll with the delays of DelaisReseau. Each connection failure
 * becomes one Winsock error code that echec_connexion turns into French text naming the printer
 * and what to check. Winsock is started once per process, and SocketImprimante closes the socket
 * when envoyer_reseau returns.
 */
#include "plateforme/imprimantes.hpp"
#include "plateforme/systeme_windows.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace kalumo::plateforme {

namespace {

    using Horloge = std::chrono::steady_clock;

    // Owns one socket and closes it on destruction unless it is INVALID_SOCKET; copying is deleted
    // so that two owners never close the same socket.
    class SocketImprimante {
    public:
        explicit SocketImprimante(SOCKET s)
            : m_s(s)
        {
        }
        ~SocketImprimante()
        {
            if (m_s != INVALID_SOCKET)
                ::closesocket(m_s);
        }
        SocketImprimante(SocketImprimante const&) = delete;
        SocketImprimante& operator=(SocketImprimante const&) = delete;
        SOCKET s() const { return m_s; }

    private:
        SOCKET m_s;
    };

    // 1 writable, 0 not in time, -1 error (the connection failed: its code is in SO_ERROR).
    int attendre_ecriture(SOCKET s, std::chrono::milliseconds delai)
    {
        WSAPOLLFD attente { s, POLLWRNORM, 0 };
        // The delay is cast to INT milliseconds; WSAPoll's own 0 (timeout) and negative (error)
        // results are passed back unchanged, so a WSAPoll error also reads as -1.
        int const n = ::WSAPoll(&attente, 1, static_cast<INT>(delai.count()));
        if (n <= 0)
            return n;
        return (attente.revents & (POLLERR | POLLHUP)) ? -1 : 1;
    }

    std::string cible(std::string const& adresse, std::uint16_t port)
    {
        bool const ipv6 = adresse.find(':') != std::string::npos;
        return (ipv6 ? "[" + adresse + "]" : adresse) + ":" + std::to_string(port);
    }

    // Rounds up to whole seconds: 2500 ms shows as "3 s", 10000 ms as "10 s".
    std::string secondes(std::chrono::milliseconds d) { return std::to_string((d.count() + 999) / 1000) + " s"; }

    // Unreachable host or network adds the system's message in parentheses; any unlisted code gets
    // it after the generic sentence.
    std::string echec_connexion(std::string const& qui, int code, DelaisReseau delais)
    {
        switch (code) {
        case WSAECONNREFUSED:
            return "L'imprimante " + qui
                + " refuse la connexion : vérifiez qu'elle est allumée et que le port est le bon.";
        case WSAETIMEDOUT:
            return "L'imprimante " + qui + " ne répond pas (délai de " + secondes(delais.connexion)
                + " dépassé) : vérifiez qu'elle est allumée et branchée au même réseau que cet ordinateur.";
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return "L'imprimante " + qui + " est injoignable depuis cet ordinateur : vérifiez son adresse et le réseau ("
                + message_systeme(static_cast<unsigned long>(code)) + ").";
        default:
            return "Connexion à l'imprimante " + qui + " impossible : "
                + message_systeme(static_cast<unsigned long>(code));
        }
    }

} // namespace

Resultat<Rien> envoyer_reseau(
    std::string const& adresse, std::uint16_t port, std::string_view octets, DelaisReseau delais)
{
    static std::once_flag une_fois;
    // Winsock must be started before getaddrinfo or WSASocketW; call_once does it at most once per
    // process, even when several threads print together.
    std::call_once(une_fois, [] {
        WSADATA donnees;
        ::WSAStartup(MAKEWORD(2, 2), &donnees);
    });
    auto const qui = cible(adresse, port);
    addrinfo indices {};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    // Only numeric hosts and ports are accepted, so no name lookup can delay the call; a host name
    // fails here as an invalid address.
    indices.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* trouvees = nullptr;
    auto const service = std::to_string(port);
    // Port 0 is refused before resolution; any getaddrinfo failure or empty result gives the same
    // invalid-address text.
    if (port == 0 || ::getaddrinfo(adresse.c_str(), service.c_str(), &indices, &trouvees) != 0 || !trouvees)
        return echec("Adresse d'imprimante invalide : « " + qui
            + " » (une adresse IP comme 192.168.1.50 et un port de 1 à 65535 sont attendus).");
    // Only the first resolved address is tried; the handle is not inherited by processes this
    // program starts.
    SocketImprimante s(::WSASocketW(trouvees->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    // code stays 0 while each step succeeds, and each later step runs only while it is 0, so the
    // first failure's code is the one reported.
    int code = s.s() == INVALID_SOCKET ? ::WSAGetLastError() : 0;
    u_long non_bloquant = 1;
    if (code == 0 && ::ioctlsocket(s.s(), FIONBIO, &non_bloquant) != 0)
        code = ::WSAGetLastError();
    if (code == 0 && ::connect(s.s(), trouvees->ai_addr, static_cast<int>(trouvees->ai_addrlen)) != 0) {
        code = ::WSAGetLastError();
        // A non-blocking connect returns WSAEWOULDBLOCK while in progress; its completion is
        // awaited as writability within the connection delay.
        if (code == WSAEWOULDBLOCK) {
            int const pret = attendre_ecriture(s.s(), delais.connexion);
            code = 0;
            if (pret == 0)
                code = WSAETIMEDOUT;
            else if (pret < 0) {
                int taille = sizeof code;
                ::getsockopt(s.s(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &taille);
                // If SO_ERROR yields no code although the poll reported an error, the failure is
                // shown as a refusal.
                if (code == 0)
                    code = WSAECONNREFUSED;
            }
        }
    }
    ::freeaddrinfo(trouvees);
    if (code != 0)
        return echec(echec_connexion(qui, code, delais));

    // Sends until every byte is accepted; only after the loop is the sending side shut down, so
    // the printer sees the end of the data before the socket closes.
    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        // Each send is capped at 1 MiB (1 << 20 bytes) so the length fits the int that send takes.
        int const morceau = static_cast<int>(std::min<std::size_t>(octets.size() - ecrits, 1 << 20));
        int const n = ::send(s.s(), octets.data() + ecrits, morceau, 0);
        if (n > 0) {
            ecrits += static_cast<std::size_t>(n);
            continue;
        }
        int const erreur = ::WSAGetLastError();
        // A full send buffer means waiting up to the write delay for room: writable again retries
        // the send, a timeout means the printer stopped reading.
        if (n < 0 && erreur == WSAEWOULDBLOCK) {
            int const pret = attendre_ecriture(s.s(), delais.ecriture);
            if (pret > 0)
                continue;
            if (pret == 0)
                return echec("L'imprimante " + qui + " n'accepte plus de données (rien pendant "
                    + secondes(delais.ecriture) + ") : vérifiez le papier et le capot, puis réimprimez.");
        }
        // Every other send outcome ends the print with the system's text for the code read after
        // send.
        return echec("L'impression sur " + qui + " a été interrompue : "
            + message_systeme(static_cast<unsigned long>(erreur)) + " Vérifiez l'imprimante, puis réimprimez.");
    }
    ::shutdown(s.s(), SD_SEND);
    return Rien {};
}

} // namespace kalumo::plateforme

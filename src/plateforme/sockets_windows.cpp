#include "plateforme/sockets.hpp"
#include "plateforme/systeme_windows.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kalumo::plateforme {

namespace {

    // Winsock is started once for the process, before the first socket, and never stopped: sockets
    // may live until the process ends.
    void demarrer_winsock()
    {
        static std::once_flag une_fois;
        std::call_once(une_fois, [] {
            WSADATA donnees;
            ::WSAStartup(MAKEWORD(2, 2), &donnees);
        });
    }

    std::string texte_erreur(int code) { return message_systeme(static_cast<unsigned long>(code)); }

    SOCKET natif(Socket::Poignee poignee) { return static_cast<SOCKET>(poignee); }
    Socket::Poignee poignee(SOCKET s) { return s == INVALID_SOCKET ? Socket::INVALIDE : static_cast<Socket::Poignee>(s); }

    SOCKET nouveau_socket(int type, int protocole)
    {
        demarrer_winsock();
        // Not inherited: Microsoft Edge, started by this process, must not hold our listener.
        return ::WSASocketW(AF_INET, type, protocole, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    }

    int millisecondes_restantes(Horloge::time_point echeance)
    {
        auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - Horloge::now()).count();
        if (reste <= 0)
            return 0;
        return reste > 60'000 ? 60'000 : static_cast<int>(reste);
    }

    bool adresse_ipv4(std::string const& texte, std::uint16_t port, sockaddr_in& adresse)
    {
        adresse = {};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(port);
        return ::inet_pton(AF_INET, texte.c_str(), &adresse.sin_addr) == 1;
    }

    bool mettre_bloquant(SOCKET s, bool bloquant)
    {
        u_long non_bloquant = bloquant ? 0 : 1;
        return ::ioctlsocket(s, FIONBIO, &non_bloquant) == 0;
    }

} // namespace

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

void Socket::fermer()
{
    if (m_poignee != INVALIDE) {
        ::closesocket(natif(m_poignee));
        m_poignee = INVALIDE;
    }
    if (m_attente != INVALIDE) {
        ::CloseHandle(reinterpret_cast<HANDLE>(m_attente));
        m_attente = INVALIDE;
    }
}

Resultat<std::uint16_t> Socket::port_local() const
{
    sockaddr_in adresse {};
    int taille = sizeof adresse;
    if (::getsockname(natif(m_poignee), reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
        return echec(texte_erreur(::WSAGetLastError()));
    return static_cast<std::uint16_t>(ntohs(adresse.sin_port));
}

int Socket::attendre(bool lecture, Horloge::time_point echeance)
{
    for (;;) {
        if (m_arret && m_arret->load())
            return 0;
        auto limite = m_arret ? std::min(echeance, Horloge::now() + TRANCHE_ATTENTE) : echeance;
        WSAPOLLFD attente { natif(m_poignee), static_cast<SHORT>(lecture ? POLLRDNORM : POLLWRNORM), 0 };
        int const pret = ::WSAPoll(&attente, 1, millisecondes_restantes(limite));
        if (pret < 0)
            return -1;
        if (pret > 0)
            return 1;
        if (Horloge::now() >= echeance)
            return 0;
    }
}

Resultat<std::size_t> Socket::lire_avant(char* tampon, std::size_t max, Horloge::time_point echeance)
{
    // The bytes are usually there already: read first, and wait in WSAPoll (a call to wine's server
    // under wine) only when there is nothing yet. The socket is non-blocking.
    for (;;) {
        if ((m_arret && m_arret->load()) || Horloge::now() >= echeance)
            return echec("délai dépassé");
        int const lus = ::recv(natif(m_poignee), tampon, static_cast<int>(std::min<std::size_t>(max, 1 << 30)), 0);
        if (lus >= 0)
            return static_cast<std::size_t>(lus);
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return echec(texte_erreur(::WSAGetLastError()));
        int const pret = attendre(true, echeance);
        if (pret < 0)
            return echec(texte_erreur(::WSAGetLastError()));
        if (pret == 0)
            return echec("délai dépassé");
    }
}

bool Socket::ecrire_tout(
    std::string_view octets, std::chrono::milliseconds inactivite, Horloge::time_point echeance, bool* delai)
{
    if (delai)
        *delai = false;
    while (!octets.empty()) {
        if ((m_arret && m_arret->load()) || Horloge::now() >= echeance)
            return false;
        int const ecrits = ::send(natif(m_poignee), octets.data(),
            static_cast<int>(std::min<std::size_t>(octets.size(), 1 << 30)), 0);
        if (ecrits > 0) {
            octets.remove_prefix(static_cast<std::size_t>(ecrits));
            continue;
        }
        if (ecrits == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        int const pret = attendre(false, std::min(echeance, Horloge::now() + inactivite));
        if (pret <= 0) {
            if (delai)
                *delai = pret == 0;
            return false;
        }
    }
    return true;
}

void Socket::fermer_envoi()
{
    ::shutdown(natif(m_poignee), SD_SEND);
}

bool Socket::fermer_envoi_si_non_lu()
{
    // The count of bytes waiting, not a peek: under wine a peek is three calls to its server, this
    // one call (the end of the stream leaves nothing unread either way).
    u_long en_attente = 0;
    if (::ioctlsocket(natif(m_poignee), FIONREAD, &en_attente) != 0 || en_attente == 0)
        return false;
    return ::shutdown(natif(m_poignee), SD_SEND) == 0;
}

Resultat<Socket> ecouter_tcp(std::string const& adresse_texte, std::uint16_t port)
{
    sockaddr_in adresse {};
    if (!adresse_ipv4(adresse_texte, port, adresse))
        return echec("adresse IPv4 invalide : " + adresse_texte);
    Socket ecoute(poignee(nouveau_socket(SOCK_STREAM, IPPROTO_TCP)));
    if (!ecoute.valide())
        return echec(texte_erreur(::WSAGetLastError()));
    // No other program may take this port over while we listen on it (Windows would otherwise let a
    // socket with SO_REUSEADDR bind on top of ours).
    BOOL oui = TRUE;
    ::setsockopt(natif(ecoute.poignee()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&oui), sizeof oui);
    // Taken by every accepted connection, as its mode is.
    ::setsockopt(natif(ecoute.poignee()), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char const*>(&oui), sizeof oui);
    if (::bind(natif(ecoute.poignee()), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
        return echec(texte_erreur(::WSAGetLastError()));
    if (::listen(natif(ecoute.poignee()), SOMAXCONN) != 0)
        return echec(texte_erreur(::WSAGetLastError()));
    return ecoute;
}

std::variant<Socket, EchecConnexion> connecter_avant(
    std::string const& adresse, std::uint16_t port, std::chrono::milliseconds delai)
{
    demarrer_winsock();
    addrinfo indices {};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    indices.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* trouvees = nullptr;
    auto const service = std::to_string(port);
    if (port == 0 || ::getaddrinfo(adresse.c_str(), service.c_str(), &indices, &trouvees) != 0 || !trouvees)
        return EchecConnexion { RaisonEchecConnexion::adresse, {} };
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> garde(trouvees, ::freeaddrinfo);
    auto const echec_de = [](int code) {
        auto const raison = code == WSAECONNREFUSED ? RaisonEchecConnexion::refusee
            : code == WSAETIMEDOUT                  ? RaisonEchecConnexion::delai
            : code == WSAEHOSTUNREACH || code == WSAENETUNREACH ? RaisonEchecConnexion::injoignable
                                                                : RaisonEchecConnexion::autre;
        return EchecConnexion { raison, texte_erreur(code) };
    };
    Socket s(poignee(::WSASocketW(trouvees->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!s.valide() || !mettre_bloquant(natif(s.poignee()), false))
        return echec_de(::WSAGetLastError());
    if (::connect(natif(s.poignee()), trouvees->ai_addr, static_cast<int>(trouvees->ai_addrlen)) == 0)
        return s;
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
        return echec_de(::WSAGetLastError());
    int const pret = s.attendre(false, Horloge::now() + delai);
    if (pret == 0)
        return echec_de(WSAETIMEDOUT);
    // A refused connection wakes the wait too: its error is then in SO_ERROR, and it has no peer.
    int code = 0;
    int taille = sizeof code;
    ::getsockopt(natif(s.poignee()), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &taille);
    sockaddr_storage pair {};
    int taille_pair = sizeof pair;
    if (code == 0 && ::getpeername(natif(s.poignee()), reinterpret_cast<sockaddr*>(&pair), &taille_pair) != 0)
        code = WSAECONNREFUSED;
    if (code != 0)
        return echec_de(code);
    return s;
}

Resultat<Socket> connecter_tcp(std::string const& adresse_texte, std::uint16_t port)
{
    sockaddr_in adresse {};
    if (!adresse_ipv4(adresse_texte, port, adresse))
        return echec("adresse IPv4 invalide : " + adresse_texte);
    Socket client(poignee(nouveau_socket(SOCK_STREAM, IPPROTO_TCP)));
    if (!client.valide())
        return echec(texte_erreur(::WSAGetLastError()));
    if (::connect(natif(client.poignee()), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0)
        return echec(texte_erreur(::WSAGetLastError()));
    // Reads and writes wait in WSAPoll, never in recv or send (a large send on a blocking socket
    // would wait for every byte, past any deadline).
    mettre_bloquant(natif(client.poignee()), false);
    return client;
}

Resultat<Rien> preparer_acceptations(Socket& ecoute)
{
    // The threads waiting for a connection wait on an event that the system sets when one comes
    // (WSAEventSelect, which also makes the listener non-blocking), not in WSAPoll: under wine a
    // WSAPoll is five calls to its server, a wait on an event one. The event resets as it releases
    // one waiter; each accept lets the system set it again while connections are left.
    HANDLE evenement = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!evenement)
        return echec(texte_erreur(static_cast<int>(::GetLastError())));
    if (::WSAEventSelect(natif(ecoute.poignee()), evenement, FD_ACCEPT) != 0) {
        auto erreur = texte_erreur(::WSAGetLastError());
        ::CloseHandle(evenement);
        return echec(erreur);
    }
    if (ecoute.m_attente != Socket::INVALIDE)
        ::CloseHandle(reinterpret_cast<HANDLE>(ecoute.m_attente));
    ecoute.m_attente = reinterpret_cast<Socket::Poignee>(evenement);
    return Rien {};
}

namespace {

    enum class Essai { connexion, vide, erreur };

    Essai essayer_accept(Socket& ecoute, Accept& resultat)
    {
        sockaddr_in distante {};
        int taille = sizeof distante;
        SOCKET const connexion = ::accept(natif(ecoute.poignee()), reinterpret_cast<sockaddr*>(&distante), &taille);
        if (connexion != INVALID_SOCKET) {
            // The connection takes the listener's non-blocking mode and TCP_NODELAY: no call of its
            // own for either.
            char texte[INET_ADDRSTRLEN] = {};
            if (distante.sin_family != AF_INET || !::inet_ntop(AF_INET, &distante.sin_addr, texte, sizeof texte))
                texte[0] = '\0';
            resultat = { EtatAccept::connexion, Socket(poignee(connexion)), texte };
            return Essai::connexion;
        }
        int const code = ::WSAGetLastError();
        if (code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAECONNRESET)
            return Essai::vide;
        return Essai::erreur;
    }

} // namespace

Accept accepter(Socket& ecoute)
{
    Accept resultat { EtatAccept::vide, Socket(), {} };
    auto essai = essayer_accept(ecoute, resultat);
    if (essai == Essai::vide && ecoute.m_attente != Socket::INVALIDE
        && ::WaitForSingleObject(reinterpret_cast<HANDLE>(ecoute.m_attente), static_cast<DWORD>(TRANCHE_ATTENTE.count()))
            == WAIT_OBJECT_0)
        essai = essayer_accept(ecoute, resultat);
    if (essai == Essai::erreur)
        resultat.etat = EtatAccept::erreur;
    return resultat;
}

std::string adresse_annoncee()
{
    static char const* const candidats[] = { "192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1",
        "10.0.0.1", "172.16.0.1", "8.8.8.8" };
    for (auto const* candidat : candidats) {
        Socket udp(poignee(nouveau_socket(SOCK_DGRAM, IPPROTO_UDP)));
        if (!udp.valide())
            continue;
        sockaddr_in cible {};
        adresse_ipv4(candidat, 80, cible);
        // "connect" on UDP sends nothing: it only makes the system pick the outgoing interface.
        if (::connect(natif(udp.poignee()), reinterpret_cast<sockaddr*>(&cible), sizeof cible) != 0)
            continue;
        sockaddr_in choisie {};
        int taille = sizeof choisie;
        if (::getsockname(natif(udp.poignee()), reinterpret_cast<sockaddr*>(&choisie), &taille) != 0
            || choisie.sin_family != AF_INET)
            continue;
        std::uint32_t const ip = ntohl(choisie.sin_addr.s_addr);
        if ((ip >> 24) == 127 || ip == 0 || (ip >> 16) == 0xA9FE)
            continue;
        char texte[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &choisie.sin_addr, texte, sizeof texte))
            return texte;
    }
    return "127.0.0.1";
}

std::size_t limite_fichiers_ouverts()
{
    // Windows sets no per-process limit on sockets; this keeps the connection cap at its top value.
    return 4096;
}

} // namespace kalumo::plateforme

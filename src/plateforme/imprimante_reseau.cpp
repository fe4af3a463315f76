#include "plateforme/imprimantes.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalumo::plateforme {

namespace {

    using Horloge = std::chrono::steady_clock;

    class Descripteur {
    public:
        explicit Descripteur(int fd)
            : m_fd(fd)
        {
        }
        ~Descripteur()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        Descripteur(Descripteur const&) = delete;
        Descripteur& operator=(Descripteur const&) = delete;
        int fd() const { return m_fd; }

    private:
        int m_fd;
    };

    // Waits until the descriptor is writable: 1 ready, 0 not in time, -1 error.
    int attendre_ecriture(int fd, std::chrono::milliseconds delai)
    {
        auto const echeance = Horloge::now() + delai;
        for (;;) {
            auto const reste
                = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - Horloge::now()).count();
            if (reste <= 0)
                return 0;
            pollfd p { fd, POLLOUT, 0 };
            int const n = ::poll(&p, 1, static_cast<int>(reste));
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 ? -1 : (n == 0 ? 0 : 1);
        }
    }

    std::string cible(std::string const& adresse, std::uint16_t port)
    {
        bool const ipv6 = adresse.find(':') != std::string::npos;
        return (ipv6 ? "[" + adresse + "]" : adresse) + ":" + std::to_string(port);
    }

    std::string secondes(std::chrono::milliseconds d)
    {
        return std::to_string((d.count() + 999) / 1000) + " s";
    }

    std::string echec_connexion(std::string const& qui, int code, DelaisReseau delais)
    {
        switch (code) {
        case ECONNREFUSED:
            return "L'imprimante " + qui
                + " refuse la connexion : vérifiez qu'elle est allumée et que le port est le bon.";
        case ETIMEDOUT:
            return "L'imprimante " + qui + " ne répond pas (délai de " + secondes(delais.connexion)
                + " dépassé) : vérifiez qu'elle est allumée et branchée au même réseau que cet ordinateur.";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "L'imprimante " + qui
                + " est injoignable depuis cet ordinateur : vérifiez son adresse et le réseau ("
                + std::strerror(code) + ").";
        default:
            return "Connexion à l'imprimante " + qui + " impossible : " + std::strerror(code) + ".";
        }
    }

} // namespace

Resultat<Rien> envoyer_reseau(
    std::string const& adresse, std::uint16_t port, std::string_view octets, DelaisReseau delais)
{
    auto const qui = cible(adresse, port);
    addrinfo indices {};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    indices.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* trouvees = nullptr;
    auto const service = std::to_string(port);
    if (port == 0 || ::getaddrinfo(adresse.c_str(), service.c_str(), &indices, &trouvees) != 0 || !trouvees)
        return echec("Adresse d'imprimante invalide : « " + qui
            + " » (une adresse IP comme 192.168.1.50 et un port de 1 à 65535 sont attendus).");
    Descripteur s(::socket(trouvees->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int code = s.fd() < 0 ? errno : 0;
    if (code == 0 && ::connect(s.fd(), trouvees->ai_addr, trouvees->ai_addrlen) != 0) {
        code = errno;
        if (code == EINPROGRESS) {
            int const pret = attendre_ecriture(s.fd(), delais.connexion);
            socklen_t taille = sizeof code;
            if (pret == 0)
                code = ETIMEDOUT;
            else if (pret < 0 || ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &code, &taille) != 0)
                code = errno;
        }
    }
    ::freeaddrinfo(trouvees);
    if (code != 0)
        return echec(echec_connexion(qui, code, delais));

    std::size_t ecrits = 0;
    while (ecrits < octets.size()) {
        ssize_t const n = ::send(s.fd(), octets.data() + ecrits, octets.size() - ecrits, MSG_NOSIGNAL);
        if (n > 0) {
            ecrits += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int const pret = attendre_ecriture(s.fd(), delais.ecriture);
            if (pret > 0)
                continue;
            if (pret == 0)
                return echec("L'imprimante " + qui + " n'accepte plus de données (rien pendant "
                    + secondes(delais.ecriture) + ") : vérifiez le papier et le capot, puis réimprimez.");
        }
        return echec("L'impression sur " + qui + " a été interrompue : " + std::strerror(errno)
            + ". Vérifiez l'imprimante, puis réimprimez.");
    }
    // The printer reads the end of the stream, then the connection closes.
    ::shutdown(s.fd(), SHUT_WR);
    return Rien {};
}

} // namespace kalumo::plateforme

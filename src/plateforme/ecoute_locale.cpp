#include "plateforme/ecoute_locale.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kalumo::plateforme {

namespace {

    constexpr std::size_t TAILLE_MAX_ENTETE = 64 * 1024;
    // A save carries its file in Base64: a large PDF must fit.
    constexpr std::size_t TAILLE_MAX_CORPS = 64 * 1024 * 1024;
    constexpr int DELAI_SECONDES = 10;
    constexpr int INTERVALLE_ACCEPT_MS = 50;

    std::string texte_erreur(int code) { return std::error_code(code, std::generic_category()).message(); }

    std::string_view raison(int statut)
    {
        switch (statut) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        default:
            return "Internal Server Error";
        }
    }

    std::string_view sans_blancs(std::string_view texte)
    {
        while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
            texte.remove_prefix(1);
        while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r'))
            texte.remove_suffix(1);
        return texte;
    }

    // Parses a request head (request line and header lines, without the final empty line).
    std::optional<commandes::RequeteLocale> analyser_tete(std::string_view tete)
    {
        commandes::RequeteLocale requete;
        auto const fin_ligne = tete.find("\r\n");
        std::string_view ligne = tete.substr(0, fin_ligne);
        auto const espace1 = ligne.find(' ');
        auto const espace2 = ligne.find(' ', espace1 == std::string_view::npos ? 0 : espace1 + 1);
        if (espace1 == std::string_view::npos || espace2 == std::string_view::npos
            || !ligne.substr(espace2 + 1).starts_with("HTTP/1."))
            return std::nullopt;
        requete.methode = std::string(ligne.substr(0, espace1));
        auto cible = ligne.substr(espace1 + 1, espace2 - espace1 - 1);
        requete.chemin = std::string(cible.substr(0, cible.find_first_of("?#")));
        if (!requete.chemin.starts_with('/'))
            return std::nullopt;
        for (auto reste
             = fin_ligne == std::string_view::npos ? std::string_view() : tete.substr(fin_ligne + 2);
             !reste.empty();) {
            auto const fin = reste.find("\r\n");
            auto const entete = reste.substr(0, fin);
            reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 2);
            auto const deux_points = entete.find(':');
            if (deux_points == std::string_view::npos || deux_points == 0)
                return std::nullopt;
            requete.entetes.emplace_back(std::string(entete.substr(0, deux_points)),
                std::string(sans_blancs(entete.substr(deux_points + 1))));
        }
        return requete;
    }

    std::string ecrire_reponse(commandes::ReponseLocale const& reponse, bool avec_corps)
    {
        std::string texte = "HTTP/1.1 " + std::to_string(reponse.statut) + " "
            + std::string(raison(reponse.statut)) + "\r\n";
        texte += "Content-Type: " + reponse.type + "\r\n";
        texte += "Content-Length: " + std::to_string(reponse.corps.size()) + "\r\n";
        texte += "Cache-Control: no-store\r\nConnection: close\r\n";
        for (auto const& [nom, valeur] : reponse.entetes)
            texte += nom + ": " + valeur + "\r\n";
        texte += "\r\n";
        if (avec_corps)
            texte += reponse.corps;
        return texte;
    }

    class EcouteLocalePosix final : public EcouteLocale {
    public:
        EcouteLocalePosix(int socket, std::uint16_t port, GestionnaireLocal gestionnaire)
            : m_socket(socket)
            , m_port(port)
            , m_gestionnaire(std::make_shared<GestionnaireLocal>(std::move(gestionnaire)))
        {
            m_ecoute = std::thread([this] { boucle(); });
        }

        ~EcouteLocalePosix() override
        {
            m_actif = false;
            m_ecoute.join();
            ::close(m_socket);
        }

        std::uint16_t port() const override { return m_port; }

    private:
        void boucle()
        {
            while (m_actif) {
                pollfd attente { m_socket, POLLIN, 0 };
                if (::poll(&attente, 1, INTERVALLE_ACCEPT_MS) <= 0)
                    continue;
                int const connexion = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connexion < 0)
                    continue;
                std::thread([connexion, gestionnaire = m_gestionnaire] {
                    servir(connexion, *gestionnaire);
                }).detach();
            }
        }

        static void servir(int connexion, GestionnaireLocal const& gestionnaire)
        {
            timeval delai { DELAI_SECONDES, 0 };
            ::setsockopt(connexion, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
            ::setsockopt(connexion, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
            auto reponse = lire_et_traiter(connexion, gestionnaire);
            if (reponse) {
                std::string_view reste = *reponse;
                while (!reste.empty()) {
                    ssize_t const n = ::send(connexion, reste.data(), reste.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    reste.remove_prefix(static_cast<size_t>(n));
                }
            }
            ::close(connexion);
        }

        static std::optional<std::string> lire_et_traiter(
            int connexion, GestionnaireLocal const& gestionnaire)
        {
            std::string tampon;
            char morceau[4096];
            std::size_t fin_tete = std::string::npos;
            while ((fin_tete = tampon.find("\r\n\r\n")) == std::string::npos) {
                if (tampon.size() > TAILLE_MAX_ENTETE)
                    return ecrire_reponse(
                        { 400, "text/plain; charset=utf-8", "En-tête trop long", {} }, true);
                ssize_t const n = ::recv(connexion, morceau, sizeof morceau, 0);
                if (n <= 0)
                    return std::nullopt;
                tampon.append(morceau, static_cast<size_t>(n));
            }
            auto requete = analyser_tete(std::string_view(tampon).substr(0, fin_tete));
            if (!requete)
                return ecrire_reponse({ 400, "text/plain; charset=utf-8", "Requête invalide", {} }, true);
            std::size_t longueur = 0;
            if (auto annonce = requete->entete("content-length")) {
                try {
                    longueur = std::stoull(std::string(*annonce));
                } catch (...) {
                    return ecrire_reponse(
                        { 400, "text/plain; charset=utf-8", "Longueur invalide", {} }, true);
                }
                if (longueur > TAILLE_MAX_CORPS)
                    return ecrire_reponse(
                        { 413, "text/plain; charset=utf-8", "Contenu trop volumineux", {} }, true);
            }
            requete->corps = tampon.substr(fin_tete + 4);
            while (requete->corps.size() < longueur) {
                ssize_t const n = ::recv(connexion, morceau, sizeof morceau, 0);
                if (n <= 0)
                    return std::nullopt;
                requete->corps.append(morceau, static_cast<size_t>(n));
            }
            requete->corps.resize(std::min(requete->corps.size(), longueur));
            try {
                return ecrire_reponse(gestionnaire(*requete), requete->methode != "HEAD");
            } catch (std::exception const& e) {
                return ecrire_reponse(
                    { 500, "text/plain; charset=utf-8", std::string("Erreur interne : ") + e.what(), {} },
                    true);
            }
        }

        int m_socket;
        std::uint16_t m_port;
        std::shared_ptr<GestionnaireLocal> m_gestionnaire;
        std::atomic<bool> m_actif { true };
        std::thread m_ecoute;
    };

    Resultat<int> ouvrir_socket(std::uint16_t port)
    {
        int const s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return echec(texte_erreur(errno));
        int oui = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
        sockaddr_in adresse {};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons(port);
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(s, 64) != 0) {
            int const code = errno;
            ::close(s);
            return echec(texte_erreur(code));
        }
        return s;
    }

} // namespace

Resultat<std::unique_ptr<EcouteLocale>> EcouteLocale::demarrer(std::uint16_t premier_port,
    std::uint16_t essais, std::function<GestionnaireLocal(std::uint16_t port)> const& preparer)
{
    Resultat<int> socket = echec("aucun port essayé");
    for (std::uint32_t i = 0; premier_port != 0 && i < essais && !socket && premier_port + i <= 65535; ++i)
        socket = ouvrir_socket(static_cast<std::uint16_t>(premier_port + i));
    if (!socket)
        socket = ouvrir_socket(0);
    if (!socket)
        return echec("Impossible d'ouvrir un port local : " + socket.erreur());
    sockaddr_in adresse {};
    socklen_t taille = sizeof adresse;
    ::getsockname(socket.valeur(), reinterpret_cast<sockaddr*>(&adresse), &taille);
    auto const port = ntohs(adresse.sin_port);
    return std::unique_ptr<EcouteLocale>(
        std::make_unique<EcouteLocalePosix>(socket.valeur(), port, preparer(port)));
}

} // namespace kalumo::plateforme

#include "plateforme/ecoute_locale.hpp"

#include "collaboration/http/reponse.hpp"
#include "collaboration/http/requete.hpp"
#include "plateforme/sockets.hpp"

#include <atomic>
#include <charconv>
#include <thread>

namespace kalumo::plateforme {

namespace {

    // A save carries its whole file in Base64: a large PDF must fit.
    constexpr std::size_t TAILLE_MAX_CORPS = 64 * 1024 * 1024;
    // The whole head must arrive within 5 s of the first read, while each body read and the final
    // write get their own 10 s.
    constexpr std::chrono::seconds DELAI_ENTETE { 5 };
    constexpr std::chrono::seconds DELAI_LECTURE_ECRITURE { 10 };
    // Pause between polls while no connection waits; it sets how often an idle loop checks the
    // stop flag.
    constexpr std::chrono::milliseconds INTERVALLE_ACCEPT { 30 };
    // One browser and its page need a handful of connections at once.
    constexpr std::size_t CONNEXIONS_MAX = 64;

    // Trims spaces and tabs at the front, and spaces, tabs and the carriage return of a CRLF line
    // at the back.
    std::string_view rogner(std::string_view texte)
    {
        while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
            texte.remove_prefix(1);
        while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r'))
            texte.remove_suffix(1);
        return texte;
    }

    // The header lines of a complete head (request line excluded); the HTTP layer of the collaboration
    // server reads only the two it needs, and browser mode's guard needs Host, Origin and the content type.
    std::vector<std::pair<std::string, std::string>> lire_entetes(std::string_view tete)
    {
        std::vector<std::pair<std::string, std::string>> entetes;
        // Skips the request line, up to and including its first newline.
        auto reste = tete.substr(std::min(tete.size(), tete.find('\n') + 1));
        while (!reste.empty()) {
            auto const saut = reste.find('\n');
            auto const ligne = reste.substr(0, saut);
            reste = saut == std::string_view::npos ? std::string_view {} : reste.substr(saut + 1);
            auto const deux_points = ligne.find(':');
            // Lines without a colon or starting with one, such as the blank line that ends the
            // head, are skipped; names keep their case, and duplicates are all kept in order.
            if (deux_points != std::string_view::npos && deux_points > 0)
                entetes.emplace_back(std::string(rogner(ligne.substr(0, deux_points))),
                    std::string(rogner(ligne.substr(deux_points + 1))));
        }
        return entetes;
    }

    // The bytes of an answer: the collaboration server's fixed head, this answer's own headers, the body.
    std::string octets_reponse(commandes::ReponseLocale reponse, bool avec_corps)
    {
        // The status, type and body go through the collaboration server's Reponse so that the head
        // matches its format; reponse is taken by value so they can be moved.
        http::Reponse const http_reponse { reponse.statut, std::move(reponse.type),
            std::move(reponse.corps) };
        auto octets = http::tete_reponse(http_reponse);
        std::string supplement;
        for (auto const& [nom, valeur] : reponse.entetes)
            supplement += nom + ": " + valeur + "\r\n";
        // The extra headers go before the head's last two bytes, which puts them ahead of the CRLF
        // closing the head when tete_reponse ends it with a blank line.
        octets.insert(octets.size() - 2, supplement);
        if (avec_corps)
            octets += http_reponse.corps;
        return octets;
    }

    struct Envoi {
        commandes::ReponseLocale reponse;
        bool avec_corps = true; // false for HEAD
    };

    // Returns nullopt when the client closes, fails or misses a deadline, and then nothing is
    // written; every other case yields an answer. Parse errors, bad lengths and bodies over 64 MiB
    // get plain-text answers without traiter being called.
    std::optional<Envoi> lire_et_traiter(Socket& connexion, GestionnaireLocal const& gestionnaire)
    {
        auto const texte_simple = [](int statut, std::string corps) {
            return Envoi { { statut, "text/plain; charset=utf-8", std::move(corps), {} }, true };
        };
        std::string tampon;
        char morceau[http::TAILLE_MORCEAU];
        auto const echeance_entete = Horloge::now() + DELAI_ENTETE;
        http::AnalyseEntete analyse;
        // Reads chunk by chunk until the parser finds a full head or rejects it.
        while ((analyse = http::analyser_entete(tampon)).etat == http::EtatAnalyse::incomplet) {
            auto lus = connexion.lire_avant(morceau, sizeof morceau, echeance_entete);
            if (!lus || lus.valeur() == 0)
                return std::nullopt;
            tampon.append(morceau, lus.valeur());
        }
        if (analyse.etat == http::EtatAnalyse::invalide)
            return texte_simple(400, "Requête invalide");

        commandes::RequeteLocale requete;
        requete.methode = analyse.requete.methode;
        requete.chemin = analyse.requete.chemin;
        requete.entetes = lire_entetes(std::string_view(tampon).substr(0, analyse.taille_entete));
        // The filter sees the headers only, so a refused upload is answered before any of its body
        // is read; a HEAD request gets its answer without the body.
        if (auto refuse = gestionnaire.filtrer(requete))
            return Envoi { std::move(*refuse), requete.methode != "HEAD" };
        std::size_t longueur = 0;
        // Without Content-Length the body is empty; the value must be digits only, so "1e3" or
        // "-1" gives 400.
        if (auto annonce = requete.entete("content-length")) {
            auto const [fin, erreur]
                = std::from_chars(annonce->data(), annonce->data() + annonce->size(), longueur);
            if (erreur != std::errc() || fin != annonce->data() + annonce->size())
                return texte_simple(400, "Longueur invalide");
            if (longueur > TAILLE_MAX_CORPS)
                return texte_simple(413, "Contenu trop volumineux");
        }
        // Bytes already read past the head start the body, cut to the announced length, so
        // anything beyond it is dropped: with a 200-byte head, 1200 bytes buffered and a length of
        // 5000, 1000 bytes come from the buffer and the loop reads the other 4000.
        requete.corps = tampon.substr(analyse.taille_entete, longueur);
        while (requete.corps.size() < longueur) {
            auto lus
                = connexion.lire_avant(morceau, std::min(sizeof morceau, longueur - requete.corps.size()),
                    Horloge::now() + DELAI_LECTURE_ECRITURE);
            if (!lus || lus.valeur() == 0)
                return std::nullopt; // a body cut short is never handed to a command
            requete.corps.append(morceau, lus.valeur());
        }
        // An exception from traiter becomes a 500 carrying its message instead of escaping the
        // connection thread.
        try {
            return Envoi { gestionnaire.traiter(requete), requete.methode != "HEAD" };
        } catch (std::exception const& e) {
            return texte_simple(500, std::string("Erreur interne : ") + e.what());
        }
    }

    // Owns the accept-loop thread; the stop flag and the handler are shared_ptrs, so the loop and
    // the connection threads hold their own references.
    class EcouteLocaleTcp final : public EcouteLocale {
    public:
        EcouteLocaleTcp(Socket ecoute, std::uint16_t port, GestionnaireLocal gestionnaire)
            : m_port(port)
            , m_gestionnaire(std::make_shared<GestionnaireLocal>(std::move(gestionnaire)))
            , m_actif(std::make_shared<std::atomic<bool>>(true))
        {
            m_boucle = std::thread([ecoute = std::move(ecoute), gestionnaire = m_gestionnaire,
                                       actif = m_actif]() mutable {
                // Connection threads count themselves here; the counter is shared, so it stays
                // valid for any thread still running after the loop ends.
                auto en_cours = std::make_shared<std::atomic<std::size_t>>(0);
                while (actif->load()) {
                    auto accept = accepter(ecoute);
                    if (accept.etat != EtatAccept::connexion) {
                        // No connection this time, or an accept error: wait for one with
                        // INTERVALLE_ACCEPT as the limit, then check the stop flag again.
                        attendre_connexion(ecoute, INTERVALLE_ACCEPT);
                        continue;
                    }
                    // Beyond the cap the connection is closed at once (it goes out of scope here).
                    if (en_cours->load() >= CONNEXIONS_MAX)
                        continue;
                    // Counted before the thread starts, so the next check of the cap already sees
                    // it.
                    ++*en_cours;
                    std::thread([connexion = std::move(accept.connexion), gestionnaire, en_cours]() mutable {
                        if (auto envoi = lire_et_traiter(connexion, *gestionnaire))
                            connexion.ecrire_tout(
                                octets_reponse(std::move(envoi->reponse), envoi->avec_corps),
                                Horloge::now() + DELAI_LECTURE_ECRITURE);
                        connexion.fermer();
                        // Decremented only after the socket is closed, so the cap covers the whole
                        // life of each connection.
                        --*en_cours;
                    }).detach();
                }
            });
        }

        // Clears the flag and joins the loop thread, which sees the flag at its next check.
        ~EcouteLocaleTcp() override
        {
            m_actif->store(false);
            m_boucle.join();
        }

        std::uint16_t port() const override { return m_port; }

    private:
        std::uint16_t m_port;
        std::shared_ptr<GestionnaireLocal> m_gestionnaire;
        std::shared_ptr<std::atomic<bool>> m_actif;
        std::thread m_boucle;
    };

} // namespace

Resultat<std::unique_ptr<EcouteLocale>> EcouteLocale::demarrer(std::uint16_t premier_port,
    std::uint16_t essais, std::function<GestionnaireLocal(std::uint16_t port)> const& preparer)
{
    Resultat<Socket> ecoute = echec("aucun port essayé");
    // Tries each port in turn. Example: 47830 with 3 tries tests 47830, 47831 and 47832, and the
    // range also stops at 65535; a first port of 0 skips the loop.
    for (std::uint32_t i = 0; premier_port != 0 && i < essais && !ecoute && premier_port + i <= 65535; ++i)
        ecoute = ecouter_tcp("127.0.0.1", static_cast<std::uint16_t>(premier_port + i));
    // If no port in the range could be bound, the system picks a free one.
    if (!ecoute)
        ecoute = ecouter_tcp("127.0.0.1", 0);
    if (!ecoute)
        return echec("Impossible d'ouvrir un port local : " + ecoute.erreur());
    // The accept loop polls, so that it sees the end of the run within one interval.
    if (auto mode = ecoute.valeur().mettre_non_bloquant(); !mode)
        return echec("Impossible d'ouvrir un port local : " + mode.erreur());
    // Read back from the socket because with port 0 the system chooses it.
    auto port = ecoute.valeur().port_local();
    if (!port)
        return echec("Impossible d'ouvrir un port local : " + port.erreur());
    // preparer runs only after binding, so the handler is built with the real port.
    return std::unique_ptr<EcouteLocale>(std::make_unique<EcouteLocaleTcp>(
        std::move(ecoute).valeur(), port.valeur(), preparer(port.valeur())));
}

} // namespace kalumo::plateforme

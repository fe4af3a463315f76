#include "collaboration/http/serveur_http.hpp"

#include "plateforme/sockets.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace kalumo::http {

namespace pf = kalumo::plateforme;

// What the accept loop and the connection threads share; it outlives the ServeurHttp if needed.
struct ServeurHttp::Partage {
    Gestionnaire gestionnaire;
    std::shared_ptr<std::atomic<bool>> actif;
    std::chrono::milliseconds delai_entete;
    std::size_t connexions_max = 0;
    std::mutex verrou;
    std::condition_variable fin_connexion;
    std::size_t connexions = 0;
};

namespace {

void traiter_connexion(ServeurHttp::Partage& partage, pf::Socket connexion, pf::Horloge::time_point accepte_le)
{
    auto echeance_entete = accepte_le + partage.delai_entete;
    auto debut_corps = pf::Horloge::time_point {};
    SourceOctets source = [&](char* tampon, std::size_t max, Phase phase) -> std::optional<std::size_t> {
        auto echeance = echeance_entete;
        if (phase == Phase::corps) {
            auto maintenant = pf::Horloge::now();
            if (debut_corps == pf::Horloge::time_point {})
                debut_corps = maintenant;
            echeance = std::min(maintenant + DELAI_LECTURE_ECRITURE, debut_corps + DELAI_CORPS);
        }
        auto lus = connexion.lire_avant(tampon, max, echeance);
        if (!lus)
            return std::nullopt;
        return lus.valeur();
    };
    auto requete = lire_requete(source);
    if (!requete)
        return;
    Reponse reponse;
    try {
        reponse = partage.gestionnaire(*requete);
    } catch (...) {
        reponse = reponse_texte(500, "Internal Server Error");
    }
    auto tete = tete_reponse(reponse);
    auto echeance = pf::Horloge::now() + DELAI_REPONSE;
    bool ecrite = false;
    if (reponse.corps.size() < 16 * 1024) {
        // One write for small answers: fewer packets, and the client sees the whole answer at once.
        tete += reponse.corps;
        ecrite = connexion.ecrire_tout(tete, DELAI_LECTURE_ECRITURE, echeance);
    } else if (connexion.ecrire_tout(tete, DELAI_LECTURE_ECRITURE, echeance)) {
        ecrite = connexion.ecrire_tout(reponse.corps, DELAI_LECTURE_ECRITURE, echeance);
    }
    if (ecrite)
        connexion.terminer(pf::Horloge::now() + DELAI_FERMETURE);
}

void boucle_ecoute(std::shared_ptr<ServeurHttp::Partage> partage, pf::Socket ecoute)
{
    while (partage->actif->load()) {
        auto accept = pf::accepter(ecoute);
        if (accept.etat == pf::EtatAccept::vide) {
            pf::attendre_connexion(ecoute, INTERVALLE_ACCEPT);
            continue;
        }
        if (accept.etat == pf::EtatAccept::erreur) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            continue;
        }
        auto accepte_le = pf::Horloge::now();
        {
            std::lock_guard garde(partage->verrou);
            if (partage->connexions >= partage->connexions_max)
                continue; // too many at once: this one is closed now, the others go on
            ++partage->connexions;
        }
        try {
            std::thread([partage, connexion = std::move(accept.connexion), accepte_le]() mutable {
                traiter_connexion(*partage, std::move(connexion), accepte_le);
                connexion.fermer();
                std::lock_guard garde(partage->verrou);
                --partage->connexions;
                partage->fin_connexion.notify_all();
            }).detach();
        } catch (std::system_error const&) {
            // No thread available: the connection (moved into the failed lambda) is closed.
            std::lock_guard garde(partage->verrou);
            --partage->connexions;
            partage->fin_connexion.notify_all();
        }
    }
}

} // namespace

std::size_t connexions_max_pour(std::size_t limite_fichiers)
{
    return std::clamp(limite_fichiers / DIVISEUR_LIMITE_FICHIERS, CONNEXIONS_MIN, CONNEXIONS_MAX);
}

Resultat<std::unique_ptr<ServeurHttp>> ServeurHttp::demarrer(
    OptionsServeur const& options, Gestionnaire gestionnaire, std::shared_ptr<std::atomic<bool>> actif)
{
    std::optional<pf::Socket> ecoute;
    std::uint32_t fin = std::min<std::uint32_t>(std::uint32_t(options.port) + options.ports_essayes, 65536);
    for (std::uint32_t port = options.port; port < fin && options.port != 0; ++port) {
        auto essai = pf::ecouter_tcp(options.adresse, static_cast<std::uint16_t>(port));
        if (essai) {
            ecoute = std::move(essai).valeur();
            break;
        }
    }
    if (!ecoute) {
        auto essai = pf::ecouter_tcp(options.adresse, 0);
        if (!essai)
            return echec(options.message_ouverture + essai.erreur());
        ecoute = std::move(essai).valeur();
    }
    auto port = ecoute->port_local();
    if (!port)
        return echec("Adresse locale indisponible : " + port.erreur());
    if (auto mode = ecoute->mettre_non_bloquant(); !mode)
        return echec("Configuration socket impossible : " + mode.erreur());

    std::unique_ptr<ServeurHttp> serveur(new ServeurHttp());
    serveur->m_port = port.valeur();
    auto partage = std::make_shared<Partage>();
    partage->gestionnaire = std::move(gestionnaire);
    partage->actif = actif ? std::move(actif) : std::make_shared<std::atomic<bool>>(false);
    partage->delai_entete = options.delai_entete;
    partage->connexions_max = options.connexions_max ? options.connexions_max
                                                     : connexions_max_pour(pf::limite_fichiers_ouverts());
    serveur->m_connexions_max = partage->connexions_max;
    serveur->m_partage = partage;
    partage->actif->store(true);
    serveur->m_ecoute = std::thread(boucle_ecoute, partage, std::move(*ecoute));
    return serveur;
}

void ServeurHttp::arreter()
{
    // Once joined, the flag may already belong to a newer listener that shares it: leave it alone.
    if (!m_ecoute.joinable())
        return;
    m_partage->actif->store(false);
    m_ecoute.join();
}

void ServeurHttp::attendre_connexions()
{
    if (!m_partage)
        return;
    std::unique_lock garde(m_partage->verrou);
    m_partage->fin_connexion.wait(garde, [this] { return m_partage->connexions == 0; });
}

ServeurHttp::~ServeurHttp()
{
    arreter();
    attendre_connexions();
}

} // namespace kalumo::http

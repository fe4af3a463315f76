#include "mode_navigateur.hpp"

#include "collaboration/http/serveur_http.hpp"
#include "commandes/boucle_locale.hpp"
#include "plateforme/aleatoire.hpp"
#include "plateforme/ouvreur.hpp"
#include "plateforme/signaux.hpp"
#include "plateforme/sockets.hpp"

#include <iostream>
#include <memory>

namespace kalumo {

namespace {

    enum class Occupant { personne, kalumo, autre };

    // Who listens on the port of 127.0.0.1: nobody, a copy of this program (its entry page carries the
    // host token's meta element), or another program.
    Occupant occupant_du_port(std::uint16_t port)
    {
        auto connexion = plateforme::connecter_tcp("127.0.0.1", port);
        if (!connexion)
            return Occupant::personne;
        auto const echeance = plateforme::Horloge::now() + std::chrono::seconds(3);
        std::string const requete = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
            + "\r\nConnection: close\r\n\r\n";
        if (!connexion.valeur().ecrire_tout(requete, echeance))
            return Occupant::autre;
        std::string const marque = "<meta name=\"" + std::string(commandes::META_JETON) + "\"";
        std::string reponse;
        char morceau[4096];
        while (reponse.size() < (1u << 20) && reponse.find(marque) == std::string::npos) {
            auto lus = connexion.valeur().lire_avant(morceau, sizeof morceau, echeance);
            if (!lus || lus.valeur() == 0)
                break;
            reponse.append(morceau, lus.valeur());
        }
        return reponse.find(marque) == std::string::npos ? Occupant::autre : Occupant::kalumo;
    }

} // namespace

http::OptionsServeur options_ecoute_navigateur(Options const& options)
{
    http::OptionsServeur ecoute;
    ecoute.adresse = "127.0.0.1";
    ecoute.port = options.port.value_or(PORT_NAVIGATEUR);
    ecoute.ports_essayes = 1;
    // One browser and its page need a handful of connections at once.
    ecoute.connexions_max = 64;
    // A command's file arrives over the loopback interface: a few seconds without progress is a stall.
    ecoute.delai_inactivite = std::chrono::seconds(10);
    ecoute.message_ouverture = "Impossible d'ouvrir un port local : ";
    return ecoute;
}

plateforme::Presentation presentation_navigateur(Options const& options)
{
    return {
        [lancer = options.lancer_navigateur](std::string const& url) {
            if (!lancer)
                return;
            if (auto ouvert = plateforme::ouvrir_avec_le_systeme(url); !ouvert)
                std::cerr << "Le navigateur ne s'ouvre pas (" << ouvert.erreur()
                          << ") : ouvrez cette adresse vous-même.\n";
        },
        [] { plateforme::attendre_signal_fin(); },
    };
}

int executer_mode_navigateur(commandes::TableCommandes const& table,
    ressources::MagasinRessources const& magasin, Options const& options,
    plateforme::Presentation const& presentation)
{
    // The token that only the page served by this run holds.
    auto jeton = plateforme::hex_aleatoire(32);
    if (!jeton) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << jeton.erreur() << "\n";
        return 1;
    }
    // The browser keeps the interface's data per address, port included: the port never changes
    // silently. A copy of this program already there is shown instead (one instance).
    auto const voulu = options.port.value_or(PORT_NAVIGATEUR);
    auto const port_occupe = [&](Occupant occupant) {
        if (occupant == Occupant::kalumo) {
            auto const url = "http://127.0.0.1:" + std::to_string(voulu) + "/";
            std::cout << "KALUMO Sobalo : " << url << std::endl;
            std::cerr << "KALUMO Sobalo est déjà ouvert : il s'affiche à nouveau.\n";
            presentation.ouvrir(url);
            return 0;
        }
        std::cerr << "Le port " << voulu << " de cet ordinateur est occupé par un autre programme : KALUMO Sobalo "
                  << "ne peut pas démarrer, car vos données sont liées à ce port. Fermez ce programme puis "
                     "relancez KALUMO Sobalo.\n";
        return 1;
    };
    if (voulu != 0) {
        if (auto const occupant = occupant_du_port(voulu); occupant != Occupant::personne)
            return port_occupe(occupant);
    }
    // The service checks the Host header against the bound port.
    auto ecoute = http::ServeurHttp::demarrer_sur_port(options_ecoute_navigateur(options), [&](std::uint16_t port) {
        auto service = std::make_shared<commandes::ServiceBoucleLocale>(table, magasin, jeton.valeur(), port);
        return http::Gestionnaire([service](http::Requete const& tete) { return service->examiner(tete); },
            [service](http::Requete const& requete) { return service->traiter(requete); });
    });
    if (!ecoute) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << ecoute.erreur() << "\n";
        return 1;
    }
    auto const port = ecoute.valeur()->port();
    // Taken between the check and the start (or bound without listening): never another port.
    if (voulu != 0 && port != voulu)
        return port_occupe(occupant_du_port(voulu) == Occupant::kalumo ? Occupant::kalumo : Occupant::autre);
    auto const url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::cout << "KALUMO Sobalo : " << url << std::endl;
    presentation.ouvrir(url);
    presentation.attendre();
    // Every connection ends and its thread is joined before the command table goes away.
    ecoute.valeur()->arreter();
    return 0;
}

} // namespace kalumo

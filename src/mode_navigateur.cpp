#include "mode_navigateur.hpp"

#include "commandes/boucle_locale.hpp"
#include "plateforme/aleatoire.hpp"
#include "plateforme/ecoute_locale.hpp"
#include "plateforme/ouvreur.hpp"
#include "plateforme/sockets.hpp"

#include <iostream>
#include <memory>

namespace kalumo {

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
    auto ecoute = plateforme::EcouteLocale::demarrer(options.port.value_or(PORT_NAVIGATEUR),
        options.port ? 1 : PORTS_NAVIGATEUR_ESSAYES,
        [&](std::uint16_t port) -> plateforme::GestionnaireLocal {
            auto service
                = std::make_shared<commandes::ServiceBoucleLocale>(table, magasin, jeton.valeur(), port);
            return {
                [service](commandes::RequeteLocale const& tete) { return service->refus_avant_corps(tete); },
                [service](commandes::RequeteLocale const& requete) { return service->traiter(requete); },
            };
        });
    if (!ecoute) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << ecoute.erreur() << "\n";
        return 1;
    }
    auto const port = ecoute.valeur()->port();
    auto const url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::cout << "KALUMO Sobalo : " << url << std::endl;
    if (!options.port && port != PORT_NAVIGATEUR)
        std::cerr << "Le port habituel " << PORT_NAVIGATEUR
                  << " est occupé : les données enregistrées dans le "
                  << "navigateur à l'adresse habituelle ne sont pas visibles à cette adresse.\n";
    presentation.ouvrir(url);
    presentation.attendre();
    return 0;
}

} // namespace kalumo

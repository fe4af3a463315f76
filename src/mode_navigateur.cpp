#include "mode_navigateur.hpp"

#include "commandes/boucle_locale.hpp"
#include "plateforme/ecoute_locale.hpp"
#include "plateforme/ouvreur.hpp"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sys/random.h>

namespace kalumo {

namespace {

    // 32 bytes from the system's cryptographic source, as 64 hexadecimal characters.
    Resultat<std::string> jeton_aleatoire()
    {
        unsigned char octets[32];
        for (size_t lus = 0; lus < sizeof octets;) {
            ssize_t const n = ::getrandom(octets + lus, sizeof octets - lus, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return echec("source aléatoire du système indisponible");
            }
            lus += static_cast<size_t>(n);
        }
        static char const* const chiffres = "0123456789abcdef";
        std::string jeton;
        for (unsigned char const o : octets) {
            jeton += chiffres[o >> 4];
            jeton += chiffres[o & 15];
        }
        return jeton;
    }

} // namespace

void bloquer_signaux_d_arret()
{
    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGINT);
    sigaddset(&signaux, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
}

int executer_mode_navigateur(commandes::TableCommandes const& table,
    ressources::MagasinRessources const& magasin, Options const& options)
{
    auto jeton = jeton_aleatoire();
    if (!jeton) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << jeton.erreur() << "\n";
        return 1;
    }
    std::unique_ptr<commandes::ServiceBoucleLocale> service;
    auto ecoute = plateforme::EcouteLocale::demarrer(options.port.value_or(PORT_NAVIGATEUR),
        options.port ? 1 : PORTS_NAVIGATEUR_ESSAYES,
        [&](std::uint16_t port) -> plateforme::GestionnaireLocal {
            service = std::make_unique<commandes::ServiceBoucleLocale>(table, magasin, jeton.valeur(), port);
            return
                [s = service.get()](commandes::RequeteLocale const& requete) { return s->traiter(requete); };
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
    if (options.lancer_navigateur) {
        if (auto ouvert = plateforme::ouvrir_avec_le_systeme(url); !ouvert)
            std::cerr << "Le navigateur ne s'ouvre pas (" << ouvert.erreur()
                      << ") : ouvrez cette adresse vous-même.\n";
    }

    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGINT);
    sigaddset(&signaux, SIGTERM);
    int signal = 0;
    sigwait(&signaux, &signal);
    ecoute.valeur().reset();
    return 0;
}

} // namespace kalumo

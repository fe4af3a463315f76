#include "mode_navigateur.hpp"

#include "collaboration/http/serveur_http.hpp"
#include "commandes/boucle_locale.hpp"
#include "plateforme/aleatoire.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/ouvreur.hpp"
#include "plateforme/signaux.hpp"
#include "plateforme/sockets.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace kalumo {

namespace {

    // Who listens on the port of 127.0.0.1: nobody, a copy of this program (it answers on
    // CHEMIN_OUVERTURE in its own JSON), or another program. A copy of this program that runs for this
    // user gives a new opening secret for the key of its file.
    struct Occupant {
        enum class Genre { personne, kalumo, autre } genre;
        std::string ouverture;
    };

    // The key that lets a second start of the program ask the running copy for an opening secret. It
    // lives in the application's data folder, readable by its owner alone: only the same user's
    // programs can read it.
    std::filesystem::path fichier_cle_relance(std::uint16_t port)
    {
        return plateforme::dossier_donnees_application() / ("navigateur-" + std::to_string(port) + ".cle");
    }

    Resultat<Rien> ecrire_cle_relance(std::uint16_t port, std::string const& cle)
    {
        auto const fichier = fichier_cle_relance(port);
        if (auto cree = plateforme::creer_dossier(fichier.parent_path()); !cree)
            return cree;
        return plateforme::ecrire_fichier_atomique(fichier, cle, { .proprietaire_seul = true });
    }

    std::string lire_cle_relance(std::uint16_t port)
    {
        std::ifstream fichier(fichier_cle_relance(port), std::ios::binary);
        char cle[128] = {};
        fichier.read(cle, sizeof cle - 1);
        std::string texte(cle, static_cast<std::size_t>(fichier.gcount()));
        std::erase_if(texte, [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); });
        return texte;
    }

    Occupant occupant_du_port(std::uint16_t port)
    {
        auto connexion = plateforme::connecter_tcp("127.0.0.1", port);
        if (!connexion)
            return { Occupant::Genre::personne, {} };
        auto const echeance = plateforme::Horloge::now() + std::chrono::seconds(3);
        std::string const requete = "POST " + std::string(commandes::CHEMIN_OUVERTURE)
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer "
            + lire_cle_relance(port) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (!connexion.valeur().ecrire_tout(requete, echeance))
            return { Occupant::Genre::autre, {} };
        std::string reponse;
        char morceau[4096];
        while (reponse.size() < (1u << 16)) {
            auto lus = connexion.valeur().lire_avant(morceau, sizeof morceau, echeance);
            if (!lus || lus.valeur() == 0)
                break;
            reponse.append(morceau, lus.valeur());
        }
        auto const debut_corps = reponse.find("\r\n\r\n");
        auto const corps = debut_corps == std::string::npos
            ? nlohmann::json()
            : nlohmann::json::parse(reponse.substr(debut_corps + 4), nullptr, false);
        if (!corps.is_object() || !corps.contains("ok") || !corps["ok"].is_boolean())
            return { Occupant::Genre::autre, {} };
        auto const donnee = corps.find(std::string(commandes::PARAMETRE_OUVERTURE));
        auto const ouverture
            = donnee != corps.end() && donnee->is_string() ? donnee->get<std::string>() : std::string();
        bool const valide = corps["ok"] == true && !ouverture.empty() && ouverture.size() <= 128
            && std::all_of(ouverture.begin(), ouverture.end(),
                [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        return { Occupant::Genre::kalumo, valide ? ouverture : std::string() };
    }

    std::string adresse_ouverture(std::uint16_t port, std::string const& secret)
    {
        return "http://127.0.0.1:" + std::to_string(port) + "/?" + std::string(commandes::PARAMETRE_OUVERTURE)
            + "=" + secret;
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
    auto const generer = [] { return plateforme::hex_aleatoire(32); };
    // The session of this run's browser (its cookie), and the key of a second start.
    auto session = generer();
    auto relance = session ? generer() : session;
    if (!relance) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << relance.erreur() << "\n";
        return 1;
    }
    // The browser keeps the interface's data per address, port included: the port never changes
    // silently. A copy of this program already there is shown instead (one instance).
    auto const voulu = options.port.value_or(PORT_NAVIGATEUR);
    auto const port_occupe = [&](Occupant const& occupant) {
        if (occupant.genre == Occupant::Genre::kalumo && !occupant.ouverture.empty()) {
            auto const url = adresse_ouverture(voulu, occupant.ouverture);
            std::cout << "KALUMO Sobalo : " << url << std::endl;
            std::cerr << "KALUMO Sobalo est déjà ouvert : il s'affiche à nouveau.\n";
            presentation.ouvrir(url);
            return 0;
        }
        if (occupant.genre == Occupant::Genre::kalumo)
            std::cerr
                << "Le port " << voulu << " de cet ordinateur est occupé par KALUMO Sobalo ouvert dans un "
                << "autre compte (ou avec un autre dossier de données) : il ne peut pas s'afficher ici. "
                   "Fermez-le dans ce compte, puis relancez KALUMO Sobalo.\n";
        else
            std::cerr
                << "Le port " << voulu << " de cet ordinateur est occupé par un autre programme : KALUMO "
                << "Sobalo ne peut pas démarrer, car vos données sont liées à ce port. Fermez ce programme "
                   "puis relancez KALUMO Sobalo.\n";
        return 1;
    };
    if (voulu != 0) {
        if (auto const occupant = occupant_du_port(voulu); occupant.genre != Occupant::Genre::personne)
            return port_occupe(occupant);
    }
    // The service checks the Host header against the bound port.
    std::shared_ptr<commandes::ServiceBoucleLocale> service;
    auto ecoute
        = http::ServeurHttp::demarrer_sur_port(options_ecoute_navigateur(options), [&](std::uint16_t port) {
              service = std::make_shared<commandes::ServiceBoucleLocale>(table, magasin,
                  commandes::SecretsBoucleLocale { session.valeur(), relance.valeur() }, port, generer);
              return http::Gestionnaire(
                  [service](http::Requete const& tete) { return service->examiner(tete); },
                  [service](http::Requete const& requete) { return service->traiter(requete); });
          });
    if (!ecoute) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << ecoute.erreur() << "\n";
        return 1;
    }
    auto const port = ecoute.valeur()->port();
    // Taken between the check and the start (or bound without listening): never another port.
    if (voulu != 0 && port != voulu) {
        auto occupant = occupant_du_port(voulu);
        if (occupant.genre == Occupant::Genre::personne)
            occupant.genre = Occupant::Genre::autre;
        return port_occupe(occupant);
    }
    auto const ouverture = service->nouvelle_ouverture();
    if (!ouverture) {
        std::cerr << "Erreur au démarrage de l'application KALUMO : " << ouverture.erreur() << "\n";
        return 1;
    }
    auto const cle = ecrire_cle_relance(port, relance.valeur());
    if (!cle)
        std::cerr << "La clé d'ouverture de KALUMO Sobalo ne s'écrit pas (" << cle.erreur()
                  << ") : un deuxième lancement ne pourra pas rouvrir cette copie.\n";
    auto const url = adresse_ouverture(port, ouverture.valeur());
    std::cout << "KALUMO Sobalo : " << url << std::endl;
    presentation.ouvrir(url);
    presentation.attendre();
    // Every connection ends and its thread is joined before the command table goes away.
    ecoute.valeur()->arreter();
    if (cle) {
        std::error_code ignore;
        std::filesystem::remove(fichier_cle_relance(port), ignore);
    }
    return 0;
}

} // namespace kalumo

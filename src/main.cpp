// KALUMO Sobalo: the host executable. Start-up creates the collaboration runtime, registers the command
// table, then opens the window (or serves the interface to the system browser).

#include "collaboration/commandes_wifi.hpp"
#include "collaboration/wifi_runtime.hpp"
#include "commandes/commandes_hote.hpp"
#include "mode_navigateur.hpp"
#include "options.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fenetre.hpp"
#include "plateforme/ouvreur.hpp"
#include "plateforme/signaux.hpp"
#include "principal.hpp"
#include "ressources/magasin.hpp"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <string_view>
#include <thread>

using namespace kalumo;

namespace {

constexpr char const* ERREUR_DEMARRAGE = "Erreur au démarrage de l'application KALUMO";

Resultat<std::string> sans_valeur(Resultat<Rien> const& resultat)
{
    if (!resultat)
        return echec(resultat.erreur());
    return std::string();
}

// The Wi-Fi commands on the process's one runtime; the server reaches the asset store through
// `ressources`, and listens on the restaurant's network.
commandes::ServicesCollaboration services_collaboration(
    collaboration::WifiRuntime& runtime, collaboration::SourceRessources const& ressources)
{
    namespace c = kalumo::collaboration;
    return {
        [&runtime, ressources](std::uint16_t port, std::string const& snapshot) {
            return c::demarrer_serveur_wifi(runtime, ressources, port, snapshot);
        },
        [&runtime] { return sans_valeur(c::arreter_serveur_wifi(runtime)); },
        [&runtime] { return c::etat_serveur_wifi(runtime); },
        [&runtime](std::string const& snapshot) { return c::maj_snapshot_wifi(runtime, snapshot); },
        [&runtime](std::string const& changements) { return c::publier_changements_wifi(runtime, changements); },
        [&runtime] { return c::tirer_mutations_wifi(runtime); },
        [&runtime](
            std::string const& jeton) { return sans_valeur(c::revoquer_session_wifi(runtime, jeton)); },
        [&runtime](std::string const& resultats) { return c::echanger_impressions_wifi(runtime, resultats); },
    };
}

} // namespace

int kalumo::principal(int argc, char** argv)
{
    // The end-of-run requests (SIGINT, SIGTERM; Ctrl+C on Windows) are taken by one waiting thread,
    // in every mode: blocked before any thread exists, so that none of them is ended in the middle
    // of its work.
    plateforme::bloquer_signaux_fin();
    auto const& magasin = ressources::MagasinRessources::embarque();
    collaboration::SourceRessources const ressources
        = [&magasin](std::string_view chemin) { return magasin.lire(chemin); };
    // The collaboration server alone reads its own options.
    if (std::any_of(
            argv + 1, argv + argc, [](char const* a) { return std::string_view(a) == "--serveur-wifi"; }))
        return collaboration::executer_serveur_wifi_seul(argc, argv, ressources);

    auto options = lire_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << options.erreur() << "\n";
        return 2;
    }
    if (options.valeur().mode == Mode::Aide) {
        std::cout << AIDE;
        return 0;
    }

    auto mode = options.valeur().mode;
    if (mode == Mode::Automatique)
        mode = plateforme::affichage_disponible() ? Mode::Fenetre : Mode::Navigateur;
    // Start-up order: the runtime shared by the commands and the collaboration server, the command
    // table, then the window.
    collaboration::WifiRuntime runtime;
    auto table = commandes::construire_table_commandes({
        services_collaboration(runtime, ressources),
        [] { return commandes::dossier_de_base(plateforme::environnement_dossiers()); },
        plateforme::ouvrir_avec_le_systeme,
    });
    if (!table) {
        std::cerr << ERREUR_DEMARRAGE << " : " << table.erreur() << "\n";
        return 1;
    }

#ifdef _WIN32
    // The window on Windows is Microsoft Edge on browser mode's loopback address.
    if (mode == Mode::Fenetre) {
        auto const code
            = executer_mode_navigateur(table.valeur(), magasin, options.valeur(), plateforme::presentation_fenetre());
        (void)collaboration::arreter_serveur_wifi(runtime);
        return code;
    }
#else
    if (mode == Mode::Fenetre) {
        auto const appeler = [&table](std::string const& nom, nlohmann::json const& arguments) {
            return table.valeur().appeler(nom, arguments);
        };
        // SIGINT or SIGTERM closes the window as its user would.
        std::atomic<bool> fenetre_fermee { false };
        std::thread signaux([&fenetre_fermee] {
            if (plateforme::attendre_signal_fin(&fenetre_fermee))
                plateforme::demander_fermeture_fenetre();
        });
        auto fenetre = plateforme::executer_fenetre(
            magasin, appeler, { options.valeur().automatisation, options.valeur().mesure_demarrage });
        fenetre_fermee.store(true);
        signaux.join();
        if (fenetre) {
            (void)collaboration::arreter_serveur_wifi(runtime);
            return 0;
        }
        std::cerr << ERREUR_DEMARRAGE << " : " << fenetre.erreur() << "\n";
        if (options.valeur().automatisation || options.valeur().mesure_demarrage)
            return 1;
        std::cerr << "La fenêtre de KALUMO Sobalo ne peut pas s'ouvrir sur cet écran. "
                     "L'application s'ouvre dans votre navigateur à la place (mode navigateur).\n";
    }
#endif
    auto const code = executer_mode_navigateur(
        table.valeur(), magasin, options.valeur(), presentation_navigateur(options.valeur()));
    (void)collaboration::arreter_serveur_wifi(runtime);
    return code;
}

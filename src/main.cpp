// KALUMO Sobalo: the host executable. Start-up creates the collaboration runtime, registers the command
// table, then opens the window (or serves the interface to the system browser).

#include "commandes/commandes_hote.hpp"
#include "mode_navigateur.hpp"
#include "options.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fenetre.hpp"
#include "plateforme/ouvreur.hpp"
#include "ressources/magasin.hpp"

#include <iostream>

using namespace kalumo;

namespace {

constexpr char const* ERREUR_DEMARRAGE = "Erreur au démarrage de l'application KALUMO";

} // namespace

int main(int argc, char** argv)
{
    auto options = lire_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << options.erreur() << "\n";
        return 2;
    }
    if (options.valeur().mode == Mode::Aide) {
        std::cout << AIDE;
        return 0;
    }

    auto table = commandes::construire_table_commandes({
        commandes::collaboration_indisponible(),
        [] { return commandes::dossier_de_base(plateforme::environnement_dossiers()); },
        plateforme::ouvrir_avec_le_systeme,
    });
    if (!table) {
        std::cerr << ERREUR_DEMARRAGE << " : " << table.erreur() << "\n";
        return 1;
    }

    auto mode = options.valeur().mode;
    if (mode == Mode::Automatique)
        mode = plateforme::affichage_disponible() ? Mode::Fenetre : Mode::Navigateur;
    if (mode == Mode::Navigateur)
        bloquer_signaux_d_arret();
    if (mode == Mode::Fenetre) {
        auto const appeler = [&table](std::string const& nom, nlohmann::json const& arguments) {
            return table.valeur().appeler(nom, arguments);
        };
        auto fenetre = plateforme::executer_fenetre(ressources::MagasinRessources::embarque(), appeler,
            { options.valeur().automatisation, options.valeur().mesure_demarrage });
        if (fenetre)
            return 0;
        std::cerr << ERREUR_DEMARRAGE << " : " << fenetre.erreur() << "\n";
        if (options.valeur().automatisation || options.valeur().mesure_demarrage)
            return 1;
        std::cerr << "La fenêtre de KALUMO Sobalo ne peut pas s'ouvrir sur cet écran. "
                     "L'application s'ouvre dans votre navigateur à la place (mode navigateur).\n";
        bloquer_signaux_d_arret();
    }
    if (mode == Mode::ServeurWifi) {
        std::cerr << ERREUR_DEMARRAGE
                  << " : le partage Wi-Fi n'est pas encore disponible dans cette version.\n";
        return 1;
    }
    return executer_mode_navigateur(
        table.valeur(), ressources::MagasinRessources::embarque(), options.valeur());
}

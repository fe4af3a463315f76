/*
 * Opens the window on Windows: affichage_disponible always answers true, ouvrir_fenetre tries Edge
 * through the helpers of fenetre_edge and otherwise falls back to the default browser with French
 * messages on standard error. presentation_fenetre packs this into a Presentation whose two
 * callbacks share one optional Edge window; ouvrir must run first, since attendre on an empty
 * optional waits for the end signal instead.
 */
#include "plateforme/dossiers.hpp"
#include "plateforme/fenetre.hpp"
#include "plateforme/fenetre_edge.hpp"
#include "plateforme/ouvreur.hpp"
#include "plateforme/signaux.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <iostream>

namespace kalumo::plateforme {

bool affichage_disponible()
{
    return true;
}

std::optional<FenetreEdge> ouvrir_fenetre(std::string const& url)
{
    auto const profil = dossier_donnees_application() / "navigateur";
    std::string raison = "Microsoft Edge est introuvable sur cet ordinateur";
    if (auto edge = trouver_edge(emplacements_edge())) {
        auto fenetre = lancer_edge(*edge, url, profil);
        if (fenetre) {
            // Started from the Explorer, the process has a console of its own: it is not what the user
            // opened, so it stays out of sight while the window lives.
            DWORD processus[2];
            // A count of one means this process is alone on its console, which was therefore
            // created for it.
            if (::GetConsoleProcessList(processus, 2) == 1)
                ::ShowWindow(::GetConsoleWindow(), SW_HIDE);
            return fenetre.valeur();
        }
        raison = "Microsoft Edge ne démarre pas (" + fenetre.erreur() + ")";
    }
    std::cerr << raison << " : KALUMO Sobalo s'ouvre dans votre navigateur habituel, à l'adresse " << url
              << "\nGardez cette fenêtre ouverte pendant votre travail ; fermez-la pour arrêter KALUMO Sobalo.\n";
    if (auto ouvert = ouvrir_avec_le_systeme(url); !ouvert)
        std::cerr << "Le navigateur ne s'ouvre pas (" << ouvert.erreur() << ") : ouvrez cette adresse vous-même.\n";
    return std::nullopt;
}

Presentation presentation_fenetre()
{
    // Shared so that the window opened by the first callback is the one the second waits on.
    auto fenetre = std::make_shared<std::optional<FenetreEdge>>();
    return {
        [fenetre](std::string const& url) { *fenetre = ouvrir_fenetre(url); },
        [fenetre] {
            if (*fenetre)
                attendre_fermeture(**fenetre);
            else
                attendre_signal_fin();
        },
    };
}

} // namespace kalumo::plateforme

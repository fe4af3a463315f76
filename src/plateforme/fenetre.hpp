#pragma once

// The main window. On Linux, a GTK window around a WebKitGTK view that loads the embedded interface
// from a custom scheme and gives the page the host bridge (executer_fenetre). On Windows, Microsoft
// Edge as an application window on the interface that browser mode serves on 127.0.0.1, the page
// reaching the commands through browser mode's channel (presentation_fenetre).

#include "commun/resultat.hpp"
#include "ressources/magasin.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace kalumo::plateforme {

// Runs one command of the table; called on a worker thread, never on the window's thread.
using AppelCommande
    = std::function<Resultat<nlohmann::json>(std::string const& nom, nlohmann::json const& arguments)>;

struct OptionsFenetre {
    // Lets WebKitWebDriver drive this window (end-to-end tests).
    bool automatisation = false;
    // Prints the time from process start to the first load of the page, then closes.
    bool mesure_demarrage = false;
};

// True when a graphical display is there to open a window on.
bool affichage_disponible();

// Opens the window and runs its event loop until it closes; fails, before anything is shown, when
// the window cannot be created. Linux.
Resultat<Rien> executer_fenetre(
    ressources::MagasinRessources const& magasin, AppelCommande appeler, OptionsFenetre options);
// May be called from any thread (the end-of-run signal's): the window of executer_fenetre closes as
// if its user had closed it, and executer_fenetre returns. Linux.
void demander_fermeture_fenetre();

// How an interface served on the loopback address is shown, and how long the process serves it.
struct Presentation {
    std::function<void(std::string const& url)> ouvrir;
    // Returns when the process should end.
    std::function<void()> attendre;
};

// The window on Windows: Edge's application window, else the default browser; the process ends with
// the window, or with Ctrl+C when the default browser was used.
Presentation presentation_fenetre();

} // namespace kalumo::plateforme

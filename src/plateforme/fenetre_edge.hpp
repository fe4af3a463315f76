#pragma once

// The window on Windows: Microsoft Edge (present on every Windows 10 and 11) as an application window
// on the interface that browser mode serves on 127.0.0.1, with a profile folder of its own in the
// application's data folder. The browser keeps the interface's data (IndexedDB) in that profile, per
// origin: the port must stay the same from one run to the next. Windows only.
//
//   auto edge = trouver_edge(emplacements_edge());
//   auto fenetre = lancer_edge(*edge, "http://127.0.0.1:47830/", dossier_donnees_application() / "navigateur");
//   attendre_fermeture(fenetre.valeur());

#include "commun/resultat.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalumo::plateforme {

inline constexpr char const* NOM_EDGE = "msedge.exe";

// Where Microsoft Edge may be, in the order to try: the App Paths entries of the registry (user, then
// machine), then its standard install folders under %ProgramFiles(x86)%, %ProgramFiles% and
// %LOCALAPPDATA%.
std::vector<std::filesystem::path> emplacements_edge();

// The first of the candidates that is an existing file.
std::optional<std::filesystem::path> trouver_edge(std::vector<std::filesystem::path> const& candidats);

// The arguments that open `url` as an application window of 1200 × 800 with its own profile folder.
std::vector<std::wstring> arguments_edge(std::string const& url, std::filesystem::path const& profil);

// One Windows command line: the program and its arguments, each quoted so that the program reads
// exactly these arguments back (the rules of CommandLineToArgvW).
std::wstring ligne_de_commande(std::filesystem::path const& programme, std::vector<std::wstring> const& arguments);

struct ProcessusEdge;
using FenetreEdge = std::shared_ptr<ProcessusEdge>;

// Starts Edge on `url`; fails with the system's text when it cannot be started.
Resultat<FenetreEdge> lancer_edge(
    std::filesystem::path const& edge, std::string const& url, std::filesystem::path const& profil);

// Returns when the window is closed (the Edge process has ended and no other Edge process still uses
// the profile, as happens when an Edge of that profile was already running and took the window over),
// or when the user asked the process to end (evenement_fin).
void attendre_fermeture(FenetreEdge const& fenetre);

// The window of the application: Edge on `url` with the profile in the application's data folder; when
// Edge is missing or does not start, the default browser with a French message on the standard error.
// Gives what attendre_fermeture waits for, or nothing when the default browser was used (the process
// then lives until the user ends it).
std::optional<FenetreEdge> ouvrir_fenetre(std::string const& url);

} // namespace kalumo::plateforme

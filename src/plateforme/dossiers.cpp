/*
 * Resolves the documents, data, cache and temporary folders on non-Windows systems from
 * environment variables and the xdg-user-dirs file. environnement_dossiers reads HOME and the
 * user-dirs.dirs file under the configuration folder, then passes both to dossier_documents, which
 * takes every input as an argument. The data and cache folders go through dossier_xdg, where
 * LOCALAPPDATA, when set, comes before every XDG variable.
 */
#include "plateforme/dossiers.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kalumo::plateforme {

namespace {

    // An unset variable and one set to the empty string are both treated as absent.
    std::optional<std::string> variable(char const* nom)
    {
        char const* valeur = std::getenv(nom);
        if (!valeur || !*valeur)
            return std::nullopt;
        return std::string(valeur);
    }

    std::optional<std::string> lire_fichier(std::filesystem::path const& chemin)
    {
        // A missing or unreadable file gives nullopt, which dossier_documents treats as having no
        // user-dirs file.
        std::ifstream entree(chemin);
        if (!entree)
            return std::nullopt;
        std::ostringstream tampon;
        tampon << entree.rdbuf();
        return tampon.str();
    }

    std::filesystem::path dossier_configuration(std::optional<std::string> const& home)
    {
        if (auto xdg = variable("XDG_CONFIG_HOME"))
            return *xdg;
        // Without HOME this yields the relative path ".config".
        return std::filesystem::path(home.value_or("")) / ".config";
    }

    std::filesystem::path dossier_xdg(char const* nom_variable, char const* sous_dossier_home)
    {
        if (auto local = variable("LOCALAPPDATA"))
            return *local;
        if (auto xdg = variable(nom_variable))
            return *xdg;
        if (auto home = variable("HOME"))
            return std::filesystem::path(*home) / sous_dossier_home;
        // Last resort when neither the variables nor HOME are set.
        return std::filesystem::temp_directory_path();
    }

} // namespace

std::optional<std::filesystem::path> dossier_documents(std::optional<std::string> const& home,
    std::optional<std::string> const& xdg_documents_dir, std::optional<std::string> const& contenu_user_dirs)
{
    // An XDG_DOCUMENTS_DIR passed in always wins over the file.
    std::optional<std::string> valeur = xdg_documents_dir;
    if (!valeur && contenu_user_dirs) {
        std::istringstream lignes(*contenu_user_dirs);
        std::string ligne;
        std::string const cle = "XDG_DOCUMENTS_DIR=\"";
        while (std::getline(lignes, ligne)) {
            // Only lines made of exactly the key, a value and a closing quote count; when several
            // match, the last one is kept.
            if (ligne.starts_with(cle) && ligne.size() > cle.size() && ligne.back() == '"')
                valeur = ligne.substr(cle.size(), ligne.size() - cle.size() - 1);
        }
    }
    // Only a leading "$HOME" is expanded: "$HOME/Docs" with home "/home/ana" gives
    // "/home/ana/Docs"; without HOME the value is dropped and the result is nullopt.
    if (valeur && valeur->starts_with("$HOME")) {
        if (!home)
            valeur.reset();
        else
            valeur = *home + valeur->substr(5);
    }
    // xdg-user-dirs points a disabled folder at $HOME itself; saved files never go loose in $HOME.
    if (valeur && !valeur->empty() && valeur->starts_with('/')) {
        std::filesystem::path chemin = std::filesystem::path(*valeur).lexically_normal();
        // Relative values are ignored. Example: "$HOME/" becomes "/home/ana/", which equals the
        // normalized home plus a slash, so the result falls through to "/home/ana/Documents".
        if (!home || chemin != std::filesystem::path(*home + "/").lexically_normal())
            return chemin;
    }
    if (home)
        return std::filesystem::path(*home) / "Documents";
    return std::nullopt;
}

commandes::EnvironnementDossiers environnement_dossiers()
{
    auto const home = variable("HOME");
    commandes::EnvironnementDossiers env;
    env.userprofile = variable("USERPROFILE");
    env.localappdata = variable("LOCALAPPDATA");
    env.documents = dossier_documents(
        home, variable("XDG_DOCUMENTS_DIR"), lire_fichier(dossier_configuration(home) / "user-dirs.dirs"));
    std::error_code erreur;
    // The error_code overload does not throw; on failure the folder is /tmp.
    env.temporaire = std::filesystem::temp_directory_path(erreur);
    if (erreur)
        env.temporaire = "/tmp";
    return env;
}

std::filesystem::path dossier_donnees_application()
{
    return dossier_xdg("XDG_DATA_HOME", ".local/share") / IDENTIFIANT_APPLICATION;
}

std::filesystem::path dossier_cache_application()
{
    // With LOCALAPPDATA set, the cache sits inside the data folder, as on Windows.
    if (variable("LOCALAPPDATA"))
        return dossier_donnees_application() / "cache";
    return dossier_xdg("XDG_CACHE_HOME", ".cache") / IDENTIFIANT_APPLICATION;
}

} // namespace kalumo::plateforme

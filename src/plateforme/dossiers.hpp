#pragma once

// The folders of this platform that stand for the Windows ones: the user's documents folder for
// %USERPROFILE%\Documents and the XDG data folder for %LOCALAPPDATA%. The Windows variables still win
// when they are set.

#include "commandes/noms.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::plateforme {

inline constexpr std::string_view IDENTIFIANT_APPLICATION = "com.kalumo.sobalo";

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs ("$HOME" expanded), else $HOME/Documents.
// `contenu_user_dirs` is the text of $XDG_CONFIG_HOME/user-dirs.dirs when that file exists.
std::optional<std::filesystem::path> dossier_documents(std::optional<std::string> const& home,
    std::optional<std::string> const& xdg_documents_dir, std::optional<std::string> const& contenu_user_dirs);

// The environment of this process, read for the base folder of saved files.
commandes::EnvironnementDossiers environnement_dossiers();

// The folder where this application keeps its own data (the web view's storage, the server's state
// file): LOCALAPPDATA, else XDG_DATA_HOME, else $HOME/.local/share, followed by the identifier.
std::filesystem::path dossier_donnees_application();

// The same for cached data that may be thrown away.
std::filesystem::path dossier_cache_application();

} // namespace kalumo::plateforme

#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalumo::commandes {

inline constexpr std::string_view DOSSIER_PAR_DEFAUT = "KALUMO";
inline constexpr std::string_view FICHIER_PAR_DEFAUT = "document-kalumo.pdf";

// Turns a name received from the page into a single safe path component, the same on every system:
// every character other than an ASCII letter, digit, space, "_", "-" or "." becomes one "_", spaces
// and then dots are trimmed at both ends (and at the end until neither is left, as Windows would drop
// them), a name left empty or still holding ".." is replaced by the default, and a name that Windows
// keeps for a device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in any case, with or without an
// extension) gets a leading "_".
std::string nettoyer_nom(std::string_view nom, std::string_view defaut);

// The name a save takes when `nom` is taken: " (2)", " (3)"… before the extension ("etat (2).csv",
// "notes (3)"); rang 1 is the name itself. A leading dot does not start an extension (".profil (2)").
std::string nom_numerote(std::string_view nom, int rang);

// The name a save takes when every numbered name is taken: the instant of the save, in UTC to the
// millisecond, before the extension ("etat (20261214-153012-345).pdf"), in characters every system
// accepts in a file name.
std::string nom_horodate(std::string_view nom, std::chrono::system_clock::time_point instant);

// What the environment offers for choosing the folder where saved files go.
struct EnvironnementDossiers {
    std::optional<std::string> userprofile;
    std::optional<std::string> localappdata;
    // The user's documents folder of this platform (XDG, else $HOME/Documents), when known.
    std::optional<std::filesystem::path> documents;
    std::filesystem::path temporaire;
};

// USERPROFILE (valid UTF-8) followed by "Documents", else LOCALAPPDATA itself, else the platform's
// documents folder, else the temporary folder. An empty variable counts as unset.
std::filesystem::path dossier_de_base(EnvironnementDossiers const& env);

bool utf8_valide(std::string_view texte);

// The text of a path, with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string texte_utf8(std::string_view octets);

// Paths from and to UTF-8 text on every system (on Windows, std::filesystem::path would otherwise
// read and write narrow text in the ANSI code page). An invalid sequence becomes U+FFFD.
std::filesystem::path chemin_depuis_utf8(std::string_view texte);
std::string texte_chemin(std::filesystem::path const& chemin);

// The folder an environment variable names, read as the system keeps it (UTF-16 on Windows, where
// the narrow variables are in the ANSI code page); nothing when the variable is absent or empty.
std::optional<std::filesystem::path> dossier_variable(char const* nom);

} // namespace kalumo::commandes

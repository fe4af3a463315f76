#pragma once

#include "commun/resultat.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace kalumo::plateforme {

// Creates the folder and its missing parents. Failure text: the system's own.
Resultat<Rien> creer_dossier(std::filesystem::path const& dossier);

struct OptionsEcriture {
    // Readable and writable by the owner alone: files that hold sessions or secrets.
    bool proprietaire_seul = false;
};

// The careful write: the bytes go into a temporary file of a unique name beside the target, which is
// flushed to disk and renamed over the target, then the folder itself is flushed, so that a reader sees
// the old content or the new one, never half of one, a power cut keeps one of the two, and two writers
// of the same name end with one whole content. Failure text: the system's own.
Resultat<Rien> ecrire_fichier_atomique(
    std::filesystem::path const& cible, std::string_view octets, OptionsEcriture options = {});

// Gives the file `source` the name `cible` in one step, only when nothing has that name yet: false
// (and `source` left as it is) when the name is taken, so that two saves racing for one name never
// both get it and never replace a file. The folder is flushed before it answers true, so that the new
// name survives a power cut. Failure text: the system's own.
Resultat<bool> renommer_sans_remplacer(
    std::filesystem::path const& source, std::filesystem::path const& cible);

} // namespace kalumo::plateforme

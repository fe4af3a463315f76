#pragma once

// The two commands that reach outside the page: saving a file the interface produced into the user's
// documents, and handing a WhatsApp link to the system.

#include "commun/resultat.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kalumo::commandes {

// Opens a file path or a URL in its associated program; the failure text is the system's.
using Ouvreur = std::function<Resultat<Rien>(std::string const& cible)>;

// The only links the host opens: WhatsApp click-to-chat, compared byte for byte.
inline constexpr std::string_view PREFIXE_WHATSAPP = "https://wa.me/";
inline constexpr std::string_view REFUS_URL
    = "Seule l'ouverture volontaire de WhatsApp est autorisée : ce lien n'est pas un lien WhatsApp.";

struct DemandeEnregistrement {
    std::string dossier_app;
    std::string nom_fichier;
    std::string contenu_base64;
    bool ouvrir_apres = false;
};

// How many numbered names a save tries ("x (2).pdf" … "x (999).pdf") before it names the file after
// its instant.
inline constexpr int RANGS_MAX = 999;

// Writes the decoded content into <base folder>/<folder>/<file> and returns the file's full path. A
// save never replaces a file: when the name is taken the file gets " (2)", " (3)"… before its
// extension, and when all 999 are taken the save's instant ("x (20261214-153012-345).pdf"); the path
// returned is the one used.
Resultat<std::string> enregistrer_fichier_local(
    DemandeEnregistrement const& demande, std::filesystem::path const& dossier_base, Ouvreur const& ouvreur);

Resultat<Rien> ouvrir_url_externe(std::string const& url, Ouvreur const& ouvreur);

} // namespace kalumo::commandes

#pragma once

// The host commands, registered into one table: Wi-Fi sharing, files and links, receipt printers.

#include "commandes/fichiers_liens.hpp"
#include "commandes/table.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kalumo::commandes {

// The collaboration server behind the Wi-Fi commands; each receives checked arguments and answers
// JSON text (ignored, and answered as null, for the two commands whose result is nothing).
struct ServicesCollaboration {
    std::function<Resultat<std::string>(std::uint16_t port, std::string const& snapshot_json)> demarrer;
    std::function<Resultat<std::string>()> arreter;
    std::function<Resultat<std::string>()> etat;
    std::function<Resultat<std::string>(std::string const& snapshot_json)> maj_snapshot;
    std::function<Resultat<std::string>(std::string const& changements_json)> publier_changements;
    std::function<Resultat<std::string>()> tirer_mutations;
    std::function<Resultat<std::string>(std::string const& token)> revoquer_session;
    // The receipts phones asked for: the main device's results in, the requests still waiting out.
    std::function<Resultat<std::string>(std::string const& resultats_json)> echanger_impressions;
};

struct ContexteCommandes {
    ServicesCollaboration collaboration;
    std::function<std::filesystem::path()> dossier_de_base;
    Ouvreur ouvreur;
};

Resultat<TableCommandes> construire_table_commandes(ContexteCommandes contexte);

} // namespace kalumo::commandes

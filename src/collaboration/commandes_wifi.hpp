#pragma once

// The collaboration commands of the host's command table, with their arguments already checked.
// Data-carrying results are JSON text (keys in byte order); failures carry the French error text.
//
//   auto etat = demarrer_serveur_wifi(runtime, ressources, port, snapshot_json);   // EtatPublic text
//   arreter_serveur_wifi(runtime);
//   etat_serveur_wifi(runtime);               // EtatPublic text
//   maj_snapshot_wifi(runtime, snapshot_json);   // {"ok":true,"revision":n}, or "Snapshot JSON invalide : …"
//   publier_changements_wifi(runtime, changements_json);   // {"ok":true,"revision":n}, or the reason
//   tirer_mutations_wifi(runtime);            // ResultatTirage text
//   revoquer_session_wifi(runtime, token);
//   echanger_impressions_wifi(runtime, "[{\"demande_id\":…,\"ok\":true,\"imprimante\":\"Caisse\"}]");
//
// `adresse_ecoute` is "0.0.0.0" for the restaurant's network; tests pass "127.0.0.1".

#include "collaboration/wifi_runtime.hpp"
#include "commun/resultat.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalumo::collaboration {

inline constexpr std::uint16_t PORT_PAR_DEFAUT = 47820;
inline constexpr std::uint16_t PORTS_ESSAYES = 10;
// Connections one device (one address) may hold at once, well under the server's whole cap
// (http::CONNEXIONS_MIN at least): a phone's browser opens six per server.
inline constexpr std::size_t CONNEXIONS_PAR_APPAREIL = 32;

Resultat<std::string> demarrer_serveur_wifi(WifiRuntime& runtime, SourceRessources const& ressources,
    std::uint16_t port, std::string const& snapshot_json, std::string const& adresse_ecoute = "0.0.0.0");
Resultat<Rien> arreter_serveur_wifi(WifiRuntime& runtime);
Resultat<std::string> etat_serveur_wifi(WifiRuntime& runtime);
Resultat<std::string> maj_snapshot_wifi(WifiRuntime& runtime, std::string const& snapshot_json);
// Only what changed since the previous publish (see lire_changements); refused with
// MESSAGE_HORS_SEQUENCE when it does not follow the host's last publication.
Resultat<std::string> publier_changements_wifi(WifiRuntime& runtime, std::string const& changements_json);
Resultat<std::string> tirer_mutations_wifi(WifiRuntime& runtime);
Resultat<Rien> revoquer_session_wifi(WifiRuntime& runtime, std::string const& token);
// The receipts phones asked for (see echanger_impressions): the results as a JSON array of at most
// RESULTATS_IMPRESSION_MAX bytes, the waiting requests as {"demandes":[…]}.
inline constexpr std::size_t RESULTATS_IMPRESSION_MAX = 256 * 1024;
Resultat<std::string> echanger_impressions_wifi(WifiRuntime& runtime, std::string const& resultats_json);

// The `--serveur-wifi [--port N] [--instantane FICHIER]` mode: starts the server alone, prints the
// state record on one line, serves until SIGINT or SIGTERM. Returns the process's exit code.
// Call it before any other thread is started (it blocks the two signals for the whole process).
int executer_serveur_wifi_seul(int argc, char** argv, SourceRessources const& ressources);

} // namespace kalumo::collaboration

#pragma once

// Browser mode: the main-device interface served on 127.0.0.1 to the system browser, with the command
// table behind one loopback endpoint. Only the page served by this run can call it: every request must
// name this server in its Host header (no DNS rebinding), a call must carry the run's random token,
// which only the served entry page holds, as "Authorization: Bearer <token>", and a request from another
// origin is refused.

#include "commandes/table.hpp"
#include "ressources/magasin.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalumo::commandes {

inline constexpr std::string_view CHEMIN_COMMANDES = "/hote/commande";
inline constexpr std::string_view META_JETON = "kalumo-jeton-hote";

struct RequeteLocale {
    std::string methode;
    std::string chemin; // without the query
    std::vector<std::pair<std::string, std::string>> entetes; // names in any case
    std::string corps;

    // The value of the first header of that name (compared without case), or nothing.
    std::optional<std::string_view> entete(std::string_view nom) const;
};

struct ReponseLocale {
    int statut = 200;
    std::string type;
    std::string corps;
    std::vector<std::pair<std::string, std::string>> entetes;
};

class ServiceBoucleLocale {
public:
    ServiceBoucleLocale(TableCommandes const& table, ressources::MagasinRessources const& magasin,
        std::string jeton, std::uint16_t port);

    // The refusal of a request from its head alone (Host, origin, token, content type), so that a
    // caller that may not call is refused before its body is even read.
    std::optional<ReponseLocale> refus_avant_corps(RequeteLocale const& requete) const;

    ReponseLocale traiter(RequeteLocale const& requete) const;

private:
    ReponseLocale servir_fichier(RequeteLocale const& requete) const;
    ReponseLocale appeler_commande(RequeteLocale const& requete) const;

    TableCommandes const& m_table;
    ressources::MagasinRessources const& m_magasin;
    std::string m_jeton;
    std::uint16_t m_port;
};

// The entry page with the run's token in a meta element of its head.
std::string page_avec_jeton(std::string_view page, std::string_view jeton);

// Compares without leaking through the time taken where the two texts first differ.
bool egal_temps_constant(std::string_view a, std::string_view b);

} // namespace kalumo::commandes

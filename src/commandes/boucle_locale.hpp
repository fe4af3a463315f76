#pragma once

// Browser mode: the main-device interface served on 127.0.0.1 to the system browser, with the command
// table behind one loopback endpoint. Only the page served by this run can call it: every request must
// name this server in its Host header (no DNS rebinding), a call must carry the run's random token,
// which only the served entry page holds, as "Authorization: Bearer <token>", and a request from another
// origin is refused.

#include "collaboration/http/serveur_http.hpp"
#include "commandes/table.hpp"
#include "ressources/magasin.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalumo::commandes {

inline constexpr std::string_view CHEMIN_COMMANDES = "/hote/commande";
inline constexpr std::string_view META_JETON = "kalumo-jeton-hote";

// Commands carry whole files in Base64: a large PDF must fit.
inline constexpr std::size_t CORPS_MAX_COMMANDE = 64 * 1024 * 1024;
// What a request for a file may carry.
inline constexpr std::size_t CORPS_MAX_FICHIER = 1024;

class ServiceBoucleLocale {
public:
    ServiceBoucleLocale(TableCommandes const& table, ressources::MagasinRessources const& magasin,
        std::string jeton, std::uint16_t port);

    // The refusal of a request from its head alone (Host, origin, token, content type), so that a
    // caller that may not call is refused before its body is even read.
    std::optional<http::Reponse> refus_avant_corps(http::Requete const& requete) const;
    // The same as the HTTP layer's decision on a head, with the body its path may carry.
    http::Examen examiner(http::Requete const& requete) const;

    http::Reponse traiter(http::Requete const& requete) const;

private:
    http::Reponse servir_fichier(http::Requete const& requete) const;
    http::Reponse appeler_commande(http::Requete const& requete) const;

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

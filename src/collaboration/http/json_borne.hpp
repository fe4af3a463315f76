#pragma once

// JSON from outside (a request body), read once and refused when nested too deep: the depth is counted
// on the text itself before anything is built, so no input can make a reader, a copy or a writer
// recurse thousands of levels.
//
//   auto corps = kalumo::http::lire_json_borne(requete.corps);   // Resultat<nlohmann::json>
//   if (!corps) return reponse_erreur(400, corps.erreur());

#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace kalumo::http {

// Far more than any body of this system needs.
inline constexpr std::size_t PROFONDEUR_JSON_MAX = 64;

// The deepest nesting of arrays and objects in the text (strings and their escapes skipped); it
// stops counting past `arret` and answers that.
std::size_t profondeur_json(std::string_view texte, std::size_t arret);

// The parsed value; failures carry a French message for the client.
Resultat<nlohmann::json> lire_json_borne(std::string_view texte, std::size_t profondeur_max = PROFONDEUR_JSON_MAX);

} // namespace kalumo::http

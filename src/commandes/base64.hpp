#pragma once

#include "commun/resultat.hpp"

#include <string>
#include <string_view>

namespace kalumo::commandes {

inline constexpr std::string_view ERREUR_BASE64 = "Caractère base64 invalide";

// Decodes standard Base64 as the interface sends it: ASCII white space is ignored (contents may be
// split over lines), decoding stops at the first "=", any character outside the standard alphabet
// ("-" and "_" included) is an error, and the bits of a final incomplete group are dropped.
Resultat<std::string> decoder_base64(std::string_view texte);

} // namespace kalumo::commandes

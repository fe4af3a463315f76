#pragma once

// Random bytes from the operating system's cryptographic source (getrandom on Linux, BCryptGenRandom
// on Windows).
//
//   auto octets = kalumo::plateforme::octets_aleatoires(32);   // Resultat<std::string>
//   auto jeton = kalumo::plateforme::hex_aleatoire(32);        // 64 lower-case hex characters

#include "commun/resultat.hpp"

#include <cstddef>
#include <string>

namespace kalumo::plateforme {

Resultat<std::string> octets_aleatoires(std::size_t nombre);
// `nombre` random bytes written as 2 * nombre lower-case hexadecimal characters.
Resultat<std::string> hex_aleatoire(std::size_t nombre);

} // namespace kalumo::plateforme

/*
 * Turns random bytes from octets_aleatoires into lower-case hexadecimal, passing on its error
 * unchanged.
 */
#include "plateforme/aleatoire.hpp"

namespace kalumo::plateforme {

Resultat<std::string> hex_aleatoire(std::size_t nombre)
{
    auto octets = octets_aleatoires(nombre);
    if (!octets)
        return echec(octets.erreur());
    static char const chiffres[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(nombre * 2);
    for (unsigned char c : octets.valeur()) {
        // High nibble first: byte 0xA7 gives "a" then "7".
        hex.push_back(chiffres[c >> 4]);
        hex.push_back(chiffres[c & 0x0F]);
    }
    return hex;
}

} // namespace kalumo::plateforme

/*
 * Windows counterpart of the getrandom version: fills the string in pieces from BCryptGenRandom's
 * system-preferred generator, so no algorithm handle is needed.
 */
#include "plateforme/aleatoire.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <bcrypt.h>

namespace kalumo::plateforme {

Resultat<std::string> octets_aleatoires(std::size_t nombre)
{
    std::string octets(nombre, '\0');
    std::size_t remplis = 0;
    while (remplis < nombre) {
        // Each call gets at most 1 MiB (1 << 20 bytes), so the count always fits the ULONG the API
        // takes.
        auto const morceau = static_cast<ULONG>(std::min<std::size_t>(nombre - remplis, 1u << 20));
        NTSTATUS const statut = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(octets.data() + remplis),
            morceau, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // NTSTATUS values below zero are failures; the status is turned into a readable message.
        if (statut < 0)
            return echec("Source aléatoire du système indisponible : " + message_systeme(static_cast<unsigned long>(statut)));
        remplis += morceau;
    }
    return octets;
}

} // namespace kalumo::plateforme

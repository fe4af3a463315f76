/*
 * Fills a string of the requested size from getrandom, calling it again until every byte is filled
 * because one call may return fewer; a size of zero returns an empty string without any call.
 */
#include "plateforme/aleatoire.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace kalumo::plateforme {

Resultat<std::string> octets_aleatoires(std::size_t nombre)
{
    std::string octets(nombre, '\0');
    std::size_t remplis = 0;
    while (remplis < nombre) {
        auto lus = ::getrandom(octets.data() + remplis, nombre - remplis, 0);
        // A call interrupted by a signal is simply retried; any other failure stops with the
        // system's message.
        if (lus < 0 && errno == EINTR)
            continue;
        if (lus < 0)
            return echec(std::string("Source aléatoire du système indisponible : ") + std::strerror(errno));
        remplis += static_cast<std::size_t>(lus);
    }
    return octets;
}

} // namespace kalumo::plateforme

// The part of the socket that is the same on every system, over the system calls of sockets.cpp and
// sockets_windows.cpp.

#include "plateforme/sockets.hpp"

#include <algorithm>
#include <thread>

namespace kalumo::plateforme {

void Socket::terminer(Horloge::time_point echeance, std::size_t octets_max)
{
    // Nothing unread (the usual case): close at once.
    if (!fermer_envoi_si_non_lu())
        return;
    // Large reads: dropping a refused body costs few system calls.
    char tampon[64 * 1024];
    for (std::size_t vidanges = 0; vidanges < octets_max;) {
        auto lus = lire_avant(tampon, sizeof tampon, echeance);
        if (!lus || lus.valeur() == 0)
            return;
        vidanges += lus.valeur();
    }
    // A peer still sending past the limit is held, unread, until the deadline, then cut off: by
    // reconnecting at once it could otherwise make the server drop megabytes every second.
    for (auto maintenant = Horloge::now(); maintenant < echeance && !(m_arret && m_arret->load());
         maintenant = Horloge::now())
        std::this_thread::sleep_for(std::min<Horloge::duration>(TRANCHE_ATTENTE, echeance - maintenant));
}

} // namespace kalumo::plateforme

#include "plateforme/signaux.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace kalumo::plateforme {

namespace {
    sigset_t signaux_fin()
    {
        sigset_t ensemble;
        sigemptyset(&ensemble);
        sigaddset(&ensemble, SIGINT);
        sigaddset(&ensemble, SIGTERM);
        return ensemble;
    }
} // namespace

void bloquer_signaux_fin()
{
    auto ensemble = signaux_fin();
    ::pthread_sigmask(SIG_BLOCK, &ensemble, nullptr);
}

bool attendre_signal_fin(std::atomic<bool> const* arret)
{
    auto ensemble = signaux_fin();
    timespec tranche { 0, 100'000'000 };
    for (;;) {
        if (arret && arret->load())
            return false;
        int const recu = ::sigtimedwait(&ensemble, nullptr, arret ? &tranche : nullptr);
        if (recu == SIGINT || recu == SIGTERM)
            return true;
    }
}

} // namespace kalumo::plateforme

#include "plateforme/signaux.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace kalumo::plateforme {

namespace {

    // Libraries may start threads that unblock the signals (the window's toolkit does): a handler
    // then takes them there and tells the waiting thread through this pipe.
    int tube[2] = { -1, -1 };

    void noter_signal(int)
    {
        int const erreur = errno;
        char const octet = 1;
        [[maybe_unused]] auto ecrit = ::write(tube[1], &octet, 1);
        errno = erreur;
    }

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
    static std::once_flag une_fois;
    std::call_once(une_fois, [] {
        if (::pipe2(tube, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = noter_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    });
    auto ensemble = signaux_fin();
    ::pthread_sigmask(SIG_BLOCK, &ensemble, nullptr);
}

bool attendre_signal_fin(std::atomic<bool> const* arret)
{
    auto ensemble = signaux_fin();
    for (;;) {
        if (arret && arret->load())
            return false;
        // Pending for the process while every thread blocks it…
        timespec const immediat { 0, 0 };
        int const recu = ::sigtimedwait(&ensemble, nullptr, &immediat);
        if (recu == SIGINT || recu == SIGTERM)
            return true;
        // … or taken by the handler in a thread that does not block it.
        pollfd attente { tube[0], POLLIN, 0 };
        if (tube[0] >= 0 && ::poll(&attente, 1, 100) > 0) {
            char octet = 0;
            if (::read(tube[0], &octet, 1) == 1)
                return true;
        } else if (tube[0] < 0) {
            ::usleep(100'000);
        }
    }
}

} // namespace kalumo::plateforme

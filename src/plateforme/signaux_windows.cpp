#include "plateforme/signaux.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

namespace kalumo::plateforme {

namespace {

    BOOL WINAPI sur_controle(DWORD type)
    {
        ::SetEvent(evenement_fin());
        // Closing the console window ends the process once this returns: leave the main thread a
        // moment to stop the server and write its state.
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
            ::Sleep(2000);
        return TRUE;
    }

} // namespace

void bloquer_signaux_fin()
{
    evenement_fin();
    ::SetConsoleCtrlHandler(sur_controle, TRUE);
}

bool attendre_signal_fin(std::atomic<bool> const* arret)
{
    for (;;) {
        if (arret && arret->load())
            return false;
        if (::WaitForSingleObject(evenement_fin(), arret ? 100 : INFINITE) == WAIT_OBJECT_0)
            return true;
    }
}

} // namespace kalumo::plateforme

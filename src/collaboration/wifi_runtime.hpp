#pragma once

// The runtime shared by the host commands and the collaboration server, created once at start-up.
//
//   kalumo::collaboration::WifiRuntime runtime;        // actif false, state with its initial values
//   { std::lock_guard garde(runtime.etat->verrou); runtime.etat->donnees.revision; }
//
// `actif` is read and written atomically and never under the lock; `etat` is only touched with its
// lock held, once per command or API request. `ecoute` is the listener of the last start (its own
// lock, never held together with the state's).

#include "collaboration/http/serveur_http.hpp"
#include "collaboration/routes.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace kalumo::collaboration {

struct WifiRuntime {
    std::shared_ptr<std::atomic<bool>> actif = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<EtatVerrouille> etat = std::make_shared<EtatVerrouille>();

    std::mutex verrou_ecoute;
    std::unique_ptr<http::ServeurHttp> ecoute;
};

} // namespace kalumo::collaboration

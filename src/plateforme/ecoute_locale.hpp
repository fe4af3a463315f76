#pragma once

// The loopback listener of browser mode: accepts connections on 127.0.0.1 only and hands each request
// to the service; one request per connection, one short-lived thread per connection.

#include "commandes/boucle_locale.hpp"
#include "commun/resultat.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kalumo::plateforme {

struct GestionnaireLocal {
    // Sees the request's head before its body is read; a refusal is sent at once.
    std::function<std::optional<commandes::ReponseLocale>(commandes::RequeteLocale const&)> filtrer;
    std::function<commandes::ReponseLocale(commandes::RequeteLocale const&)> traiter;
};

class EcouteLocale {
public:
    // Listens on 127.0.0.1 at the first free port of `premier_port` … `premier_port + essais - 1`, else
    // at a port the system picks (port 0 asks for that at once). `preparer` receives the bound port
    // and returns the handler, which must be thread-safe.
    static Resultat<std::unique_ptr<EcouteLocale>> demarrer(std::uint16_t premier_port, std::uint16_t essais,
        std::function<GestionnaireLocal(std::uint16_t port)> const& preparer);
    virtual ~EcouteLocale() = default;
    virtual std::uint16_t port() const = 0;
};

} // namespace kalumo::plateforme

#pragma once

#include "collaboration/http/serveur_http.hpp"
#include "commandes/table.hpp"
#include "options.hpp"
#include "plateforme/fenetre.hpp"
#include "ressources/magasin.hpp"

#include <cstdint>

namespace kalumo {

// The port of browser mode (and of the window on Windows). The browser keeps the interface's data per
// address, port included, so it never changes by itself: when it is taken, a copy of this program
// there run by the same user is shown instead, and anything else stops the start with a French message.
inline constexpr std::uint16_t PORT_NAVIGATEUR = 47830;

// The system browser (unless --pas-de-lancement), until SIGINT or SIGTERM, which the caller has
// blocked (plateforme::bloquer_signaux_fin) before starting any thread.
plateforme::Presentation presentation_navigateur(Options const& options);

// The loopback listener's settings: its one port, and the limits of one page's connections.
http::OptionsServeur options_ecoute_navigateur(Options const& options);

// Serves the interface and the command table on 127.0.0.1, shows it, and serves it until the
// presentation says to end. Every connection is ended and its thread joined before it returns the
// exit code.
int executer_mode_navigateur(commandes::TableCommandes const& table,
    ressources::MagasinRessources const& magasin, Options const& options,
    plateforme::Presentation const& presentation);

} // namespace kalumo

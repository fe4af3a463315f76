#pragma once

#include "commandes/table.hpp"
#include "options.hpp"
#include "plateforme/fenetre.hpp"
#include "ressources/magasin.hpp"

#include <cstdint>

namespace kalumo {

// First port tried by browser mode. The browser keeps the interface's data per address, so the same
// port run after run keeps the same data; the next ports are tried when it is taken.
inline constexpr std::uint16_t PORT_NAVIGATEUR = 47830;
inline constexpr std::uint16_t PORTS_NAVIGATEUR_ESSAYES = 10;

// The system browser (unless --pas-de-lancement), until SIGINT or SIGTERM, which the caller has
// blocked (plateforme::bloquer_signaux_fin) before starting any thread.
plateforme::Presentation presentation_navigateur(Options const& options);

// Serves the interface and the command table on 127.0.0.1, shows it, and serves it until the
// presentation says to end. Returns the exit code.
int executer_mode_navigateur(commandes::TableCommandes const& table,
    ressources::MagasinRessources const& magasin, Options const& options,
    plateforme::Presentation const& presentation);

} // namespace kalumo

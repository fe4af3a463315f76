#pragma once

// The command line of the executable.

#include "commun/resultat.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalumo {

enum class Mode {
    Automatique, // the window when a display exists, else the browser
    Fenetre,
    Navigateur,
    Aide,
};

struct Options {
    Mode mode = Mode::Automatique;
    std::optional<std::uint16_t> port;
    bool lancer_navigateur = true;
    bool automatisation = false;
    bool mesure_demarrage = false;
};

Resultat<Options> lire_options(std::vector<std::string> const& arguments);

extern char const* const AIDE;

} // namespace kalumo

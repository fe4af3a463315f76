#pragma once

// The command table: a map from command name to its argument list and handler. Every call is checked
// against the list (unknown command, missing argument, wrong type, port out of range) before any
// command code runs; a command answers a JSON value (text or null) or a French error text.

#include "commun/resultat.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kalumo::commandes {

enum class TypeArgument {
    Texte,
    Booleen,
    Port, // unsigned 16-bit integer
};

struct DefinitionArgument {
    std::string nom;
    TypeArgument type;
};

// Receives arguments already checked against the command's list.
using Executant = std::function<Resultat<nlohmann::json>(nlohmann::json const& arguments)>;

struct Commande {
    std::string nom;
    std::vector<DefinitionArgument> arguments;
    Executant executer;
};

class TableCommandes {
public:
    // A second command of the same name is a programming error, reported as a failure.
    Resultat<Rien> enregistrer(Commande commande);

    // Checks a call without running it.
    Resultat<Rien> verifier(std::string_view nom, nlohmann::json const& arguments) const;

    // Checks, then runs. Anything thrown by a command becomes its error text.
    Resultat<nlohmann::json> appeler(std::string_view nom, nlohmann::json const& arguments) const;

    std::vector<std::string> noms() const;

private:
    std::map<std::string, Commande, std::less<>> m_commandes;
};

} // namespace kalumo::commandes

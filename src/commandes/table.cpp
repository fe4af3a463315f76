/*
 * Stores commands by name and gates every call. `enregistrer` refuses duplicate names. `verifier`
 * checks that the command exists, that the arguments form an object, and that each declared
 * argument is present, non-null and of its type. `appeler` runs `verifier` first and then the
 * handler inside a try block. Keys the command does not declare are not examined. The
 * `std::less<>` map allows lookups by `string_view` without building a string.
 */
#include "commandes/table.hpp"

#include <exception>

namespace kalumo::commandes {

namespace {

    std::string guillemets(std::string_view texte) { return "« " + std::string(texte) + " »"; }

    Resultat<Rien> verifier_argument(
        std::string_view commande, DefinitionArgument const& definition, nlohmann::json const& valeur)
    {
        auto const prefixe
            = "Argument " + guillemets(definition.nom) + " de la commande " + guillemets(commande);
        switch (definition.type) {
        case TypeArgument::Texte:
            if (!valeur.is_string())
                return echec(prefixe + " : un texte est attendu.");
            break;
        case TypeArgument::Booleen:
            if (!valeur.is_boolean())
                return echec(prefixe + " : un booléen (true ou false) est attendu.");
            break;
        case TypeArgument::Port:
            if (!valeur.is_number_integer())
                return echec(prefixe + " : un nombre entier est attendu.");
            // Signed and unsigned JSON integers are bounded separately: 70000 and -1 fail, while 0
            // and 65535 pass.
            if (valeur.is_number_unsigned()
                    ? valeur.get<std::uint64_t>() > 65535
                    : (valeur.get<std::int64_t>() < 0 || valeur.get<std::int64_t>() > 65535))
                return echec(prefixe + " hors limites : " + valeur.dump() + " (un port va de 0 à 65535).");
            break;
        }
        return Rien {};
    }

} // namespace

Resultat<Rien> TableCommandes::enregistrer(Commande commande)
{
    // On a duplicate, the command already registered stays in place.
    if (m_commandes.contains(commande.nom))
        return echec("Commande déjà enregistrée : " + guillemets(commande.nom));
    // The key is copied before `commande` is moved, so it never depends on a moved-from object.
    auto nom = commande.nom;
    m_commandes.emplace(std::move(nom), std::move(commande));
    return Rien {};
}

Resultat<Rien> TableCommandes::verifier(std::string_view nom, nlohmann::json const& arguments) const
{
    auto const it = m_commandes.find(nom);
    if (it == m_commandes.end())
        return echec("Commande inconnue : " + guillemets(nom) + ".");
    auto const& commande = it->second;
    // Null stands for "no arguments" only when the command declares none; `lister_imprimantes`
    // accepts null, `imprimer_octets` does not.
    if (!arguments.is_object() && !(arguments.is_null() && commande.arguments.empty()))
        return echec("Les arguments de la commande " + guillemets(nom) + " doivent former un objet JSON.");
    for (auto const& definition : commande.arguments) {
        auto const valeur = arguments.find(definition.nom);
        // An explicit null counts as missing.
        if (valeur == arguments.end() || valeur->is_null())
            return echec("Argument manquant pour la commande " + guillemets(nom) + " : "
                + guillemets(definition.nom) + ".");
        // Arguments are checked in declaration order, and the first failure is returned.
        if (auto verifie = verifier_argument(nom, definition, *valeur); !verifie)
            return verifie;
    }
    return Rien {};
}

Resultat<nlohmann::json> TableCommandes::appeler(std::string_view nom, nlohmann::json const& arguments) const
{
    if (auto verifie = verifier(nom, arguments); !verifie)
        return echec(verifie.erreur());
    try {
        // `verifier` has just found the name, so dereferencing `find` here is valid. Exceptions
        // from the handler, such as JSON type errors, become error text.
        return m_commandes.find(nom)->second.executer(arguments);
    } catch (std::exception const& e) {
        return echec("Erreur interne de la commande " + guillemets(nom) + " : " + e.what());
    } catch (...) {
        return echec("Erreur interne de la commande " + guillemets(nom) + ".");
    }
}

std::vector<std::string> TableCommandes::noms() const
{
    std::vector<std::string> noms;
    // Map order gives the names sorted.
    for (auto const& [nom, _] : m_commandes)
        noms.push_back(nom);
    return noms;
}

} // namespace kalumo::commandes

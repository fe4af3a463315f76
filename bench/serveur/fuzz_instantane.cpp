// Fuzz target of the snapshot reader (libFuzzer): whatever simdjson accepts is rewritten as JSON
// that nlohmann reads back to the same value, and its column layout is JSON too. The same input read
// as a publish of changes gives records that all carry an id, in module stores only.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/instantane.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kalumo::collaboration;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* donnees, std::size_t taille)
{
    std::string texte(reinterpret_cast<char const*>(donnees), taille);
    if (auto changements = lire_changements(texte))
        for (auto const& [nom, table] : changements.valeur().tables) {
            if (!est_table_module(nom))
                std::abort();
            for (auto const& ligne : table.maj)
                if (ligne.id.empty())
                    std::abort();
        }
    auto lu = lire_instantane(texte);
    auto reference = nlohmann::json::parse(texte, nullptr, false);
    if (!lu || reference.is_discarded() || !reference.is_object())
        return 0;
    if (!lu.valeur().tables)
        return 0;
    // The column layout of the same records reads back as JSON, one value per record and key.
    auto colonnes = nlohmann::json::parse(texte_colonnes(*lu.valeur().tables), nullptr, false);
    if (colonnes.is_discarded())
        std::abort();
    auto const& tables = reference["tables"];
    for (auto const& [nom, lignes] : *lu.valeur().tables) {
        auto const& attendues = tables[nom];
        if (attendues.size() != lignes.size())
            std::abort();
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            auto relue = nlohmann::json::parse(lignes[i].texte, nullptr, false);
            if (relue.is_discarded() || relue != attendues[i])
                std::abort();
        }
    }
    return 0;
}

// The change log behind "/api/wifi/snapshot?depuis=R": what changed after a revision, and the answer
// that carries only that.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"

#include <set>
#include <unordered_map>

namespace kalumo::collaboration {

void noter_changement(EtatServeurWifi& etat, std::string const& table, std::string const& id)
{
    auto& suivi = etat.suivi;
    if (!suivi.connu_depuis)
        return; // nothing is known yet: every phone gets everything anyway
    suivi.entrees.push_back(ChangementSuivi { etat.revision, table, id });
    while (suivi.entrees.size() > SUIVI_CHANGEMENTS_MAX) {
        suivi.connu_depuis = std::max(*suivi.connu_depuis, suivi.entrees.front().revision);
        suivi.entrees.pop_front();
    }
}

void oublier_changements(EtatServeurWifi& etat)
{
    etat.suivi.entrees.clear();
    etat.suivi.connu_depuis = etat.revision;
}

std::optional<std::vector<std::pair<std::string, std::string>>> differences_tables(
    Tables const& avant, Tables const& apres)
{
    std::vector<std::pair<std::string, std::string>> differences;
    std::set<std::string> noms;
    for (auto const& [nom, lignes] : avant)
        noms.insert(nom);
    for (auto const& [nom, lignes] : apres)
        noms.insert(nom);
    static Lignes const aucune;
    for (auto const& nom : noms) {
        auto it_avant = avant.find(nom);
        auto it_apres = apres.find(nom);
        auto const& anciennes = it_avant == avant.end() ? aucune : it_avant->second;
        auto const& nouvelles = it_apres == apres.end() ? aucune : it_apres->second;
        std::unordered_map<std::string_view, std::string_view> textes;
        std::vector<std::string_view> sans_id_avant;
        std::vector<std::string_view> sans_id_apres;
        for (auto const& ligne : anciennes) {
            if (ligne.id.empty())
                sans_id_avant.push_back(ligne.texte);
            else
                textes[ligne.id] = ligne.texte;
        }
        for (auto const& ligne : nouvelles) {
            if (ligne.id.empty()) {
                sans_id_apres.push_back(ligne.texte);
                continue;
            }
            auto it = textes.find(ligne.id);
            if (it == textes.end() || it->second != ligne.texte)
                differences.emplace_back(nom, ligne.id);
            if (it != textes.end())
                textes.erase(it);
        }
        if (sans_id_avant != sans_id_apres)
            return std::nullopt;
        for (auto const& [id, texte] : textes)
            differences.emplace_back(nom, std::string(id));
    }
    return differences;
}

std::optional<std::string> corps_changements(
    EtatServeurWifi const& etat, std::uint64_t depuis, std::string const& compte_texte)
{
    auto const& suivi = etat.suivi;
    std::string corps;
    if (depuis == etat.revision) {
        corps = "{\"compte\":";
        corps += compte_texte;
        corps += ",\"ok\":true,\"revision\":";
        corps += std::to_string(etat.revision);
        corps += '}';
        return corps;
    }
    if (!suivi.connu_depuis || depuis < *suivi.connu_depuis || depuis > etat.revision)
        return std::nullopt;

    // Each record once, as it is now: an id no longer stored was deleted.
    std::map<std::string, std::set<std::string>> ids;
    for (auto it = suivi.entrees.rbegin(); it != suivi.entrees.rend() && it->revision > depuis; ++it)
        ids[it->table].insert(it->id);
    corps = "{\"changements\":{";
    bool premiere_table = true;
    for (auto const& [table, voulus] : ids) {
        std::string maj;
        std::set<std::string> restants = voulus;
        if (auto it = etat.tables.find(table); it != etat.tables.end())
            for (auto const& ligne : it->second)
                if (!ligne.id.empty() && restants.erase(ligne.id) > 0) {
                    if (!maj.empty())
                        maj += ',';
                    maj += ligne.texte;
                }
        if (!premiere_table)
            corps += ',';
        premiere_table = false;
        corps += http::json_compact(table);
        corps += ":{\"maj\":[";
        corps += maj;
        corps += "],\"suppr\":";
        corps += http::json_compact(nlohmann::json(restants));
        corps += '}';
    }
    corps += "},\"compte\":";
    corps += compte_texte;
    corps += ",\"ok\":true,\"revision\":";
    corps += std::to_string(etat.revision);
    if (suivi.structure_a > depuis) {
        corps += ",\"structure\":";
        corps += http::json_compact(etat.structure);
    }
    if (suivi.tombstones_a > depuis) {
        corps += ",\"tombstones\":";
        corps += http::json_compact(etat.tombstones);
    }
    corps += '}';
    return corps;
}

} // namespace kalumo::collaboration

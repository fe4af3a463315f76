// The change log behind "/api/wifi/snapshot?depuis=R": what changed after a revision, and the answer
// that carries only that; everything in columns when the log cannot tell.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace kalumo::collaboration {

void noter_changement(EtatServeurWifi& etat, std::string const& table, std::string const& id)
{
    auto& suivi = etat.suivi;
    // Until a log exists there is nothing to add to, so the change is not recorded.
    if (!suivi.connu_depuis)
        return; // nothing is known yet: every phone gets everything anyway
    suivi.entrees.push_back(ChangementSuivi { etat.revision, table, id });
    // Past the cap, the oldest entry is dropped, and connu_depuis rises to that entry's revision.
    // A phone that asks from an earlier revision then gets everything, because the dropped change
    // can no longer be listed for it. For example, dropping an entry of revision 7 makes any
    // request from before 7 too old.
    while (suivi.entrees.size() > SUIVI_CHANGEMENTS_MAX) {
        suivi.connu_depuis = std::max(*suivi.connu_depuis, suivi.entrees.front().revision);
        suivi.entrees.pop_front();
    }
}

// Empties the log and marks the current revision as its new start, so only later changes can be
// listed.
void oublier_changements(EtatServeurWifi& etat)
{
    etat.suivi.entrees.clear();
    etat.suivi.connu_depuis = etat.revision;
}

// Lists the (table, id) pairs that are new, changed or deleted between two table sets, comparing
// record texts. Returns nothing when rows without an id differ, because such rows cannot be named.
std::optional<std::vector<std::pair<std::string, std::string>>> differences_tables(
    Tables const& avant, Tables const& apres)
{
    std::vector<std::pair<std::string, std::string>> differences;
    std::set<std::string> noms;
    for (auto const& [nom, lignes] : avant)
        noms.insert(nom);
    for (auto const& [nom, lignes] : apres)
        noms.insert(nom);
    // A table absent from one side is compared as if it were empty.
    static Lignes const aucune;
    for (auto const& nom : noms) {
        auto it_avant = avant.find(nom);
        auto it_apres = apres.find(nom);
        auto const& anciennes = it_avant == avant.end() ? aucune : it_avant->second;
        auto const& nouvelles = it_apres == apres.end() ? aucune : it_apres->second;
        // Maps each old id to its text. If an id appears twice, the last row wins, and the views
        // point into `avant`.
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
            // An id that is new, or whose text changed, is listed as changed.
            if (it == textes.end() || it->second != ligne.texte)
                differences.emplace_back(nom, ligne.id);
            if (it != textes.end())
                textes.erase(it);
        }
        // Rows without an id are compared as ordered lists of texts, so even a change of order
        // makes the result unknown.
        if (sans_id_avant != sans_id_apres)
            return std::nullopt;
        for (auto const& [id, texte] : textes)
            differences.emplace_back(nom, std::string(id));
    }
    return differences;
}

// Builds the answer for a phone at revision `depuis`: every logged record, in its current form,
// together with the deleted ids and, when changed, the profile and the traces. Returns nothing
// when the log cannot cover `depuis`.
std::optional<std::string> corps_changements(EtatServeurWifi const& etat, std::uint64_t depuis,
    std::string const& compte_texte, bool avec_lecture_seule)
{
    auto const& suivi = etat.suivi;
    std::string corps;
    // A phone that is already up to date gets its account, "ok" and the revision, with no
    // "changements" member.
    if (depuis == etat.revision) {
        corps = "{\"compte\":";
        corps += compte_texte;
        corps += ",\"ok\":true,\"revision\":";
        corps += std::to_string(etat.revision);
        corps += '}';
        return corps;
    }
    // A request is refused when there is no log, when it asks from before the log's start, or when
    // its revision is ahead of the server.
    if (!suivi.connu_depuis || depuis < *suivi.connu_depuis || depuis > etat.revision)
        return std::nullopt;

    // Each record once, as it is now: an id no longer stored was deleted.
    std::map<std::string, std::set<std::string>> ids;
    // Entries are appended with the current revision, so the walk goes from the newest entry back
    // and stops at the first entry that is not after `depuis`.
    for (auto it = suivi.entrees.rbegin(); it != suivi.entrees.rend() && it->revision > depuis; ++it)
        if (table_visible(it->table, avec_lecture_seule))
            ids[it->table].insert(it->id);
    corps = "{\"changements\":{";
    bool premiere_table = true;
    for (auto const& [table, voulus] : ids) {
        std::string maj;
        std::set<std::string> restants = voulus;
        // Ids still stored go into "maj" in their stored order, and each is taken once. Whatever
        // is left in `restants` had no row and is sent as deleted.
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
        // A set converts to a JSON array, in sorted order.
        corps += http::json_compact(nlohmann::json(restants));
        corps += '}';
    }
    corps += "},\"compte\":";
    corps += compte_texte;
    corps += ",\"ok\":true,\"revision\":";
    corps += std::to_string(etat.revision);
    // The profile and the traces are added only if they changed after `depuis`.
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

namespace {

    // The members of a compact JSON object's text, as raw texts: the key with its quotes, and the value.
    // Empty when the text is not an object.
    std::vector<std::pair<std::string_view, std::string_view>> membres(std::string_view texte)
    {
        // Reads the compact form without parsing it. For example, {"a":1,"b":[2,3]} gives
        // ("\"a\"", "1") and ("\"b\"", "[2,3]"). No spaces may sit between tokens.
        std::vector<std::pair<std::string_view, std::string_view>> liste;
        if (texte.size() < 2 || texte.front() != '{')
            return liste;
        // The end of the string that starts at `i` (its closing quote included).
        auto fin_chaine = [&](std::size_t i) {
            for (++i; i < texte.size(); ++i) {
                // A backslash skips the character after it, so an escaped quote does not end the
                // string.
                if (texte[i] == '\\')
                    ++i;
                else if (texte[i] == '"')
                    return i + 1;
            }
            return texte.size();
        };
        std::size_t i = 1;
        // Each member starts right after the '{' or after the previous member's comma, with the
        // opening quote of its key.
        while (i < texte.size() && texte[i] == '"') {
            auto fin_cle = fin_chaine(i);
            auto cle = texte.substr(i, fin_cle - i);
            // The ':' is assumed to follow the key directly.
            auto debut = fin_cle + 1; // after ':'
            std::size_t j = debut;
            int profondeur = 0;
            while (j < texte.size()) {
                char c = texte[j];
                if (c == '"') {
                    j = fin_chaine(j);
                    continue;
                }
                // Brackets inside the value raise the depth, so only a comma or closing bracket at
                // depth 0 ends the member.
                if (c == '{' || c == '[')
                    ++profondeur;
                else if (c == '}' || c == ']') {
                    if (profondeur == 0)
                        break;
                    --profondeur;
                } else if (c == ',' && profondeur == 0)
                    break;
                ++j;
            }
            liste.emplace_back(cle, texte.substr(debut, j - debut));
            i = j + 1;
        }
        return liste;
    }

    // The 16 bytes of a value written "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex, quotes
    // included), appended to `octets`; false for any other value.
    bool octets_uuid(std::string_view valeur, std::string& octets)
    {
        // 38 characters means two quotes around 32 hex digits and 4 dashes; upper-case hex is
        // refused.
        if (valeur.size() != 38 || valeur.front() != '"' || valeur.back() != '"')
            return false;
        auto chiffre = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        std::string lus;
        for (std::size_t i = 1; i + 1 < valeur.size(); ++i) {
            // Counting the opening quote as position 0, the dashes sit at positions 9, 14, 19 and
            // 24.
            if (i == 9 || i == 14 || i == 19 || i == 24) {
                if (valeur[i] != '-')
                    return false;
                continue;
            }
            auto haut = chiffre(valeur[i]);
            // Two hex digits make each byte, and the guard stops the second digit from being read
            // past the closing quote.
            auto bas = i + 1 < valeur.size() - 1 ? chiffre(valeur[i + 1]) : -1;
            if (haut < 0 || bas < 0)
                return false;
            lus += static_cast<char>(haut * 16 + bas);
            ++i;
        }
        // Bytes are added only when the whole value is valid, so a value that fails leaves
        // `octets` unchanged.
        octets += lus;
        return true;
    }

    // Standard Base64 with '=' padding. For example, 16 bytes give (16 + 2) / 3 × 4 = 24
    // characters, and the last group, which holds a single byte, ends in "==".
    std::string base64(std::string_view octets)
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string texte;
        texte.reserve((octets.size() + 2) / 3 * 4);
        for (std::size_t i = 0; i < octets.size(); i += 3) {
            std::uint32_t bloc = static_cast<std::uint8_t>(octets[i]) << 16;
            if (i + 1 < octets.size())
                bloc |= static_cast<std::uint8_t>(octets[i + 1]) << 8;
            if (i + 2 < octets.size())
                bloc |= static_cast<std::uint8_t>(octets[i + 2]);
            texte += alphabet[(bloc >> 18) & 63];
            texte += alphabet[(bloc >> 12) & 63];
            texte += i + 1 < octets.size() ? alphabet[(bloc >> 6) & 63] : '=';
            texte += i + 2 < octets.size() ? alphabet[bloc & 63] : '=';
        }
        return texte;
    }

} // namespace

// Writes every visible table as groups of records that share the same keys, each group given as
// its key list and one column per key. A column made entirely of UUID-shaped values is packed as
// Base64 bytes instead.
std::string texte_colonnes(Tables const& tables, bool avec_lecture_seule)
{
    std::string texte = "{";
    bool premiere_table = true;
    for (auto const& [nom, lignes] : tables) {
        if (!table_visible(nom, avec_lecture_seule))
            continue;
        // Each record's members without its operation id, in creation order.
        struct Fiche {
            std::string_view cree_le;
            std::vector<std::pair<std::string_view, std::string_view>> membres;
        };
        std::vector<Fiche> fiches;
        fiches.reserve(lignes.size());
        for (auto const& ligne : lignes) {
            Fiche fiche;
            for (auto const& [cle, valeur] : membres(ligne.texte)) {
                if (cle == "\"op_uuid\"")
                    continue;
                if (cle == "\"cree_le\"")
                    fiche.cree_le = valeur;
                fiche.membres.emplace_back(cle, valeur);
            }
            // A record text that is not an object yields no members and is dropped.
            if (!fiche.membres.empty())
                fiches.push_back(std::move(fiche));
        }
        // Records are sorted by the raw text of "cree_le", which keeps ties in stored order. A
        // record without that key has an empty value and sorts first.
        std::stable_sort(fiches.begin(), fiches.end(),
            [](Fiche const& a, Fiche const& b) { return a.cree_le < b.cree_le; });
        // Records with the same keys form one group; its values go column by column.
        std::map<std::string, std::vector<Fiche const*>> groupes;
        std::vector<std::string> ordre;
        for (auto const& fiche : fiches) {
            std::string cles;
            for (auto const& [cle, valeur] : fiche.membres) {
                cles += cle;
                cles += ',';
            }
            // Groups are keyed by the key sequence, and `ordre` keeps them in the order they first
            // appear. The pointers stay valid because `fiches` no longer changes size.
            auto [it, nouveau] = groupes.try_emplace(cles);
            if (nouveau)
                ordre.push_back(cles);
            it->second.push_back(&fiche);
        }
        if (!premiere_table)
            texte += ',';
        premiere_table = false;
        texte += http::json_compact(nom);
        texte += ":[";
        for (std::size_t g = 0; g < ordre.size(); ++g) {
            auto const& membres_groupe = groupes[ordre[g]];
            // Every record in a group has the same keys in the same order, so the first record's
            // keys name each column.
            auto const& premiere = membres_groupe.front()->membres;
            if (g)
                texte += ',';
            texte += "{\"cles\":[";
            for (std::size_t k = 0; k < premiere.size(); ++k) {
                if (k)
                    texte += ',';
                texte += premiere[k].first;
            }
            texte += "],\"colonnes\":[";
            for (std::size_t k = 0; k < premiere.size(); ++k) {
                if (k)
                    texte += ',';
                // A column of UUIDs (the ids) travels as their bytes in Base64: random hex text is
                // what compresses worst, and it is most of a column layout's weight.
                std::string octets;
                bool uuids = true;
                // The check stops at the first value that is not a UUID; any bytes gathered before
                // it are then ignored.
                for (std::size_t f = 0; f < membres_groupe.size() && uuids; ++f)
                    uuids = octets_uuid(membres_groupe[f]->membres[k].second, octets);
                if (uuids) {
                    texte += "{\"uuid\":\"";
                    texte += base64(octets);
                    texte += "\"}";
                    continue;
                }
                texte += '[';
                for (std::size_t f = 0; f < membres_groupe.size(); ++f) {
                    if (f)
                        texte += ',';
                    texte += membres_groupe[f]->membres[k].second;
                }
                texte += ']';
            }
            texte += "]}";
        }
        texte += ']';
    }
    texte += '}';
    return texte;
}

} // namespace kalumo::collaboration

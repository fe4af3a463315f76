// Applying what the main device publishes: a whole snapshot, or the changes since its previous
// publish, with the collaborators' pending changes kept visible over them.

#include "collaboration/etat_serveur.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

namespace kalumo::collaboration {

// Replays one pending change over `tables`. An "upsert" writes its record, a "service" writes
// every record in "lignes", and a "delete" removes by id. Any other type, or an empty table name,
// changes nothing.
void reappliquer_mutation(Tables& tables, json const& mutation)
{
    auto table = texte(mutation, "table");
    if (table.empty())
        return;
    // For an upsert, service or delete, operator[] creates the table if it is missing, so an empty
    // table can appear even when a delete finds nothing.
    auto& lignes = tables[table];
    auto type = texte(mutation, "type");
    // Writing replaces the first record with the same id in place, so its position is kept;
    // otherwise the record is appended at the end.
    auto ecrire = [&](json const& record) {
        auto ligne = ligne_de(record);
        for (auto& presente : lignes)
            if (presente.id == ligne.id) {
                presente = std::move(ligne);
                return;
            }
        lignes.push_back(std::move(ligne));
    };
    if (type == "upsert" && mutation.contains("record")) {
        ecrire(mutation["record"]);
    } else if (type == "service" && mutation.contains("lignes") && mutation["lignes"].is_array()) {
        for (auto const& record : mutation["lignes"])
            ecrire(record);
    } else if (type == "delete") {
        auto id = texte(mutation, "id");
        std::erase_if(lignes, [&](Ligne const& ligne) { return ligne.id == id; });
    }
}

// Only ever turns accounts off. A kept account that is missing from the published list, or
// published with "actif" false, becomes inactive, and a published "actif" true never reactivates
// one.
void appliquer_revocations(json& gardes, json const& publies)
{
    for (auto& compte : gardes) {
        if (!compte.is_object())
            continue;
        auto id = texte(compte, "id");
        bool actif = false;
        for (auto const& publie : publies)
            if (texte(publie, "id") == id) {
                actif = vrai(publie, "actif");
                break;
            }
        if (!actif)
            compte["actif"] = false;
    }
}

// Marks as revoked each session whose account is missing or inactive, so a revocation also ends
// the sessions already open.
void revoquer_sessions_orphelines(EtatServeurWifi& etat)
{
    for (auto& session : etat.sessions) {
        auto compte_id = texte(session, "compte_id");
        bool actif = false;
        for (auto const& compte : etat.comptes)
            if (texte(compte, "id") == compte_id) {
                actif = vrai(compte, "actif");
                break;
            }
        if (!actif)
            session["revoquee"] = true;
    }
}

namespace {

// The parts both kinds of publish carry: the application, the profile, accounts, invitations and
// deletion traces. Says which of those the phones see changed (profile, traces).
struct PartiesChangees {
    bool structure = false;
    bool tombstones = false;
};

// Only the parts present in the publish overwrite the state. The profile and the traces are
// compared before they are moved, so the result tells whether the phones must fetch them again.
PartiesChangees appliquer_parties(EtatServeurWifi& etat, InstantaneLu& instantane)
{
    PartiesChangees changees;
    if (instantane.app_nom)
        etat.app_nom = std::move(*instantane.app_nom);
    if (instantane.app_version)
        etat.app_version = std::move(*instantane.app_version);
    if (instantane.identifiant_paquet)
        etat.identifiant_paquet = std::move(*instantane.identifiant_paquet);
    if (instantane.structure) {
        // The comparison has to come before the move, which leaves the incoming value empty.
        changees.structure = *instantane.structure != etat.structure;
        etat.structure = std::move(*instantane.structure);
    }
    if (instantane.comptes) {
        // A first access not yet pulled keeps the server's own list, but not over a revocation.
        if (etat.comptes_maj)
            appliquer_revocations(etat.comptes, *instantane.comptes);
        else
            etat.comptes = std::move(*instantane.comptes);
        // Runs after either branch, because both can leave accounts inactive.
        revoquer_sessions_orphelines(etat);
    }
    // When the server has its own invitation updates, the published list is ignored.
    if (instantane.invitations && !etat.invitations_maj)
        etat.invitations = std::move(*instantane.invitations);
    if (instantane.tombstones) {
        changees.tombstones = *instantane.tombstones != etat.tombstones;
        etat.tombstones = std::move(*instantane.tombstones);
    }
    return changees;
}

// The ids of the records a pending change writes or deletes.
std::vector<std::string> ids_mutation(json const& mutation)
{
    // A delete names one id and a service names one per line. Anything else names its record's id,
    // or one empty id when it has no record.
    auto type = texte(mutation, "type");
    if (type == "delete")
        return { texte(mutation, "id") };
    if (type == "service" && mutation.contains("lignes") && mutation["lignes"].is_array()) {
        std::vector<std::string> ids;
        for (auto const& record : mutation["lignes"])
            ids.push_back(texte(record, "id"));
        return ids;
    }
    return { mutation.contains("record") ? texte(mutation["record"], "id") : std::string() };
}

// Steps the revision after a publish and notes what the phones must fetch.
void conclure_publication(EtatServeurWifi& etat, PartiesChangees changees)
{
    // The revision changes on every publish, so phones that ask with the old revision are told
    // something moved.
    ++etat.revision;
    invalider_caches(etat);
    // Storing the revision lets corps_changements add the profile only for phones that asked from
    // an earlier revision.
    if (changees.structure)
        etat.suivi.structure_a = etat.revision;
    if (changees.tombstones)
        etat.suivi.tombstones_a = etat.revision;
}

} // namespace

// Applies a whole snapshot. The optional parts go first, then the tables with the pending changes
// replayed on top, and then the change log is either fed with the records that differ or
// restarted.
void appliquer_instantane(EtatServeurWifi& etat, InstantaneLu instantane)
{
    auto changees = appliquer_parties(etat, instantane);
    std::optional<std::vector<std::pair<std::string, std::string>>> differences;
    if (instantane.tables) {
        // Pending changes are replayed into the incoming tables before the comparison, so the
        // differences describe what phones will actually see.
        for (auto const& mutation : etat.mutations)
            reappliquer_mutation(*instantane.tables, mutation);
        // The comparison only runs while a log is kept; otherwise `differences` stays empty and
        // everything is forgotten below.
        if (etat.suivi.connu_depuis)
            differences = differences_tables(etat.tables, *instantane.tables);
        etat.tables = std::move(*instantane.tables);
    } else {
        // A publish without tables changes no records: an empty list, not an unknown one.
        differences.emplace();
    }
    // A publish with no number leaves 0, and appliquer_changements refuses any changes that come
    // after 0.
    etat.publication = instantane.publication.value_or(0);
    conclure_publication(etat, changees);
    // The first publish, or one whose differences cannot all be told: phones fetch everything once.
    if (!etat.suivi.connu_depuis || !differences) {
        // Restarting the log at the new revision makes every phone that asks from an older
        // revision fetch everything.
        oublier_changements(etat);
        return;
    }
    for (auto const& [table, id] : *differences)
        noter_changement(etat, table, id);
}

// Applies the changes since the previous publish. The changes are refused unless they follow
// exactly on the stored publish number: with publication 5, only changes whose "apres" is 5 are
// taken, and afterwards the stored number becomes theirs.
Resultat<Rien> appliquer_changements(EtatServeurWifi& etat, ChangementsLus changements)
{
    if (changements.apres == 0 || changements.apres != etat.publication)
        return echec(MESSAGE_HORS_SEQUENCE);
    std::vector<std::pair<std::string, std::string>> touches;
    for (auto& [table, recus] : changements.tables) {
        auto& lignes = etat.tables[table];
        // Rows with an empty id are left out of the index, so an incoming record never replaces
        // one of them.
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < lignes.size(); ++i)
            if (!lignes[i].id.empty())
                index.emplace(lignes[i].id, i);
        std::unordered_set<std::string> retirees(recus.suppr.begin(), recus.suppr.end());
        for (auto& ligne : recus.maj) {
            // A record that is both updated and deleted in the same publish ends up updated.
            retirees.erase(ligne.id);
            touches.emplace_back(table, ligne.id);
            if (auto it = index.find(ligne.id); it != index.end()) {
                lignes[it->second] = std::move(ligne);
                continue;
            }
            // A new row is indexed as well, so a later record with the same id in this batch
            // replaces it instead of being added twice.
            index.emplace(ligne.id, lignes.size());
            lignes.push_back(std::move(ligne));
        }
        if (!retirees.empty())
            std::erase_if(lignes, [&](Ligne const& ligne) { return retirees.contains(ligne.id); });
        // A deleted id is logged even if no row had it, so phones that hold it still drop it.
        for (auto const& id : retirees)
            touches.emplace_back(table, id);
    }
    // Collaborators' changes the main device has not pulled yet stay visible over what it published.
    std::set<std::pair<std::string, std::string>> const touchees(touches.begin(), touches.end());
    for (auto const& mutation : etat.mutations) {
        auto ids = ids_mutation(mutation);
        // Only pending changes on a record this publish touched are replayed; every other pending
        // change is still present in the tables.
        if (std::any_of(ids.begin(), ids.end(),
                [&](std::string const& id) { return touchees.contains({ texte(mutation, "table"), id }); }))
            reappliquer_mutation(etat.tables, mutation);
    }
    // The optional parts are applied after the records, and before the revision steps.
    auto changees = appliquer_parties(etat, changements.parties);
    etat.publication = changements.publication;
    // The revision steps before the ids are logged, so every entry carries the new revision.
    conclure_publication(etat, changees);
    for (auto const& [table, id] : touches)
        noter_changement(etat, table, id);
    return Rien {};
}

Resultat<Rien> appliquer_instantane(EtatServeurWifi& etat, std::string_view texte)
{
    // When the text cannot be read, the reader's error is returned and the state is left
    // unchanged.
    auto lu = lire_instantane(texte);
    if (!lu)
        return echec(lu.erreur());
    appliquer_instantane(etat, std::move(lu).valeur());
    return Rien {};
}

// Each stored record text is parsed back into JSON; an unknown table gives an empty array.
json lignes_json(EtatServeurWifi const& etat, std::string const& table)
{
    json lignes = json::array();
    if (auto it = etat.tables.find(table); it != etat.tables.end())
        for (auto const& ligne : it->second)
            lignes.push_back(json::parse(ligne.texte));
    return lignes;
}

} // namespace kalumo::collaboration

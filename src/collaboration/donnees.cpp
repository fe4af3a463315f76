// The data routes: server information, the snapshot read by collaborators and their changes.

#include "collaboration/routes.hpp"

#include <charconv>

namespace kalumo::collaboration {

namespace {

// False for a non-object, or for an "id" that is missing or not a string, so such traces never
// match.
bool meme_id(json const& ligne, std::string const& id)
{
    if (!ligne.is_object())
        return false;
    auto it = ligne.find("id");
    return it != ligne.end() && it->is_string() && it->get_ref<std::string const&>() == id;
}

// limiter lets limiter_operations trim the list of applied operations after the new one is noted;
// garder_tout leaves the list as it is.
enum class Retenue { limiter, garder_tout };

// Records the operation as applied, queues the change for the main device, steps the revision, notes
// the record (and the traces when they changed) for the phones and writes the state file, as one step
// under the lock.
void accepter(EtatServeurWifi& etat, std::string const& op_uuid, json mutation, Retenue retenue,
    std::string const& table, std::string const& id, bool traces_changees)
{
    noter_operation(etat, op_uuid);
    if (retenue == Retenue::limiter)
        limiter_operations(etat);
    ajouter_mutation(etat, std::move(mutation));
    ++etat.revision;
    noter_changement(etat, table, id);
    if (traces_changees)
        etat.suivi.tombstones_a = etat.revision;
    demander_ecriture(etat);
}

http::Reponse upsert(EtatServeurWifi& etat, json const& demande, std::string const& table,
    std::string const& op_uuid, std::string const& utilisateur, bool force)
{
    // The record is copied, so the server fields set below never touch the request.
    auto it = demande.find("record");
    if (it == demande.end() || !it->is_object())
        return http::reponse_erreur(400, "Enregistrement manquant.");
    json record = *it;
    auto id = texte(record, "id");
    if (id.empty())
        return http::reponse_erreur(400, "Identifiant d'enregistrement manquant.");
    if (id.size() > TAILLE_ID_MAX)
        return http::reponse_erreur(400, message_trop_long("Identifiant d'enregistrement"));
    auto base = entier_positif(demande, "base_version");
    auto maintenant = instant_iso(etat.horloge());

    // operator[] creates an empty list for a table not yet seen, so the first upsert into it
    // succeeds.
    auto& lignes = etat.tables[table];
    Ligne* trouvee = nullptr;
    for (auto& ligne : lignes)
        if (ligne.id == id) {
            trouvee = &ligne;
            break;
        }
    std::uint64_t version = 1;
    std::string cree_le = maintenant;
    if (trouvee) {
        // The version and creation time come from the stored text, not from the incoming record.
        auto actuelle_json = json::parse(trouvee->texte);
        auto actuelle = entier_positif(actuelle_json, "version_enregistrement").value_or(1);
        // A conflict needs a base_version older than the stored version and no force flag. A
        // request without base_version always overwrites.
        if (base && !force && *base < actuelle)
            return http::reponse_json(409,
                json {
                    { "conflit", true },
                    { "current", actuelle_json },
                    { "erreur", "Conflit de version : cette fiche a été modifiée ailleurs." },
                    { "ok", false },
                    { "revision", etat.revision },
                });
        // For a stored version 3, a base of 5 gives 6, a base of 3 gives 4, and no base gives 4. A
        // new record starts at 1.
        version = (base && *base > actuelle ? *base : actuelle) + 1;
        // An existing record keeps its first creation time; a new one takes the current instant.
        if (auto c = actuelle_json.find("cree_le"); c != actuelle_json.end() && c->is_string())
            cree_le = c->get<std::string>();
    }
    // These fields are overwritten whatever the client sent, and est_formation is always false.
    record["version_enregistrement"] = version;
    record["op_uuid"] = op_uuid;
    record["cree_le"] = cree_le;
    record["modifie_le"] = maintenant;
    record["est_formation"] = false;
    if (trouvee)
        *trouvee = ligne_de(record);
    else
        lignes.push_back(ligne_de(record));
    // Saving an id that was deleted earlier removes its tombstone, so the record is live again.
    // accepter is then told the traces changed.
    bool traces = retirer_traces(etat, table, id);
    accepter(etat,
        op_uuid,
        json {
            { "op_uuid", op_uuid },
            { "record", record },
            { "table", table },
            { "type", "upsert" },
            { "utilisateur", utilisateur },
        },
        Retenue::limiter, table, id, traces);
    return http::reponse_json(200, json { { "ok", true }, { "record", record }, { "revision", etat.revision } });
}

http::Reponse supprimer(EtatServeurWifi& etat, json const& demande, std::string const& table,
    std::string const& op_uuid, std::string const& utilisateur)
{
    auto id = texte(demande, "id");
    if (id.empty())
        return http::reponse_erreur(400, "Identifiant à supprimer manquant.");
    if (id.size() > TAILLE_ID_MAX)
        return http::reponse_erreur(400, message_trop_long("Identifiant à supprimer"));
    // find is used here so that deleting from an unknown table does not create it.
    if (auto it = etat.tables.find(table); it != etat.tables.end())
        std::erase_if(it->second, [&](Ligne const& ligne) { return ligne.id == id; });
    // The older trace for the same table and id is removed first, so each deleted record keeps at
    // most one tombstone. A delete of an absent id still records a tombstone and a mutation.
    retirer_traces(etat, table, id);
    etat.tombstones.push_back(json {
        { "deleted_at", instant_iso(etat.horloge()) },
        { "deleted_by", utilisateur },
        { "id", id },
        { "table", table },
    });
    accepter(etat,
        op_uuid,
        json {
            { "id", id },
            { "op_uuid", op_uuid },
            { "table", table },
            { "type", "delete" },
            { "utilisateur", utilisateur },
        },
        Retenue::garder_tout, table, id, true); // only an upsert shortens the list
    return http::reponse_json(200, json { { "ok", true }, { "revision", etat.revision } });
}

// {"store":[record,…],…}, from the records' texts; read-only stores only when asked for.
std::string texte_tables(Tables const& tables, bool avec_lecture_seule)
{
    // Starts at 2 for the braces and adds one separator per record. The reserve below adds 32
    // bytes per table as an estimate for each name and its brackets.
    std::size_t taille = 2;
    for (auto const& [nom, lignes] : tables)
        if (table_visible(nom, avec_lecture_seule))
            for (auto const& ligne : lignes)
                taille += ligne.texte.size() + 1;
    std::string texte;
    texte.reserve(taille + 32 * tables.size());
    texte += '{';
    bool premiere_table = true;
    for (auto const& [nom, lignes] : tables) {
        // A visible table with no records still appears as "nom":[].
        if (!table_visible(nom, avec_lecture_seule))
            continue;
        if (!premiere_table)
            texte += ',';
        premiere_table = false;
        texte += http::json_compact(nom);
        texte += ":[";
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            if (i)
                texte += ',';
            texte += lignes[i].texte;
        }
        texte += ']';
    }
    texte += '}';
    return texte;
}

// The value of the parameter `nom` in the query ("depuis=12&avec=mouvements_stock"), when present.
std::optional<std::string_view> parametre_requete(std::string_view requete, std::string_view nom)
{
    while (!requete.empty()) {
        auto esperluette = requete.find('&');
        auto parametre = requete.substr(0, esperluette);
        requete = esperluette == std::string_view::npos ? std::string_view {} : requete.substr(esperluette + 1);
        // The size test keeps the index in range and the '=' test rejects prefixes: for "avec",
        // "avecx=1" and a bare "avec" do not match. The first match wins, and its value is
        // returned without any decoding.
        if (parametre.size() > nom.size() && parametre.starts_with(nom) && parametre[nom.size()] == '=')
            return parametre.substr(nom.size() + 1);
    }
    return std::nullopt;
}

// Whether the phone asked for the read-only stores: "avec=" names them, separated by commas.
bool lecture_seule_demandee(std::string_view requete)
{
    auto avec = parametre_requete(requete, "avec");
    // True as soon as one listed name is a read-only store. For example,
    // "avec=clients,mouvements_stock" answers true only if mouvements_stock is one. An empty
    // "avec=" answers false.
    while (avec && !avec->empty()) {
        auto virgule = avec->find(',');
        if (est_table_lecture_seule(std::string(avec->substr(0, virgule))))
            return true;
        *avec = virgule == std::string_view::npos ? std::string_view {} : avec->substr(virgule + 1);
    }
    return false;
}

// "depuis=12" among the query's parameters; nothing when absent or not a whole number.
std::optional<std::uint64_t> revision_demandee(std::string_view requete)
{
    auto valeur = parametre_requete(requete, "depuis");
    if (!valeur || valeur->empty())
        return std::nullopt;
    std::uint64_t revision = 0;
    auto [fin, erreur] = std::from_chars(valeur->data(), valeur->data() + valeur->size(), revision);
    // from_chars must use up the whole value: "12a", "-1" and a number that overflows give
    // nothing, so the phone gets the full snapshot.
    if (erreur != std::errc {} || fin != valeur->data() + valeur->size())
        return std::nullopt;
    return revision;
}

} // namespace

bool retirer_traces(EtatServeurWifi& etat, std::string const& table, std::string const& id)
{
    // A tombstone list that is not an array is reset to an empty one before it is filtered. The
    // result tells whether any trace was removed.
    if (!etat.tombstones.is_array())
        etat.tombstones = json::array();
    return std::erase_if(etat.tombstones.get_ref<json::array_t&>(),
               [&](json const& trace) { return texte(trace, "table") == table && meme_id(trace, id); })
        > 0;
}

http::Reponse route_info(EtatServeurWifi const& etat)
{
    // Falls back to the fixed name when the structure has no string nomOrganisme.
    auto nom = etat.structure.is_object() && etat.structure.contains("nomOrganisme")
            && etat.structure["nomOrganisme"].is_string()
        ? etat.structure["nomOrganisme"].get<std::string>()
        : std::string("Mon Entreprise");
    return http::reponse_json(200,
        json {
            { "app_nom", etat.app_nom },
            { "app_version", etat.app_version },
            { "mode_principal", true },
            { "revision", etat.revision },
            { "structure_nom", nom },
        });
}

http::Reponse route_snapshot(EtatServeurWifi& etat, http::Requete const& requete)
{
    auto session = valider_session(etat, requete.jeton);
    if (auto const* refus = std::get_if<EchecSession>(&session))
        return http::reponse_erreur(refus->code, refus->message);
    bool const avec = lecture_seule_demandee(requete.requete);
    // One cache per form, with and without read-only stores, so serving one form does not throw
    // away the other.
    auto& cache = avec ? etat.cache_lecture_seule : etat.cache;
    // A phone that says which revision it holds gets what changed since, when the log can tell, else
    // everything in columns.
    if (auto depuis = revision_demandee(requete.requete)) {
        // The account is serialized per request because it depends on the session, while the
        // shared texts are cached.
        auto compte = http::json_compact(compte_visible(std::get<json>(session)));
        if (auto corps = corps_changements(etat, *depuis, compte, avec))
            return http::reponse_json_texte(200, std::move(*corps));
        // The column start is rebuilt only when the revision has moved since it was last prepared.
        if (cache.revision_colonnes != etat.revision)
            garder_colonnes(cache, etat.revision, debut_colonnes(etat.tables, avec));
        cache.colonnes_demandees = true;
        // Keys in byte order: colonnes, compte, ok, revision, structure, tombstones.
        std::string fin = ",\"compte\":";
        fin += compte;
        fin += ",\"ok\":true,\"revision\":";
        fin += std::to_string(etat.revision);
        fin += ",\"structure\":";
        fin += http::json_compact(etat.structure);
        fin += ",\"tombstones\":";
        fin += http::json_compact(etat.tombstones);
        fin += '}';
        // Prepared beforehand, the records' part is already compressed: only the end is, here.
        if (cache.debut_colonnes_gzip && http::accepte_gzip(requete))
            if (auto gzip = http::finir_gzip(*cache.debut_colonnes_gzip, fin)) {
                auto reponse = http::reponse_json_texte(200, {});
                http::poser_corps_gzip(reponse, std::move(*gzip));
                return reponse;
            }
        std::string corps;
        corps.reserve(cache.debut_colonnes.size() + fin.size());
        corps += cache.debut_colonnes;
        corps += fin;
        return http::reponse_json_texte(200, std::move(corps));
    }
    // The cached texts are rebuilt only when etat.revision differs from the one they were built
    // for.
    if (cache.revision != etat.revision) {
        cache.structure = http::json_compact(etat.structure);
        cache.tables = texte_tables(etat.tables, avec);
        cache.tombstones = http::json_compact(etat.tombstones);
        cache.revision = etat.revision;
    }
    // Keys in byte order: compte, ok, revision, structure, tables, tombstones.
    auto compte = http::json_compact(compte_visible(std::get<json>(std::move(session))));
    auto revision = std::to_string(etat.revision);
    std::string corps;
    corps.reserve(compte.size() + cache.structure.size() + cache.tables.size() + cache.tombstones.size() + 96);
    corps += "{\"compte\":";
    corps += compte;
    corps += ",\"ok\":true,\"revision\":";
    corps += revision;
    corps += ",\"structure\":";
    corps += cache.structure;
    corps += ",\"tables\":";
    corps += cache.tables;
    corps += ",\"tombstones\":";
    corps += cache.tombstones;
    corps += '}';
    return http::reponse_json_texte(200, std::move(corps));
}

http::Reponse route_mutate(EtatServeurWifi& etat, http::Requete const& requete, json const& demande)
{
    auto session = valider_session(etat, requete.jeton);
    if (auto const* refus = std::get_if<EchecSession>(&session))
        return http::reponse_erreur(refus->code, refus->message);
    auto const& compte = std::get<json>(session);
    // An account with no string role counts as a reader and is refused just below.
    auto role = compte.contains("role") && compte["role"].is_string() ? compte["role"].get<std::string>()
                                                                      : std::string("lecteur");
    auto utilisateur = compte.contains("identifiant") && compte["identifiant"].is_string()
        ? compte["identifiant"].get<std::string>()
        : std::string("collab");
    auto type = texte(demande, "type");
    auto table = texte(demande, "table");
    auto op_uuid = texte(demande, "op_uuid");
    bool force = vrai(demande, "force");

    // Roles are checked before the parameters, so a reader is refused even for an incomplete
    // request.
    if (role == "lecteur")
        return http::reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
    if (type == "delete" && role == "operateur")
        return http::reponse_erreur(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
    if (table.empty() || op_uuid.empty())
        return http::reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
    // Accounts, settings and the journal stay with the main device: only module records travel.
    if (!est_table_module(table))
        return http::reponse_erreur(
            400, "Table « " + table + " » refusée : seules les fiches des cinq modules peuvent être modifiées.");
    if (op_uuid.size() > TAILLE_ID_MAX)
        return http::reponse_erreur(400, message_trop_long("Identifiant d'opération"));
    // A repeated op_uuid is answered as success without being applied again. This check comes
    // before the capacity test, so a retry succeeds even when the queue is full.
    if (operation_connue(etat, op_uuid))
        return http::reponse_json(
            200, json { { "idempotent", true }, { "ok", true }, { "revision", etat.revision } });
    // The change would be kept, with its record, until the main device pulls it: bounded in number and
    // in bytes (the body is about the size of the change as kept).
    if (etat.mutations.size() >= MUTATIONS_EN_ATTENTE_MAX
        || etat.mutations_texte.size() + requete.corps.size() > OCTETS_EN_ATTENTE_MAX)
        return http::reponse_erreur(507, MESSAGE_TROP_EN_ATTENTE);
    if (type == "upsert")
        return upsert(etat, demande, table, op_uuid, utilisateur, force);
    if (type == "delete")
        return supprimer(etat, demande, table, op_uuid, utilisateur);
    // An unknown type is refused after all the checks, and nothing is recorded for it.
    return http::reponse_erreur(400, "Type de mutation inconnu.");
}

} // namespace kalumo::collaboration

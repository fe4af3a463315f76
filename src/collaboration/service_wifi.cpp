// A phone's service change as one request: the lines of a payment (or of an order sent to the
// kitchen, a line ready, a line cancelled) accepted together or not at all, and handed to the main
// device as one change that it writes in one transaction with its journal entry.

#include "collaboration/routes.hpp"

#include <algorithm>
#include <set>

namespace kalumo::collaboration {

namespace {

    // Every line of a service change is read from and stored in this table.
    constexpr char const* TABLE_SERVICE = "commandes_salle";

    // The service changes a phone may send; the last two are payments.
    constexpr std::string_view MOTIFS[]
        = { "ENVOI_CUISINE", "CUISINE_PRETE", "ANNULATION_LIGNE", "ENCAISSEMENT", "NOTE_EN_COMPTE" };
    bool est_paiement(std::string_view motif) { return motif == "ENCAISSEMENT" || motif == "NOTE_EN_COMPTE"; }
    // A line in one of these states is settled: a payment does not take it twice.
    bool est_reglee(json const& ligne)
    {
        // Exact match on the status text; any other status, or none, is not settled.
        auto statut = texte(ligne, "statut");
        return statut == "Servi & Encaissé" || statut == "Note en compte";
    }

    // One received line, with what the check pass learns about it: `record` is stamped and stored
    // in the second pass.
    struct LigneRecue {
        json record;
        std::string id;
        std::optional<std::size_t> indice; // its place among the stored lines, when it is one
        std::uint64_t version = 0; // the stored version, 0 for a new line
        std::string cree_le;
    };

    // The 409 carries "conflit" and the current revision, so the phone can tell a conflict from a
    // malformed request.
    http::Reponse refus_conflit(EtatServeurWifi const& etat, std::string const& message)
    {
        return http::reponse_json(409,
            json {
                { "conflit", true }, { "erreur", message }, { "ok", false }, { "revision", etat.revision } });
    }

    // Reads the lines of the body, checking each one's shape; the refusal's text when one is wrong.
    Resultat<std::vector<LigneRecue>> lire_lignes(json const& demande)
    {
        // The change must hold 1 to LIGNES_SERVICE_MAX lines. Each must be an object with a
        // non-empty, unique id within TAILLE_ID_MAX. An op_uuid, when present, must be a string
        // within that limit. All lines must share one non-empty numero_addition: "A12", "A12",
        // "A13" is refused at the third.
        auto it = demande.find("lignes");
        if (it == demande.end() || !it->is_array() || it->empty() || it->size() > LIGNES_SERVICE_MAX)
            return echec(std::string("Lignes de service manquantes ou trop nombreuses (")
                + std::to_string(LIGNES_SERVICE_MAX) + " au plus).");
        std::vector<LigneRecue> lignes;
        std::set<std::string> ids;
        std::string addition;
        for (auto const& record : *it) {
            if (!record.is_object())
                return echec(std::string("Ligne de service mal formée."));
            auto id = texte(record, "id");
            if (id.empty())
                return echec(std::string("Identifiant d'enregistrement manquant."));
            if (id.size() > TAILLE_ID_MAX)
                return echec(message_trop_long("Identifiant d'enregistrement"));
            if (!ids.insert(id).second)
                return echec(std::string("Une même ligne figure deux fois dans la modification."));
            if (auto op = record.find("op_uuid"); op != record.end()
                && (!op->is_string() || op->get_ref<std::string const&>().size() > TAILLE_ID_MAX))
                return echec(message_trop_long("Identifiant d'opération"));
            auto numero = texte(record, "numero_addition");
            if (numero.empty() || (!addition.empty() && numero != addition))
                return echec(std::string(
                    "Les lignes d'une modification de service portent un même numéro d'addition."));
            addition = numero;
            lignes.push_back(LigneRecue { record, id, std::nullopt, 0, {} });
        }
        return lignes;
    }

    // The versions the lines were read at, by id: whole numbers, for lines of the change only.
    Resultat<std::map<std::string, std::uint64_t>> lire_versions(
        json const& demande, std::vector<LigneRecue> const& lignes)
    {
        // Without "versions" nothing is checked later and the map is empty. Each key must be the
        // id of a line in this change, and each value must pass entier_positif, reached by
        // wrapping it as {"v": value}.
        std::map<std::string, std::uint64_t> versions;
        auto it = demande.find("versions");
        if (it == demande.end())
            return versions;
        auto const refus = std::string("Versions des lignes mal formées.");
        if (!it->is_object())
            return echec(refus);
        for (auto const& [id, valeur] : it->items()) {
            auto ligne
                = std::find_if(lignes.begin(), lignes.end(), [&](LigneRecue const& l) { return l.id == id; });
            if (ligne == lignes.end())
                return echec(refus);
            auto version = entier_positif(json { { "v", valeur } }, "v");
            if (!version)
                return echec(refus);
            versions[id] = *version;
        }
        return versions;
    }

} // namespace

// The order is: write rights, field checks, a replay check, queue limits, a check pass over all
// lines, then one write pass. Any refusal before the write pass leaves the state untouched.
http::Reponse route_service(EtatServeurWifi& etat, http::Requete const& requete, json const& demande)
{
    auto session = compte_qui_ecrit(etat, requete.jeton);
    if (auto const* refus = std::get_if<http::Reponse>(&session))
        return *refus;
    auto const& compte = std::get<json>(session);
    auto utilisateur = texte(compte, "identifiant");
    if (utilisateur.empty())
        utilisateur = "collab";

    auto op_uuid = texte(demande, "op_uuid");
    if (op_uuid.empty())
        return http::reponse_erreur(400, "Identifiant d'opération manquant.");
    if (op_uuid.size() > TAILLE_ID_MAX)
        return http::reponse_erreur(400, message_trop_long("Identifiant d'opération"));
    auto motif = texte(demande, "motif");
    if (std::find(std::begin(MOTIFS), std::end(MOTIFS), motif) == std::end(MOTIFS))
        return http::reponse_erreur(400, "Modification de service inconnue.");
    // A missing "details" reads as empty text; a present one must be a string.
    if (demande.contains("details") && !demande["details"].is_string())
        return http::reponse_erreur(400, "Détails de la modification mal formés.");
    auto details = texte(demande, "details");
    if (details.size() > DETAILS_SERVICE_MAX)
        return http::reponse_erreur(400, "Détails de la modification trop longs.");
    auto lues = lire_lignes(demande);
    if (!lues)
        return http::reponse_erreur(400, lues.erreur());
    auto lignes = std::move(lues).valeur();
    auto versions = lire_versions(demande, lignes);
    if (!versions)
        return http::reponse_erreur(400, versions.erreur());

    // A known op_uuid answers 200 "idempotent" without touching the state. It comes after the
    // field checks, so a malformed replay is still refused with 400.
    if (operation_connue(etat, op_uuid))
        return http::reponse_json(
            200, json { { "idempotent", true }, { "ok", true }, { "revision", etat.revision } });
    // The queue bound counts pending changes, and the pending text plus this whole request body.
    if (etat.mutations.size() >= MUTATIONS_EN_ATTENTE_MAX
        || etat.mutations_texte.size() + requete.corps.size() > OCTETS_EN_ATTENTE_MAX)
        return http::reponse_erreur(507, MESSAGE_TROP_EN_ATTENTE);

    // Every line is checked before any is written: all of them or none.
    auto maintenant = instant_iso(etat.horloge());
    // operator[] creates the table when it is absent, so the first change works on an empty table.
    auto& stockees = etat.tables[TABLE_SERVICE];
    // A stored line takes its version_enregistrement, or 1 when it has none; a new line stays at
    // 0. A line read at version 3 but stored at 4 is refused 409. A line with no entry in
    // "versions" skips this check.
    for (auto& ligne : lignes) {
        auto it = std::find_if(
            stockees.begin(), stockees.end(), [&](Ligne const& l) { return l.id == ligne.id; });
        ligne.cree_le = maintenant;
        if (it == stockees.end())
            continue;
        auto actuelle = json::parse(it->texte);
        ligne.indice = static_cast<std::size_t>(it - stockees.begin());
        ligne.version = entier_positif(actuelle, "version_enregistrement").value_or(1);
        auto base = versions.valeur().find(ligne.id);
        if (base != versions.valeur().end() && base->second < ligne.version)
            return refus_conflit(etat, MESSAGE_LIGNE_CHANGEE);
        if (est_paiement(motif) && est_reglee(actuelle))
            return refus_conflit(
                etat, "Une des lignes est déjà encaissée ou en compte : rien n'a été enregistré.");
        // A stored line keeps its first creation time; a new line takes the current time.
        if (auto c = texte(actuelle, "cree_le"); !c.empty())
            ligne.cree_le = c;
    }

    json records = json::array();
    json lues_a = json::object(); // the version each line was accepted on, as the main device checks it
    bool traces = false;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        auto& ligne = lignes[i];
        auto& record = ligne.record;
        // A line without its own op_uuid gets the change's op_uuid plus its index, for example
        // "abc:1".
        if (texte(record, "op_uuid").empty())
            record["op_uuid"] = op_uuid + ":" + std::to_string(i);
        // A new line gets version 1; a stored line at version 4 becomes 5.
        record["version_enregistrement"] = ligne.version + 1;
        record["cree_le"] = ligne.cree_le;
        record["modifie_le"] = maintenant;
        record["est_formation"] = false;
        // Only lines already stored enter "versions", recording the version each was accepted on.
        if (ligne.indice) {
            stockees[*ligne.indice] = ligne_de(record);
            lues_a[ligne.id] = ligne.version;
        } else {
            stockees.push_back(ligne_de(record));
        }
        // The call sits before the || so it runs for every line, even after an earlier line
        // returned true.
        traces = retirer_traces(etat, TABLE_SERVICE, ligne.id) || traces;
        records.push_back(record);
    }
    noter_operation(etat, op_uuid);
    limiter_operations(etat);
    ajouter_mutation(etat,
        json {
            { "details", details },
            { "lignes", records },
            { "motif", motif },
            { "op_uuid", op_uuid },
            { "table", TABLE_SERVICE },
            { "type", "service" },
            { "utilisateur", utilisateur },
            { "versions", lues_a },
        });
    // One revision for the whole change. Every line is marked as changed, and tombstones_a moves
    // only when a trace was removed.
    ++etat.revision;
    for (auto const& ligne : lignes)
        noter_changement(etat, TABLE_SERVICE, ligne.id);
    if (traces)
        etat.suivi.tombstones_a = etat.revision;
    demander_ecriture(etat);
    return http::reponse_json(
        200, json { { "ok", true }, { "records", records }, { "revision", etat.revision } });
}

} // namespace kalumo::collaboration

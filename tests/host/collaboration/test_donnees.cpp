// Data: snapshot application, mutations (versions, roles, idempotency, module tables), pull, state
// file, and the snapshot answer.

#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace kalumo::collaboration;
using namespace essai;

namespace {

// Snapshot the fixture applies as the main device's data. Record p1 starts at version 5, so the
// version arithmetic in the tests can be traced from it. A tombstone for p9 lets the tests check
// that a later write also lifts a trace that came from the snapshot rather than from a delete. The
// commandes_salle table is present but empty.
json instantane_essai()
{
    json i = {
        { "app_nom", "KALUMO Sobalo" },
        { "app_version", "1.0.1" },
        { "identifiant_paquet", "com.kalumo.sobalo" },
        { "structure", { { "nomOrganisme", "Chez Mama Ngozi" } } },
        { "comptes", comptes_essai() },
        { "invitations", json::array() },
        { "tables",
            { { "carte_plats",
                  json::array({ { { "id", "p1" }, { "nom", "Ndolé" }, { "version_enregistrement", 5 },
                      { "cree_le", "2026-01-01T00:00:00.000Z" } } }) },
                { "commandes_salle", json::array() } } },
        { "tombstones", json::array({ { { "table", "carte_plats" }, { "id", "p9" } } }) },
    };
    return i;
}

// Each test starts from the snapshot applied and three open sessions: a manager, an operator-role
// account and a read-only account. The three tokens are what the requests below carry, so the role
// rules are exercised through real sessions.
struct Donnees : ::testing::Test {
    EtatEssai e;
    std::string gerant, caissier, lecteur;
    void SetUp() override
    {
        // The snapshot goes first because it brings the accounts that the three logins are checked
        // against.
        appliquer(e.etat, instantane_essai());
        gerant = connecter(e.etat, "gerant", "cccc");
        caissier = connecter(e.etat, "caissier2", "aaaa", "bbbb");
        lecteur = connecter(e.etat, "lecteur", "ffff");
    }
    // Calls the mutation route directly with a JSON body and a bearer token, with no socket in
    // between.
    kalumo::http::Reponse muter(json demande, std::string const& jeton)
    {
        return route_mutate(e.etat, requete_json(demande, jeton));
    }
    // Always targets carte_plats. base_version and force are added only when asked for, so the
    // tests can also check what happens when they are absent.
    json upsert(std::string op, json record, std::optional<int> base = {}, bool force = false)
    {
        json d = { { "type", "upsert" }, { "table", "carte_plats" }, { "op_uuid", op }, { "record", record } };
        if (base)
            d["base_version"] = *base;
        if (force)
            d["force"] = true;
        return d;
    }
    // Linear scan of the table's rows. It returns a JSON null when the id is absent, which the
    // tests check with is_null or is_object.
    json plat(std::string const& id)
    {
        for (auto const& ligne : lignes_json(e.etat, "carte_plats"))
            if (ligne["id"] == id)
                return ligne;
        return nullptr;
    }
};

} // namespace

// Traces version numbers from the stored 5 through forced, based and unbased writes.
TEST_F(Donnees, VersionsEtConflits)
{
    // Base 3 is below the stored 5, so the write is refused with 409. The current record comes
    // back for the client to merge. Neither the table nor the pending mutations change.
    auto conflit = muter(upsert("op1", { { "id", "p1" }, { "nom", "Eru" } }, 3), caissier);
    EXPECT_EQ(conflit.code, 409);
    auto c = corps(conflit);
    EXPECT_EQ(c["conflit"], true);
    EXPECT_EQ(c["current"]["nom"], "Ndolé");
    EXPECT_EQ(c["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
    EXPECT_EQ(plat("p1")["nom"], "Ndolé");
    EXPECT_TRUE(e.etat.mutations.empty());

    // With force, the same stale base goes through and the version becomes the stored 5 plus one.
    // The server keeps the stored creation date over the client's "faux". It stamps op_uuid, the
    // training flag and the clock time itself.
    auto force = muter(upsert("op1", { { "id", "p1" }, { "nom", "Eru" }, { "cree_le", "faux" } }, 3, true), caissier);
    ASSERT_EQ(force.code, 200) << force.corps;
    auto stocke = corps(force)["record"];
    EXPECT_EQ(stocke["version_enregistrement"], 6);
    EXPECT_EQ(stocke["cree_le"], "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(stocke["op_uuid"], "op1");
    EXPECT_EQ(stocke["est_formation"], false);
    EXPECT_EQ(stocke["modifie_le"], instant_iso(*e.horloge));

    // A base above the stored one is accepted: base 7 over a stored 6 gives 8. With no base at
    // all, the write builds on the stored 8 and gives 9.
    EXPECT_EQ(corps(muter(upsert("op2", { { "id", "p1" } }, 7), caissier))["record"]["version_enregistrement"], 8);
    EXPECT_EQ(corps(muter(upsert("op3", { { "id", "p1" } }), caissier))["record"]["version_enregistrement"], 9);

    // An unknown id starts at version 1. Its creation date is the server's write time, not the
    // client's "2020".
    auto nouveau = corps(muter(upsert("op4", { { "id", "p2" }, { "cree_le", "2020" } }), caissier))["record"];
    EXPECT_EQ(nouveau["version_enregistrement"], 1);
    EXPECT_EQ(nouveau["cree_le"], nouveau["modifie_le"]);
    // Four queued mutations, op1 to op4; the refused conflict is never queued. The login used
    // "caissier2", but the entry records the account identifier as stored, "Caissier2".
    EXPECT_EQ(e.etat.mutations.size(), 4u);
    EXPECT_EQ(e.etat.mutations[0]["utilisateur"], "Caissier2");
    // instant_iso turns milliseconds since the epoch into UTC text with exactly three fractional
    // digits, zero included.
    EXPECT_EQ(instant_iso(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(instant_iso(1'765'000'000'123), "2025-12-06T05:46:40.123Z");
}

// Every refusal must leave the state as it was, and a known op_uuid is answered without being
// applied again.
TEST_F(Donnees, RefusEtIdempotence)
{
    // Captured to prove that none of the refusals below moves the revision.
    auto revision = e.etat.revision;
    struct Cas {
        json demande;
        std::string jeton;
        int code;
        std::string erreur;
    } cas[] = {
        { upsert("r1", { { "id", "p1" } }), "", 401, "Jeton de session manquant." },
        { upsert("r1", { { "id", "p1" } }), lecteur, 403, "Rôle Lecteur : accès strictement en lecture seule." },
        { { { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "r1" }, { "id", "p1" } }, caissier, 403,
            "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire." },
        { { { "type", "upsert" }, { "op_uuid", "r1" } }, caissier, 400, "Paramètres de mutation incomplets (table/op_uuid)." },
        { { { "type", "upsert" }, { "table", "carte_plats" } }, caissier, 400,
            "Paramètres de mutation incomplets (table/op_uuid)." },
        { { { "type", "upsert" }, { "table", "comptes" }, { "op_uuid", "r1" }, { "record", { { "id", "c1" } } } },
            gerant, 400, "Table « comptes » refusée : seules les fiches des cinq modules peuvent être modifiées." },
        { { { "type", "delete" }, { "table", "journal" }, { "op_uuid", "r1" }, { "id", "j1" } }, gerant, 400,
            "Table « journal » refusée : seules les fiches des cinq modules peuvent être modifiées." },
        { { { "type", "renommer" }, { "table", "carte_plats" }, { "op_uuid", "r1" } }, gerant, 400, "Type de mutation inconnu." },
        { { { "type", "upsert" }, { "table", "carte_plats" }, { "op_uuid", "r1" } }, gerant, 400, "Enregistrement manquant." },
        { upsert("r1", { { "nom", "x" } }), gerant, 400, "Identifiant d'enregistrement manquant." },
        { { { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "r1" } }, gerant, 400,
            "Identifiant à supprimer manquant." },
    };
    // All cases reuse op_uuid r1. Since none succeeds, r1 is never remembered, which the checks
    // after the loop confirm. The table also shows the order of checks: token, then role, then
    // parameters, then table, type, record and id.
    for (auto const& c : cas) {
        auto r = muter(c.demande, c.jeton);
        EXPECT_EQ(r.code, c.code) << c.demande;
        EXPECT_EQ(corps(r)["erreur"], c.erreur) << c.demande;
    }
    EXPECT_EQ(e.etat.revision, revision);
    EXPECT_TRUE(e.etat.mutations.empty());
    // The refused upsert on "comptes" must not create that table as a side effect.
    EXPECT_FALSE(e.etat.tables.contains("comptes"));
    EXPECT_TRUE(e.etat.applied_op_uuids.empty());
    EXPECT_EQ(route_mutate(e.etat, requete_json(json::array(), caissier)).code, 400); // not an object

    // r2 is applied, so it becomes a remembered operation.
    ASSERT_EQ(muter(upsert("r2", { { "id", "p3" } }), caissier).code, 200);
    // Same op_uuid as the upsert just applied, though this is a delete of another record by
    // another user. The repeat is answered from the op_uuid alone, and p1 stays.
    auto repete = muter({ { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "r2" }, { "id", "p1" } }, gerant);
    // The body is compared as raw text, so its keys come out in sorted order followed by the
    // current revision.
    EXPECT_EQ(repete.corps, R"({"idempotent":true,"ok":true,"revision":)" + std::to_string(e.etat.revision) + "}");
    EXPECT_EQ(plat("p1")["nom"], "Ndolé");
    // A reader is refused even for a repeat.
    EXPECT_EQ(muter(upsert("r2", { { "id", "p3" } }), lecteur).code, 403);
}

// A delete removes the row and leaves a tombstone; writing the same id again removes that
// tombstone.
TEST_F(Donnees, SuppressionEtTraces)
{
    ASSERT_EQ(muter({ { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "d1" }, { "id", "p1" } }, gerant).code, 200);
    EXPECT_TRUE(plat("p1").is_null());
    // Deleting an id that exists nowhere, in another module table, still succeeds, queues a
    // mutation and records a tombstone.
    auto absent = muter({ { "type", "delete" }, { "table", "stocks_vivres" }, { "op_uuid", "d2" }, { "id", "zz" } }, gerant);
    EXPECT_EQ(absent.code, 200);
    // Three traces: p9 from the snapshot, then p1 and zz in the order they were deleted.
    ASSERT_EQ(e.etat.tombstones.size(), 3u);
    EXPECT_EQ(e.etat.tombstones[1],
        json({ { "deleted_at", instant_iso(*e.horloge) }, { "deleted_by", "gerant" }, { "id", "p1" }, { "table", "carte_plats" } }));
    // A queued delete carries only id, op_uuid, table, type and user, with no record.
    EXPECT_EQ(e.etat.mutations[1],
        json({ { "id", "zz" }, { "op_uuid", "d2" }, { "table", "stocks_vivres" }, { "type", "delete" }, { "utilisateur", "gerant" } }));
    // Writing the record again lifts its trace.
    ASSERT_EQ(muter(upsert("d3", { { "id", "p1" } }), gerant).code, 200);
    // p9's trace came from the snapshot, yet writing that id lifts it too, leaving only zz.
    ASSERT_EQ(muter(upsert("d4", { { "id", "p9" } }), gerant).code, 200);
    EXPECT_EQ(e.etat.tombstones.size(), 1u);
    EXPECT_EQ(e.etat.tombstones[0]["id"], "zz");
}

// The memory of applied op_uuids keeps the most recent 1000 and forgets the oldest first.
TEST_F(Donnees, MilleOperationsRetenues)
{
    // i runs to 1000 inclusive, which makes 1001 operations, one more than are kept. Ids cycle
    // through p0 to p6, so records are rewritten rather than added.
    for (int i = 0; i <= 1000; ++i)
        ASSERT_EQ(muter(upsert("op-" + std::to_string(i), { { "id", "p" + std::to_string(i % 7) } }), gerant).code, 200);
    EXPECT_EQ(e.etat.applied_op_uuids.size(), 1000u);
    // op-0 was the one pushed out.
    EXPECT_EQ(e.etat.applied_op_uuids.front(), "op-1");
    auto rejoue = muter(upsert("op-0", { { "id", "p0" } }), gerant);
    EXPECT_FALSE(corps(rejoue).contains("idempotent")); // forgotten, so applied again
    EXPECT_EQ(e.etat.applied_op_uuids.front(), "op-2"); // the replay pushed out the oldest
    // op-2 is now the oldest one kept and is still answered as a repeat.
    EXPECT_TRUE(corps(muter(upsert("op-2", { { "id", "p0" } }), gerant)).contains("idempotent"));
}

// Pending changes are laid over each new snapshot until a pull hands them to the main device.
TEST_F(Donnees, TirageEtReapplication)
{
    ASSERT_EQ(muter(upsert("t1", { { "id", "p2" }, { "nom", "Poulet DG" } }), caissier).code, 200);
    ASSERT_EQ(muter({ { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "t2" }, { "id", "p1" } }, gerant).code, 200);

    // A new snapshot that does not know these changes yet still shows them to collaborators.
    auto revision = e.etat.revision;
    appliquer(e.etat, instantane_essai());
    // Each snapshot application moves the revision by exactly one. The added p2 survives and the
    // deleted p1 stays gone.
    EXPECT_EQ(e.etat.revision, revision + 1);
    EXPECT_EQ(plat("p2")["nom"], "Poulet DG");
    EXPECT_TRUE(plat("p1").is_null());
    appliquer(e.etat, json { { "app_nom", "X" } }); // no tables: records kept, revision moves
    EXPECT_EQ(e.etat.revision, revision + 2);
    EXPECT_EQ(plat("p2")["nom"], "Poulet DG");

    // The pull returns JSON text. It carries the pending mutations in order, null for account and
    // invitation changes when none are pending, and the three open sessions.
    auto tirage = json::parse(tirer_mutations(e.etat));
    EXPECT_EQ(tirage["mutations"].size(), 2u);
    EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "t1");
    EXPECT_TRUE(tirage["comptes_maj"].is_null());
    EXPECT_TRUE(tirage["invitations_maj"].is_null());
    EXPECT_EQ(tirage["sessions"].size(), 3u);
    // The first pull drained the queue, so a second one has nothing.
    auto second = json::parse(tirer_mutations(e.etat));
    EXPECT_TRUE(second["mutations"].empty());

    // After the pull, the next snapshot is the reference.
    appliquer(e.etat, instantane_essai());
    // With nothing pending, the snapshot's rows win: p2 disappears and p1 returns.
    EXPECT_TRUE(plat("p2").is_null());
    EXPECT_EQ(plat("p1")["nom"], "Ndolé");
}

// An account change made on this side overrides a snapshot that predates it, until it is pulled.
TEST_F(Donnees, ChangementsDeComptesGardesJusquAuTirage)
{
    // Set by hand, the flag puts the third account into first-access mode, where login must supply
    // a new salt and new hashes.
    e.etat.comptes[2]["premier_acces"] = true;
    route_login(e.etat,
        requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" }, { "nouveau_sel_hex", "s" },
            { "nouveau_pin_hash_hex", "p" }, { "nouveau_mdp_hash_hex", "m" } }));
    appliquer(e.etat, instantane_essai()); // the main device does not know the new PIN yet
    // The snapshot still holds the old PIN hash, but the pending change keeps "p".
    EXPECT_EQ(e.etat.comptes[2]["pin_hash_hex"], "p");
    auto tirage = json::parse(tirer_mutations(e.etat));
    EXPECT_EQ(tirage["comptes_maj"][2]["pin_hash_hex"], "p");
    // Once pulled, account changes are no longer pending.
    EXPECT_TRUE(json::parse(tirer_mutations(e.etat))["comptes_maj"].is_null());

    // A snapshot without an account ends its sessions.
    auto sans = instantane_essai();
    // Drops the second account, the one gerant's session belongs to.
    sans["comptes"].erase(1);
    appliquer(e.etat, sans);
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, gerant)).message, "Session révoquée par le Propriétaire.");
}

// The public state lists only sessions used recently.
TEST_F(Donnees, SessionsActivesDansLEtat)
{
    e.avancer_ms(120'000);
    // Validating refreshes the session's last use, which is what keeps gerant listed below.
    ASSERT_TRUE(std::holds_alternative<json>(valider_session(e.etat, gerant)));
    e.avancer_ms(240'000); // gerant used 4 minutes ago, the two others 6 minutes ago
    auto etat = json::parse(etat_public(e.etat, false));
    ASSERT_EQ(etat["sessions"].size(), 1u);
    EXPECT_EQ(etat["sessions"][0]["identifiant"], "gerant");
    // The boolean passed to etat_public decides whether url_base is filled in.
    EXPECT_EQ(etat["url_base"], "");
    EXPECT_EQ(json::parse(etat_public(e.etat, true))["url_base"], "http://127.0.0.1:47820");
}

// The snapshot answer is built per revision, and the caller's account is added per request.
TEST_F(Donnees, ReponseInstantaneParRevision)
{
    kalumo::http::Requete r;
    r.jeton = caissier;
    auto premiere = route_snapshot(e.etat, r);
    ASSERT_EQ(premiere.code, 200);
    auto c = corps(premiere);
    // The hand-built answer is the same as the one the JSON writer would give.
    EXPECT_EQ(premiere.corps, c.dump());
    EXPECT_EQ(c["compte"]["identifiant"], "Caissier2");
    // The account part of the answer leaves out the PIN hash.
    EXPECT_FALSE(c["compte"].contains("pin_hash_hex"));
    EXPECT_EQ(c["structure"]["nomOrganisme"], "Chez Mama Ngozi");
    // The cached part is stamped with the current revision. The next call, for the manager, gets
    // its own account from the same cache.
    EXPECT_EQ(e.etat.cache.revision, e.etat.revision);
    r.jeton = gerant;
    EXPECT_EQ(corps(route_snapshot(e.etat, r))["compte"]["identifiant"], "gerant");
    // The mutation moves the revision, so the next answer is rebuilt and shows p5 beside p1.
    muter(upsert("s1", { { "id", "p5" } }), gerant);
    auto apres = corps(route_snapshot(e.etat, r));
    EXPECT_EQ(apres["tables"]["carte_plats"].size(), 2u);
    EXPECT_EQ(apres["revision"], e.etat.revision);
    r.jeton = "";
    // An empty token is refused before any answer is built.
    EXPECT_EQ(route_snapshot(e.etat, r).code, 401);
}

// Pending mutations, remembered op_uuids and live sessions survive a restart through the state
// file.
TEST_F(Donnees, FichierDEtatRechargeAvecLesChangementsEnAttente)
{
    ASSERT_EQ(muter(upsert("f1", { { "id", "p7" }, { "nom", "Alloco" } }), caissier).code, 200);
    ASSERT_EQ(muter({ { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "f2" }, { "id", "p1" } }, gerant).code, 200);
    revoquer_session(e.etat, lecteur);
    // The write goes through a temporary file that is renamed, so no ".tmp" should remain beside
    // the target.
    enregistrer_etat_fichier(e.etat);
    auto chemin = chemin_fichier_etat(e.etat);
    ASSERT_TRUE(chemin);
    // The path is the data folder, then a fixed folder, then the package id from the snapshot,
    // then the file name.
    EXPECT_EQ(*chemin, e.dossier.chemin / "KALUMO" / "com.kalumo.sobalo" / "wifi_state.json");
    EXPECT_FALSE(std::filesystem::exists(chemin->string() + ".tmp"));
    auto revision = e.etat.revision;

    // A new process: initial state, then the start's snapshot and reload.
    EtatServeurWifi suivant;
    suivant.horloge = e.etat.horloge;
    suivant.dossier_donnees = e.dossier.chemin;
    // As at start, the snapshot comes before the reload, and the reload then lays the saved
    // pending changes over it.
    appliquer(suivant, instantane_essai());
    recharger(suivant);
    // A later revision than the previous run's: a phone that held one fetches everything again.
    EXPECT_GT(suivant.revision, revision);
    // Three sessions were opened and lecteur's was revoked before saving, which leaves two.
    EXPECT_EQ(suivant.sessions.size(), 2u); // the revoked one is not reloaded
    EXPECT_TRUE(operation_connue(suivant, "f1"));
    ASSERT_EQ(suivant.mutations.size(), 2u);
    bool vu = false;
    for (auto const& ligne : lignes_json(suivant, "carte_plats")) {
        EXPECT_NE(ligne["id"], "p1");
        vu = vu || ligne["id"] == "p7";
    }
    EXPECT_TRUE(vu);
    // Sessions survive: the collaborator goes on without logging in again.
    EXPECT_TRUE(std::holds_alternative<json>(valider_session(suivant, caissier)));
    // The pull hands them out once, and the file then forgets them.
    EXPECT_EQ(json::parse(tirer_mutations(suivant))["mutations"].size(), 2u);
    // With no snapshot applied, the package id that names the folder has to be set by hand.
    EtatServeurWifi troisieme;
    troisieme.dossier_donnees = e.dossier.chemin;
    troisieme.identifiant_paquet = "com.kalumo.sobalo";
    recharger(troisieme);
    EXPECT_TRUE(troisieme.mutations.empty());

    // Expired sessions are not reloaded; a broken file is ignored.
    EtatServeurWifi tard;
    tard.dossier_donnees = e.dossier.chemin;
    tard.identifiant_paquet = "com.kalumo.sobalo";
    // The clock returns a day and one millisecond after the saved time, past the age at which
    // sessions are reloaded. The lambda captures that time as a copy.
    tard.horloge = [h = *e.horloge] { return h + 86'400'001; };
    recharger(tard);
    EXPECT_TRUE(tard.sessions.empty());
    // Overwrites the state file with text that is not JSON.
    std::ofstream(*chemin) << "{pas du json";
    EtatServeurWifi casse;
    casse.dossier_donnees = e.dossier.chemin;
    casse.identifiant_paquet = "com.kalumo.sobalo";
    recharger(casse);
    // A file that fails to parse leaves the fresh state, whose revision starts at 1.
    EXPECT_EQ(casse.revision, 1u);
}

// The package id becomes a single folder name. As the cases show, separators and a non-ASCII
// letter each become one underscore, and spaces and dots at the ends are trimmed. A result that is
// empty or still holds two dots in a row falls back to the default id.
TEST(EtatFichier, EmplacementEtNomNettoye)
{
    struct Cas {
        char const* nom;
        char const* attendu;
    } cas[] = {
        { "com.kalumo.sobalo", "com.kalumo.sobalo" },
        { "../x", "_x" },
        { "a..b", "com.kalumo.app" },
        { "Pièce", "Pi_ce" },
        { " .cache. ", "cache" },
        { "", "com.kalumo.app" },
        { "a/b\\c:d", "a_b_c_d" },
    };
    for (auto const& c : cas) {
        EtatServeurWifi etat;
        etat.dossier_donnees = "/donnees";
        etat.identifiant_paquet = c.nom;
        auto const attendu = std::filesystem::path("/donnees/KALUMO") / c.attendu / "wifi_state.json";
        EXPECT_EQ(chemin_fichier_etat(etat), attendu) << c.nom;
    }
}

// The state file is rewritten with owner-only permissions and left with no companion file.
TEST(EtatFichier, LisibleParSonProprietaireSeulement)
{
    namespace fs = std::filesystem;
    essai::EtatEssai e;
    auto chemin = chemin_fichier_etat(e.etat).value();
    // A file left readable by everyone (an older version wrote it so) is replaced, not reused.
    fs::create_directories(chemin.parent_path());
    std::ofstream(chemin) << "{}";
    fs::permissions(chemin, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // A login saves the state, and that save is what replaces the file here.
    ASSERT_FALSE(essai::connecter(e.etat, "gerant", "cccc").empty());
#ifndef _WIN32
    // On Windows a new file takes the rights of its folder, which are the user's alone.
    EXPECT_EQ(fs::status(chemin).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    std::ifstream fichier(chemin);
    // The saved sessions carry their tokens, which is why the file's permissions matter.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(fichier), {}).find("\"token\""), std::string::npos);
    // Nothing is left beside it: each write's temporary file was renamed over it.
    std::size_t fichiers = 0;
    // Counts the entries in the folder without using them.
    for ([[maybe_unused]] auto const& entree : fs::directory_iterator(chemin.parent_path()))
        ++fichiers;
    EXPECT_EQ(fichiers, 1u);
}

// Ids of exactly TAILLE_ID_MAX characters are accepted and one more is refused, for op_uuid,
// record id and delete id alike.
TEST_F(Donnees, IdentifiantsBornes)
{
    std::string const limite(TAILLE_ID_MAX, 'a');
    std::string const trop(TAILLE_ID_MAX + 1, 'b');
    auto supprimer = [](std::string const& op, std::string const& id) {
        return json { { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", op }, { "id", id } };
    };
    struct Cas {
        json demande;
        int code;
        char const* erreur;
    } cas[] = {
        { upsert(trop, { { "id", "p5" } }), 400, "Identifiant d'opération trop long : 128 caractères au plus." },
        { upsert("b1", { { "id", trop } }), 400, "Identifiant d'enregistrement trop long : 128 caractères au plus." },
        { supprimer("b2", trop), 400, "Identifiant à supprimer trop long : 128 caractères au plus." },
        { upsert(limite, { { "id", "p5" } }), 200, nullptr },
        { upsert("b3", { { "id", limite } }), 200, nullptr },
        { supprimer("b4", limite), 200, nullptr },
    };
    for (auto const& c : cas) {
        auto r = muter(c.demande, gerant);
        EXPECT_EQ(r.code, c.code) << c.demande;
        if (c.erreur) {
            EXPECT_EQ(corps(r)["erreur"], c.erreur) << c.demande;
        }
    }
    // Only the three cases at the limit were queued.
    EXPECT_EQ(e.etat.mutations.size(), 3u);

    // The new secrets of a first access too.
    e.etat.comptes[2]["premier_acces"] = true;
    auto premier = [&](std::string const& sel) {
        return route_login(e.etat,
            requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" }, { "nouveau_sel_hex", sel },
                { "nouveau_pin_hash_hex", "p" }, { "nouveau_mdp_hash_hex", "m" } }));
    };
    auto refus = premier(trop);
    EXPECT_EQ(refus.code, 400);
    EXPECT_EQ(corps(refus)["erreur"], "Premier accès : sel ou empreinte trop long : 128 caractères au plus.");
    // The refused first access leaves no account change pending.
    EXPECT_FALSE(e.etat.comptes_maj);
    EXPECT_EQ(premier(limite).code, 200);
}

// The queue of unpulled mutations has a fixed cap. Past it, writes are refused with 507 until a
// pull empties it.
TEST_F(Donnees, ModificationsEnAttenteBorneesEnNombre)
{
    e.etat.ecritures_differees = true; // no file write for each of the two thousand
    // Fills the queue exactly to MUTATIONS_EN_ATTENTE_MAX, the last one being n1999.
    for (std::size_t i = 0; i < MUTATIONS_EN_ATTENTE_MAX; ++i)
        ASSERT_EQ(muter(upsert("n" + std::to_string(i), { { "id", "q" + std::to_string(i) } }), gerant).code, 200) << i;
    auto refus = muter(upsert("en-trop", { { "id", "q" } }), gerant);
    EXPECT_EQ(refus.code, 507);
    EXPECT_EQ(kalumo::http::raison(507), "Insufficient Storage");
    EXPECT_EQ(corps(refus)["erreur"], MESSAGE_TROP_EN_ATTENTE);
    // The refused record is not stored.
    EXPECT_FALSE(plat("q").is_object());
    // An accepted change sent again is still answered; once pulled, there is room again.
    EXPECT_EQ(corps(muter(upsert("n1999", { { "id", "q1999" } }), gerant))["idempotent"], true);
    tirer_mutations(e.etat);
    // The pull emptied the queue, so the same op_uuid that was refused earlier now applies.
    EXPECT_EQ(muter(upsert("en-trop", { { "id", "q" } }), gerant).code, 200);
}

// A deactivation from the owner's snapshot takes effect even while a first-access change is still
// unpulled.
TEST_F(Donnees, RevocationGagneSurUnPremierAccesNonTire)
{
    e.etat.comptes[2]["premier_acces"] = true;
    auto r = route_login(e.etat,
        requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" }, { "nouveau_sel_hex", "s" },
            { "nouveau_pin_hash_hex", "p" }, { "nouveau_mdp_hash_hex", "m" } }));
    // value gives an empty token if the body has none, so the validation below still fails
    // cleanly.
    auto jeton = corps(r).value("token", "");
    ASSERT_TRUE(e.etat.comptes_maj);
    // The owner revokes the account before the main device pulls the first access.
    auto revoque = instantane_essai();
    revoque["comptes"][2]["actif"] = false;
    // The merge keeps the pending new PIN yet takes the snapshot's deactivation; both show in the
    // checks below.
    appliquer(e.etat, revoque);
    EXPECT_EQ(e.etat.comptes[2]["pin_hash_hex"], "p");
    EXPECT_EQ(e.etat.comptes[2]["actif"], false);
    EXPECT_EQ(std::get<EchecSession>(valider_session(e.etat, jeton)).message, "Session révoquée par le Propriétaire.");
    // Even the new PIN is refused with 403 for the deactivated account.
    EXPECT_EQ(route_login(e.etat, requete_json({ { "identifiant", "nouveau" }, { "pin_hash_hex", "p" } })).code, 403);
}

// What a phone holding a revision is sent: only the records changed since (each once, as it is now),
// a tiny answer when nothing changed, everything in columns when the log cannot tell; and the main
// device's publish of changes, refused out of sequence.

#include "client_essai.hpp"
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kalumo::collaboration;
using namespace essai;
using kalumo::echec;
using kalumo::Resultat;
using kalumo::Rien;

namespace {

json plat(std::string const& id, std::string const& nom)
{
    return { { "id", id }, { "nom", nom }, { "version_enregistrement", 1 } };
}

// publication sets the sequence number that the next publish of changes must name in "apres".
json instantane(json plats, std::uint64_t publication)
{
    return {
        { "structure", { { "nomOrganisme", "Chez Mama Ngozi" } } },
        { "comptes", comptes_essai() },
        { "tables", { { "carte_plats", std::move(plats) }, { "commandes_salle", json::array() } } },
        { "tombstones", json::array() },
        { "publication", publication },
    };
}

struct Changements : ::testing::Test {
    EtatEssai e;
    std::string jeton;
    void SetUp() override
    {
        // Publication 1, so the first publish of changes in each test uses apres 1 and publication
        // 2.
        appliquer(e.etat, instantane(json::array({ plat("p1", "Ndolé"), plat("p2", "Poulet DG") }), 1));
        jeton = connecter(e.etat, "gerant", "cccc");
    }
    // Without depuis the query is empty and the answer holds full tables. With it, "t=1&depuis=N"
    // asks only for what changed since revision N.
    json demander(std::optional<std::uint64_t> depuis)
    {
        kalumo::http::Requete r;
        r.jeton = jeton;
        if (depuis)
            r.requete = "t=1&depuis=" + std::to_string(*depuis);
        auto reponse = route_snapshot(e.etat, r);
        EXPECT_EQ(reponse.code, 200);
        return corps(reponse);
    }
    Resultat<Rien> publier(json changements)
    {
        // A publish that does not parse returns its error before the state is touched.
        auto lu = lire_changements(changements.dump());
        if (!lu)
            return echec(lu.erreur());
        return appliquer_changements(e.etat, std::move(lu).valeur());
    }
};

TEST_F(Changements, UnTelephoneAJourRecoitUneReponseMinuscule)
{
    auto r = e.etat.revision;
    kalumo::http::Requete requete;
    requete.jeton = jeton;
    // Asking from the current revision: the answer keeps the revision and account but carries
    // neither tables nor changes.
    requete.requete = "depuis=" + std::to_string(r);
    auto reponse = route_snapshot(e.etat, requete);
    EXPECT_LT(reponse.corps.size(), 1024u);
    auto c = corps(reponse);
    EXPECT_EQ(c["revision"], r);
    EXPECT_EQ(c["compte"]["identifiant"], "gerant");
    EXPECT_FALSE(c.contains("tables"));
    EXPECT_FALSE(c.contains("changements"));
}

TEST_F(Changements, PublicationCompleteDonneLesDifferences)
{
    auto r = e.etat.revision;
    // p1 changed, p2 removed, p3 added; the profile changed too.
    auto nouvel = instantane(json::array({ plat("p1", "Ndolé aux crevettes"), plat("p3", "Eru") }), 2);
    nouvel["structure"]["nomOrganisme"] = "Chez Mama Ngozi II";
    // A full snapshot, not a changes publish: the host diffs it against the stored one, and the
    // records changed or added come in "maj" (p1, then p3), while those gone come in "suppr" (p2).
    appliquer(e.etat, nouvel);
    auto c = demander(r);
    ASSERT_TRUE(c.contains("changements")) << c.dump();
    EXPECT_FALSE(c.contains("tables"));
    auto const& plats = c["changements"]["carte_plats"];
    ASSERT_EQ(plats["maj"].size(), 2u);
    EXPECT_EQ(plats["maj"][0]["nom"], "Ndolé aux crevettes");
    EXPECT_EQ(plats["maj"][1]["id"], "p3");
    EXPECT_EQ(plats["suppr"], json::array({ "p2" }));
    EXPECT_FALSE(c["changements"].contains("commandes_salle"));
    EXPECT_EQ(c["structure"]["nomOrganisme"], "Chez Mama Ngozi II");
    EXPECT_FALSE(c.contains("tombstones"));
    EXPECT_EQ(c["revision"], e.etat.revision);
}

TEST_F(Changements, PublicationDeChangementsEtFicheModifieeDeuxFois)
{
    auto r = e.etat.revision;
    // apres names the last publication (1) and publication the new one (2). Each accepted publish
    // moves the revision by one, as the check on r + 2 shows.
    ASSERT_TRUE(publier({ { "apres", 1 }, { "publication", 2 },
        { "changements",
            { { "carte_plats",
                { { "maj", json::array({ plat("p1", "Ndolé v2"), plat("p4", "Koki") }) } } } } } }));
    auto milieu = e.etat.revision;
    ASSERT_TRUE(publier({ { "apres", 2 }, { "publication", 3 },
        { "changements",
            { { "carte_plats",
                { { "maj", json::array({ plat("p1", "Ndolé v3") }) }, { "suppr", { "p2" } } } } } },
        { "tombstones", json::array({ { { "table", "carte_plats" }, { "id", "p2" } } }) } }));
    EXPECT_EQ(e.etat.revision, r + 2);

    auto c = demander(r);
    auto const& plats = c["changements"]["carte_plats"];
    ASSERT_EQ(plats["maj"].size(), 2u) << c.dump();
    // p1 was changed in both publishes but appears once, with its latest name.
    EXPECT_EQ(plats["maj"][0]["nom"], "Ndolé v3"); // once, as it is now
    EXPECT_EQ(plats["maj"][1]["id"], "p4");
    EXPECT_EQ(plats["suppr"], json::array({ "p2" }));
    EXPECT_EQ(c["tombstones"].size(), 1u);
    // A phone that took the first publish gets only the second.
    auto suite = demander(milieu);
    EXPECT_EQ(suite["changements"]["carte_plats"]["maj"].size(), 1u);
    // The full answer holds the same records.
    auto complet = demander(std::nullopt);
    EXPECT_EQ(complet["tables"]["carte_plats"].size(), 2u);
}

TEST_F(Changements, ChangementsDesTelephonesVusParLesAutres)
{
    auto r = e.etat.revision;
    // A phone's deletion through the mutation route also enters the changes log.
    ASSERT_EQ(route_mutate(e.etat,
                  requete_json({ { "type", "delete" }, { "table", "carte_plats" }, { "op_uuid", "o1" },
                                   { "id", "p2" } },
                      jeton))
                  .code,
        200);
    auto c = demander(r);
    EXPECT_EQ(c["changements"]["carte_plats"]["suppr"], json::array({ "p2" }));
    EXPECT_EQ(c["tombstones"].size(), 1u);
    // The main device publishes before it pulled that change: the deletion stays visible.
    ASSERT_TRUE(publier({ { "apres", 1 }, { "publication", 2 },
        { "changements", { { "carte_plats", { { "maj", json::array({ plat("p2", "Poulet DG") }) } } } } } }));
    EXPECT_EQ(lignes_json(e.etat, "carte_plats").size(), 1u);
}

TEST_F(Changements, ToutQuandLeJournalNePeutPasDire)
{
    auto r = e.etat.revision;
    ASSERT_TRUE(publier({ { "apres", 1 }, { "publication", 2 },
        { "changements", { { "carte_plats", { { "maj", json::array({ plat("p1", "Ndolé v2") }) } } } } } }));
    // Revision 0, a revision before the log's start and a revision ahead of the state all fall
    // back to the column form.
    for (std::uint64_t depuis : { std::uint64_t { 0 }, r - 1, e.etat.revision + 5 })
        EXPECT_TRUE(demander(depuis).contains("colonnes")) << depuis;
    // A phone so far behind that the log forgot its revision's changes.
    json beaucoup = json::array();
    // One more record than the log keeps, so the changes since r, and even since juste_avant, can
    // no longer be told.
    for (std::size_t i = 0; i <= SUIVI_CHANGEMENTS_MAX; ++i)
        beaucoup.push_back(plat("x" + std::to_string(i), "Plat"));
    auto juste_avant = e.etat.revision;
    ASSERT_TRUE(publier({ { "apres", 2 }, { "publication", 3 },
        { "changements", { { "commandes_salle", { { "maj", beaucoup } } } } } }));
    EXPECT_TRUE(demander(r).contains("colonnes"));
    EXPECT_TRUE(demander(juste_avant).contains("colonnes"));
    // After the overflow, the log tracks again from the next revision: juste_avant + 1 gets the
    // deletion of p1.
    ASSERT_TRUE(publier({ { "apres", 3 }, { "publication", 4 },
        { "changements", { { "carte_plats", { { "suppr", { "p1" } } } } } } }));
    EXPECT_EQ(demander(juste_avant + 1)["changements"]["carte_plats"]["suppr"], json::array({ "p1" }));
}

TEST_F(Changements, PublicationRefuseeSansRienChanger)
{
    auto revision = e.etat.revision;
    auto const plats = lignes_json(e.etat, "carte_plats");
    // Each case pairs a bad publish with a fragment its error message must contain.
    struct Cas {
        json changements;
        char const* message;
    } cas[] = {
        { { { "apres", 7 }, { "publication", 8 }, { "changements", json::object() } },
            MESSAGE_HORS_SEQUENCE },
        { { { "apres", 1 }, { "publication", 2 },
              { "changements", { { "comptes", { { "maj", json::array() } } } } } },
            "Table « comptes » refusée" },
        { { { "apres", 1 }, { "publication", 2 },
              { "changements",
                  { { "carte_plats", { { "maj", json::array({ { { "nom", "sans id" } } }) } } } } } },
            "identifiant texte" },
        { { { "apres", 1 }, { "changements", json::object() } }, "« apres » et « publication »" },
        { { { "apres", 1 }, { "publication", 2 },
              { "changements", { { "carte_plats", { { "suppr", { 3 } } } } } } },
            "identifiant supprimé" },
    };
    for (auto const& c : cas) {
        auto r = publier(c.changements);
        ASSERT_FALSE(r) << c.changements.dump();
        EXPECT_NE(r.erreur().find(c.message), std::string::npos) << r.erreur();
    }
    // None of the refused publishes moved the revision or touched the records.
    EXPECT_EQ(e.etat.revision, revision);
    EXPECT_EQ(lignes_json(e.etat, "carte_plats"), plats);
    // A full publish without a number leaves the host not knowing: changes are refused until the next.
    auto sans_numero = instantane(json::array(), 0);
    sans_numero.erase("publication");
    appliquer(e.etat, sans_numero);
    EXPECT_FALSE(publier({ { "apres", 0 }, { "publication", 1 }, { "changements", json::object() } }));
}

} // namespace

namespace {

// A column layout's records back as objects (lists only; UUID columns are checked on their own).
std::vector<json> relire_groupe(json const& groupe)
{
    std::vector<json> fiches;
    auto const& cles = groupe["cles"];
    auto const& colonnes = groupe["colonnes"];
    // The record count comes from the first column, and column k holds the values of key cles[k]
    // in record order.
    for (std::size_t i = 0; i < colonnes[0].size(); ++i) {
        json fiche = json::object();
        for (std::size_t k = 0; k < cles.size(); ++k)
            fiche[cles[k].get<std::string>()] = colonnes[k][i];
        fiches.push_back(fiche);
    }
    return fiches;
}

} // namespace

TEST(Colonnes, RegroupeParClesEnOrdreDeCreationSansOperation)
{
    Tables tables;
    // p1 and p2 share the same keys and form one group. p3 has no lignes or prix and gets a group
    // of its own. The op_uuid keys are left out of every group.
    json const fiches[] = {
        { { "id", "p2" }, { "op_uuid", "o2" }, { "cree_le", "2026-01-02" },
            { "nom", "Ndolé, \"spécial\" {x}" }, { "prix", 1.5 },
            { "lignes", { { { "q", 2 } }, json::array() } } },
        { { "id", "p1" }, { "op_uuid", "o1" }, { "cree_le", "2026-01-01" }, { "nom", "Eru\\n" },
            { "prix", 3000 }, { "lignes", json::array() } },
        { { "id", "p3" }, { "cree_le", "2026-01-03" }, { "nom", "sans prix" } },
    };
    for (auto const& f : fiches)
        tables["carte_plats"].push_back(ligne_de(f));
    tables["commandes_salle"] = {};
    auto lu = json::parse(texte_colonnes(tables));
    auto const& groupes = lu["carte_plats"];
    ASSERT_EQ(groupes.size(), 2u) << lu.dump();
    // Keys in sorted order. Within a group, records follow cree_le, so p1 (01) comes before p2
    // (02).
    EXPECT_EQ(groupes[0]["cles"], json::array({ "cree_le", "id", "lignes", "nom", "prix" }));
    auto premier = relire_groupe(groupes[0]);
    ASSERT_EQ(premier.size(), 2u);
    for (auto f : { fiches[1], fiches[0] }) {
        f.erase("op_uuid");
        EXPECT_EQ(premier.front(), f);
        premier.erase(premier.begin());
    }
    EXPECT_EQ(relire_groupe(groupes[1]), std::vector<json> { fiches[2] });
    // An empty table is sent as an empty array rather than left out.
    EXPECT_EQ(lu["commandes_salle"], json::array());
}

TEST(Colonnes, IdentifiantsUuidEnOctets)
{
    Tables tables;
    // Creation order puts "1" before "2", so the second pair's id is the first row. Column 1 is
    // "id", after "cree_le".
    for (auto [id, cree] : { std::pair { "00112233-4455-6677-8899-aabbccddeeff", "2" },
             std::pair { "ffeeddcc-bbaa-9988-7766-554433221100", "1" } })
        tables["carte_plats"].push_back(ligne_de({ { "id", id }, { "cree_le", cree } }));
    auto lu = json::parse(texte_colonnes(tables));
    EXPECT_EQ(lu["carte_plats"][0]["colonnes"][1],
        json({ { "uuid", "/+7dzLuqmYh3ZlVEMyIRAAARIjNEVWZ3iJmqu8zd7v8=" } }));
    // One value that is not a lower-case UUID keeps the column as a list.
    tables["carte_plats"].push_back(
        ligne_de({ { "id", "00112233-4455-6677-8899-AABBCCDDEEFF" }, { "cree_le", "3" } }));
    lu = json::parse(texte_colonnes(tables));
    EXPECT_TRUE(lu["carte_plats"][0]["colonnes"][1].is_array());
}

TEST_F(Changements, ToutEnColonnesPourUnTelephoneQuiDemandeDepuis)
{
    // depuis=0 gives the whole state in columns instead of record by record.
    auto c = demander(0);
    EXPECT_FALSE(c.contains("tables"));
    ASSERT_TRUE(c.contains("colonnes")) << c.dump();
    EXPECT_EQ(relire_groupe(c["colonnes"]["carte_plats"][0]).size(), 2u);
    EXPECT_EQ(c["structure"]["nomOrganisme"], "Chez Mama Ngozi");
    EXPECT_EQ(c["compte"]["identifiant"], "gerant");
    EXPECT_EQ(c["revision"], e.etat.revision);
    // Without the query, the records one by one as always.
    EXPECT_TRUE(demander(std::nullopt).contains("tables"));
}

namespace {

json mouvement(std::string const& id, std::string const& source)
{
    return { { "id", id }, { "stock_id", "s1" }, { "cause", "achat" }, { "quantite", 5 }, { "source", source },
        { "cree_le", "2026-12-02T10:00:00.000Z" }, { "auteur", "patron" } };
}

// The stock movements travel read-only, and only to a phone that asks for them.
struct MouvementsPartages : Changements {
    // Replaces Changements::SetUp, so this state holds publication 1 with one dish and one
    // movement.
    void SetUp() override
    {
        auto avec = instantane(json::array({ plat("p1", "Ndolé") }), 1);
        avec["tables"]["mouvements_stock"] = json::array({ mouvement("m1", "achats_marche:a1") });
        appliquer(e.etat, avec);
        jeton = connecter(e.etat, "gerant", "cccc");
    }
    json demander_avec(std::string const& requete)
    {
        kalumo::http::Requete r;
        r.jeton = jeton;
        r.requete = requete;
        auto reponse = route_snapshot(e.etat, r);
        EXPECT_EQ(reponse.code, 200);
        return corps(reponse);
    }
};

TEST_F(MouvementsPartages, UnTelephoneQuiNeDemandeRienRecoitExactementLesModules)
{
    // The same publish without movements, on a state of its own, gives byte for byte the same answers.
    EtatEssai sans;
    appliquer(sans.etat, instantane(json::array({ plat("p1", "Ndolé") }), 1));
    auto jeton_sans = connecter(sans.etat, "gerant", "cccc");
    // None of these queries names mouvements_stock: "avec=autre" asks for something else and
    // "avec=" for nothing.
    for (std::string requete : { "", "depuis=0", "avec=autre&depuis=0", "avec=" }) {
        kalumo::http::Requete r;
        r.requete = requete;
        r.jeton = jeton;
        auto avec_mouvements = route_snapshot(e.etat, r).corps;
        r.jeton = jeton_sans;
        EXPECT_EQ(avec_mouvements, route_snapshot(sans.etat, r).corps) << requete;
        EXPECT_EQ(avec_mouvements.find("mouvements_stock"), std::string::npos) << requete;
    }
}

TEST_F(MouvementsPartages, UnTelephoneQuiLesDemandeLesRecoitSousChaqueForme)
{
    EXPECT_EQ(demander_avec("avec=mouvements_stock")["tables"]["mouvements_stock"][0]["source"], "achats_marche:a1");
    // avec takes a comma-separated list. The movements come in addition to the usual tables, not
    // in their place.
    auto colonnes = demander_avec("depuis=0&avec=caisse,mouvements_stock")["colonnes"];
    ASSERT_TRUE(colonnes.contains("mouvements_stock")) << colonnes.dump();
    EXPECT_TRUE(colonnes.contains("carte_plats"));

    // A phone's purchase applied on the main device comes back with its movement.
    auto r = e.etat.revision;
    ASSERT_TRUE(publier({ { "apres", 1 }, { "publication", 2 },
        { "changements",
            { { "mouvements_stock", { { "maj", json::array({ mouvement("m2", "achats_marche:a2") }) } } } } } }));
    auto c = demander_avec("depuis=" + std::to_string(r) + "&avec=mouvements_stock");
    ASSERT_EQ(c["changements"]["mouvements_stock"]["maj"].size(), 1u) << c.dump();
    EXPECT_EQ(c["changements"]["mouvements_stock"]["maj"][0]["id"], "m2");
    // The same changes without asking: nothing of the movements, and still the new revision.
    auto sans = demander(r);
    EXPECT_FALSE(sans["changements"].contains("mouvements_stock")) << sans.dump();
    EXPECT_EQ(sans["revision"], e.etat.revision);
    EXPECT_EQ(demander_avec("avec=mouvements_stock")["tables"]["mouvements_stock"].size(), 2u);
}

TEST_F(MouvementsPartages, AucunTelephoneNeLesEcrit)
{
    auto revision = e.etat.revision;
    // Both writes must be refused with 400, leaving no mutation recorded and the stored movement
    // as it was.
    for (auto type : { "upsert", "delete" }) {
        auto reponse = route_mutate(e.etat,
            requete_json({ { "type", type }, { "table", "mouvements_stock" }, { "op_uuid", std::string("o-") + type },
                             { "id", "m1" }, { "record", mouvement("m9", "inventaire:x") } },
                jeton));
        EXPECT_EQ(reponse.code, 400) << reponse.corps;
    }
    EXPECT_EQ(e.etat.revision, revision);
    EXPECT_TRUE(e.etat.mutations.empty());
    EXPECT_EQ(lignes_json(e.etat, "mouvements_stock"), json::array({ mouvement("m1", "achats_marche:a1") }));
}

} // namespace

namespace {

// The first load prepared on the server's own thread, as the listener's requests see the state.
struct Preparation : ::testing::Test {
    DossierTemporaire dossier;
    EtatVerrouille verrouille;

    void SetUp() override
    {
        // The state is filled through executer, the same entry point the server's thread uses.
        verrouille.executer([&](EtatServeurWifi& etat) {
            etat.dossier_donnees = dossier.chemin;
            auto lu = lire_instantane(
                instantane(json::array({ plat("p1", "Ndolé"), plat("p2", "Poulet DG") }), 1).dump());
            appliquer_instantane(etat, std::move(lu).valeur());
            return Rien {};
        });
    }
    // Waits (20 s at most) until the phones' form is ready for the state's revision.
    bool attendre_preparation()
    {
        auto echeance = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 5 ms, holding the lock only for the check so the preparing thread can take
        // it in between.
        while (std::chrono::steady_clock::now() < echeance) {
            {
                std::lock_guard garde(verrouille.verrou);
                auto const& cache = verrouille.donnees.cache_lecture_seule;
                // Ready when the column cache belongs to the current revision and its gzip start
                // has been built.
                if (cache.revision_colonnes == verrouille.donnees.revision && cache.debut_colonnes_gzip)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    kalumo::http::Reponse demander(std::string const& chemin, std::string const& requete,
        std::string jeton = {}, bool gzip = false, std::string methode = "GET", json const& corps = nullptr)
    {
        kalumo::http::Requete r;
        r.methode = std::move(methode);
        r.chemin = chemin;
        r.requete = requete;
        r.jeton = std::move(jeton);
        if (!corps.is_null())
            r.corps = corps.dump();
        // Asking for gzip should give a gzip body with Content-Encoding set.
        if (gzip)
            r.entetes.emplace_back("Accept-Encoding", "gzip, deflate");
        return repondre_wifi(verrouille, {}, r);
    }
    std::string connecter_gerant()
    {
        auto r = demander("/api/wifi/login", "", {}, false, "POST",
            { { "identifiant", "gerant" }, { "pin_hash_hex", "cccc" }, { "mot_de_passe_hash_hex", "" } });
        EXPECT_EQ(r.code, 200) << r.corps;
        return corps(r).value("token", "");
    }
    json ecrire(std::string const& jeton, std::string const& id)
    {
        auto r = demander("/api/wifi/mutate", "", jeton, false, "POST",
            { { "type", "upsert" }, { "table", "carte_plats" }, { "op_uuid", "op-" + id },
                { "record", plat(id, "Plat " + id) } });
        EXPECT_EQ(r.code, 200) << r.corps;
        return corps(r);
    }
};

std::string en_tete(kalumo::http::Reponse const& r, std::string const& nom)
{
    // Returns the first match, and "<absent>" for a missing header, so it cannot be confused with
    // an empty value.
    for (auto const& [cle, valeur] : r.entetes)
        if (cle == nom)
            return valeur;
    return "<absent>";
}

} // namespace

TEST_F(Preparation, UnTelephoneQuiDemandeSonSelTrouveSonPremierChargementPret)
{
    // Only a salt request has been made, with no login yet: the preparation is expected to be
    // ready after that alone.
    ASSERT_EQ(demander("/api/wifi/salt", "identifiant=gerant").code, 200);
    ASSERT_TRUE(attendre_preparation());
    auto jeton = connecter_gerant();
    auto compresse = demander("/api/wifi/snapshot", "depuis=0&avec=mouvements_stock", jeton, true);
    ASSERT_EQ(en_tete(compresse, "Content-Encoding"), "gzip");
    EXPECT_EQ(en_tete(compresse, "Vary"), "Accept-Encoding");
    // The same bytes as the answer built for a phone that takes no gzip.
    auto brut = demander("/api/wifi/snapshot", "depuis=0&avec=mouvements_stock", jeton);
    EXPECT_EQ(en_tete(brut, "Content-Encoding"), "<absent>");
    // The gzip answer must inflate to exactly the bytes of the uncompressed one.
    EXPECT_EQ(essai::degzipper(compresse.corps), brut.corps);
    EXPECT_EQ(corps(brut)["compte"]["identifiant"], "gerant");
}

TEST_F(Preparation, UneReponseNEstJamaisPlusAncienneQueLEtat)
{
    auto jeton = connecter_gerant();
    // While phones hold sessions, every new revision is prepared.
    ecrire(jeton, "p3");
    ASSERT_TRUE(attendre_preparation());
    // Asked right after a change, before its preparation: the answer holds the change, compressed or not.
    auto ecrit = ecrire(jeton, "p4");
    for (bool gzip : { true, false }) {
        auto r = demander("/api/wifi/snapshot", "depuis=0&avec=mouvements_stock", jeton, gzip);
        auto texte = en_tete(r, "Content-Encoding") == "gzip" ? essai::degzipper(r.corps) : r.corps;
        auto c = json::parse(texte, nullptr, false);
        EXPECT_EQ(c["revision"], ecrit["revision"]) << gzip;
        EXPECT_NE(texte.find("Plat p4"), std::string::npos) << gzip;
    }
    // Once preparation catches up, the prepared gzip form holds the new record too.
    ASSERT_TRUE(attendre_preparation());
    auto r = demander("/api/wifi/snapshot", "depuis=0&avec=mouvements_stock", jeton, true);
    ASSERT_EQ(en_tete(r, "Content-Encoding"), "gzip");
    EXPECT_NE(essai::degzipper(r.corps).find("Plat p4"), std::string::npos);
}

// The six commands end to end, with the listener on 127.0.0.1 and real HTTP requests.

#include "client_essai.hpp"
#include "collaboration/commandes_wifi.hpp"
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace kalumo::collaboration;
using essai::requete;

namespace {

// Serves a minimal HTML page for "/index.html" and nothing for any other path, so the tests never
// depend on the real web assets.
SourceRessources page_seule()
{
    return [](std::string_view chemin) -> std::optional<std::string> {
        if (chemin == "/index.html")
            return std::string("<html><head></head></html>");
        return std::nullopt;
    };
}

// The snapshot holds one carte_plats record at version 2, which later tests rely on: an upsert
// with base_version 2 is accepted and raises the record to version 3.
std::string instantane_texte()
{
    return json {
        { "identifiant_paquet", "com.kalumo.sobalo" },
        { "structure", { { "nomOrganisme", "Maquis du Port" } } },
        { "comptes", essai::comptes_essai() },
        { "tables", { { "carte_plats", json::array({ { { "id", "p1" }, { "version_enregistrement", 2 } } }) } } },
    }
        .dump();
}

// Each test gets its own temporary data folder, so the state file written by one test is never
// read by the next; TearDown stops the server even after a failed assertion and ignores the
// result.
struct Commandes : ::testing::Test {
    essai::DossierTemporaire dossier;
    WifiRuntime runtime;
    void SetUp() override { runtime.etat->donnees.dossier_donnees = dossier.chemin; }
    void TearDown() override { (void)arreter_serveur_wifi(runtime); }
    // Port 0 lets the server pick its default port; on failure the test is marked failed but
    // continues, and the port returned is 0, so later requests get no answer instead of reaching
    // another server.
    std::uint16_t demarrer(std::uint16_t port = 0)
    {
        auto etat = demarrer_serveur_wifi(runtime, page_seule(), port, instantane_texte(), "127.0.0.1");
        EXPECT_TRUE(etat) << (etat ? "" : etat.erreur());
        return etat ? json::parse(etat.valeur())["port"].get<std::uint16_t>() : 0;
    }
};

} // namespace

TEST_F(Commandes, EtatAvantDemarrage)
{
    // Before any start, the state is inactive with the default port 47820, revision 1 and an empty
    // url_base, and stopping a server that never started still reports success.
    EXPECT_EQ(etat_serveur_wifi(runtime).valeur(),
        R"({"a_tirer":false,"actif":false,"ip":"127.0.0.1","port":47820,"revision":1,"sessions":[],"url_base":""})");
    EXPECT_TRUE(arreter_serveur_wifi(runtime));
    EXPECT_FALSE(runtime.actif->load());
}

TEST_F(Commandes, PortParDefaut)
{
    auto port = demarrer(0);
    // 47820, or one of the nine next when another program holds it on this machine.
    EXPECT_GE(port, 47820);
    auto etat = json::parse(etat_serveur_wifi(runtime).valeur());
    EXPECT_EQ(etat["actif"], true);
    EXPECT_EQ(etat["url_base"], "http://127.0.0.1:" + std::to_string(port));
    // Revision 2 is one above the value before start, since loading the snapshot at start counts
    // as a revision.
    EXPECT_EQ(etat["revision"], 2);
    // A second start while running changes nothing but the snapshot.
    auto encore = json::parse(demarrer_serveur_wifi(runtime, page_seule(), 0, "pas du json", "127.0.0.1").valeur());
    EXPECT_EQ(encore["port"], port);
    // The unparsable snapshot text is not an error here; port and revision stay as they were.
    EXPECT_EQ(encore["revision"], 2);
}

TEST_F(Commandes, ParcoursCompletSurLeReseau)
{
    auto port = demarrer(0);
    auto info = requete(port, "GET", "/api/wifi/info").json();
    EXPECT_EQ(info["structure_nom"], "Maquis du Port");

    auto login = requete(port, "POST", "/api/wifi/login",
        R"({"identifiant":"caissier2","pin_hash_hex":"aaaa","mot_de_passe_hash_hex":"bbbb","device_label":"Tel"})");
    ASSERT_EQ(login.code, 200) << login.corps;
    auto jeton = login.json()["token"].get<std::string>();

    auto instantane = requete(port, "GET", "/api/wifi/snapshot", {}, jeton);
    EXPECT_EQ(instantane.code, 200);
    EXPECT_EQ(instantane.json()["tables"]["carte_plats"].size(), 1u);
    // Without a bearer token the route answers with its message in the "erreur" field rather than
    // with the snapshot.
    EXPECT_EQ(requete(port, "GET", "/api/wifi/snapshot").json()["erreur"], "Jeton de session manquant.");

    auto mutation = requete(port, "POST", "/api/wifi/mutate",
        R"({"type":"upsert","table":"carte_plats","op_uuid":"u1","record":{"id":"p1","nom":"Koki"},"base_version":2})",
        jeton);
    ASSERT_EQ(mutation.code, 200) << mutation.corps;
    // The upsert is accepted because base_version 2 matches the stored version, and the answer
    // carries the new version 3.
    EXPECT_EQ(mutation.json()["record"]["version_enregistrement"], 3);

    // The state says a pull would bring something, and leaves the change with the server.
    EXPECT_EQ(json::parse(etat_serveur_wifi(runtime).valeur())["a_tirer"], true);
    // A pull returns the pending mutations and the session list; after it, a_tirer goes back to
    // false.
    auto tirage = json::parse(tirer_mutations_wifi(runtime).valeur());
    ASSERT_EQ(tirage["mutations"].size(), 1u);
    EXPECT_EQ(json::parse(etat_serveur_wifi(runtime).valeur())["a_tirer"], false);
    EXPECT_EQ(tirage["mutations"][0]["record"]["nom"], "Koki");
    EXPECT_EQ(tirage["sessions"][0]["device_label"], "Tel");

    auto maj = maj_snapshot_wifi(runtime, instantane_texte());
    // Replacing the snapshot raises the revision by one from the value reported by the pull.
    EXPECT_EQ(json::parse(maj.valeur())["revision"], tirage["revision"].get<int>() + 1);
    auto invalide = maj_snapshot_wifi(runtime, "{");
    ASSERT_FALSE(invalide);
    // rfind with position 0 only matches at the start, so this checks that the error begins with
    // the prefix and is followed by the parser's message.
    EXPECT_EQ(invalide.erreur().rfind("Snapshot JSON invalide : ", 0), 0u);

    EXPECT_TRUE(revoquer_session_wifi(runtime, jeton));
    EXPECT_EQ(requete(port, "GET", "/api/wifi/snapshot", {}, jeton).json()["erreur"],
        "Session révoquée par le Propriétaire.");
    // Revoking an unknown token is not an error.
    EXPECT_TRUE(revoquer_session_wifi(runtime, "inconnu"));
}

TEST_F(Commandes, ArretPuisRedemarrageGardeLEtat)
{
    auto port = demarrer(0);
    auto jeton = json::parse(requete(port, "POST", "/api/wifi/login",
                                 R"({"identifiant":"gerant","pin_hash_hex":"cccc"})")
                                 .corps)["token"]
                     .get<std::string>();
    ASSERT_EQ(requete(port, "POST", "/api/wifi/mutate",
                  R"({"type":"upsert","table":"stocks_vivres","op_uuid":"a1","record":{"id":"s1"}})", jeton)
                  .code,
        200);
    EXPECT_TRUE(arreter_serveur_wifi(runtime));
    // recue is false because nothing listens on the port any more, so no answer arrives at all.
    EXPECT_FALSE(requete(port, "GET", "/api/wifi/info").recue);
    // Stop and start at once: the old listener is gone before the new one opens.
    auto nouveau = demarrer(port);
    EXPECT_EQ(nouveau, port);
    auto instantane = requete(nouveau, "GET", "/api/wifi/snapshot", {}, jeton);
    ASSERT_EQ(instantane.code, 200) << instantane.corps;
    // The record written before the stop is served although the snapshot given at restart has no
    // stocks_vivres table, so the change comes back from the state kept in the data folder.
    EXPECT_EQ(instantane.json()["tables"]["stocks_vivres"][0]["id"], "s1");
    // The pending change is not doubled by the reload of the state file.
    EXPECT_EQ(json::parse(tirer_mutations_wifi(runtime).valeur())["mutations"].size(), 1u);
}

TEST_F(Commandes, ChangementsGardesApresLaFinDuProcessus)
{
    auto port = demarrer(0);
    auto jeton = requete(port, "POST", "/api/wifi/login", R"({"identifiant":"gerant","pin_hash_hex":"cccc"})")
                     .json()["token"]
                     .get<std::string>();
    ASSERT_EQ(requete(port, "POST", "/api/wifi/mutate",
                  R"({"type":"upsert","table":"achats_marche","op_uuid":"k1","record":{"id":"a1","total":1500}})", jeton)
                  .code,
        200);
    (void)arreter_serveur_wifi(runtime);

    // A new process (a new runtime), the same data folder.
    WifiRuntime suivant;
    // Only the data folder links the two runtimes; nothing else is carried over in memory.
    suivant.etat->donnees.dossier_donnees = dossier.chemin;
    auto etat = demarrer_serveur_wifi(suivant, page_seule(), 0, instantane_texte(), "127.0.0.1");
    ASSERT_TRUE(etat);
    auto port2 = json::parse(etat.valeur())["port"].get<std::uint16_t>();
    auto repete = requete(port2, "POST", "/api/wifi/mutate",
        R"({"type":"upsert","table":"achats_marche","op_uuid":"k1","record":{"id":"a1","total":1500}})", jeton);
    // The same op_uuid sent to the new process is recognised as already applied, and the pull
    // below still finds a single mutation.
    EXPECT_EQ(repete.json()["idempotent"], true);
    auto tirage = json::parse(tirer_mutations_wifi(suivant).valeur());
    ASSERT_EQ(tirage["mutations"].size(), 1u);
    EXPECT_EQ(tirage["mutations"][0]["record"]["total"], 1500);
    (void)arreter_serveur_wifi(suivant);
}

TEST_F(Commandes, ChangementsSimultanesTousDansLeFichier)
{
    auto port = demarrer(0);
    auto jeton = requete(port, "POST", "/api/wifi/login", R"({"identifiant":"gerant","pin_hash_hex":"cccc"})")
                     .json()["token"]
                     .get<std::string>();
    // Eight threads each send 25 changes with distinct op_uuids, 200 in all, through the same
    // session.
    std::vector<std::thread> clients;
    for (int fil = 0; fil < 8; ++fil)
        clients.emplace_back([&, fil] {
            for (int i = 0; i < 25; ++i) {
                auto op = "op-" + std::to_string(fil) + "-" + std::to_string(i);
                auto r = requete(port, "POST", "/api/wifi/mutate",
                    R"({"type":"upsert","table":"caisse_restaurant","op_uuid":")" + op + R"(","record":{"id":")" + op
                        + R"("}})",
                    jeton);
                EXPECT_EQ(r.code, 200) << r.corps;
            }
        });
    for (auto& client : clients)
        client.join();
    // Every answered change is in the file, even though the writes were shared.
    std::ifstream fichier(*chemin_fichier_etat(runtime.etat->donnees));
    std::stringstream contenu;
    contenu << fichier.rdbuf();
    auto etat = json::parse(contenu.str());
    EXPECT_EQ(etat["mutations"].size(), 200u);
    EXPECT_EQ(etat["applied_op_uuids"].size(), 200u);
    // Revision 202 is the 2 reached at start plus one for each of the 200 changes.
    EXPECT_EQ(etat["revision"], 202);
}

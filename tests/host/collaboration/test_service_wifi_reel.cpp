// A phone's payment against the real executable on 127.0.0.1: one request, refused whole when a line
// is stale, bounded from its head, and still waiting for the main device (and shown to the phones)
// after a restart.

#include "serveur_reel.hpp"
#include "service_essai.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;
using namespace essai;

TEST(ServiceWifiServeurReel, PaiementEnUneRequeteGardeApresRedemarrage)
{
    DossierTemporaire dossier;
    auto paye = [] {
        return paiement("pay-reel",
            json::array({ ligne("l1", "Servi & Encaissé"), ligne("l2", "Servi & Encaissé") }),
            { { "l1", 3 }, { "l2", 1 } })
            .dump();
    };
    std::string jeton;
    {
        ServeurReel serveur(dossier.chemin, instantane_salle().dump());
        ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
        auto login = requete(serveur.port(), "POST", "/api/wifi/login",
            json { { "identifiant", "caissier2" }, { "pin_hash_hex", "aaaa" },
                { "mot_de_passe_hash_hex", "bbbb" } }
                .dump());
        ASSERT_EQ(login.code, 200) << login.corps;
        jeton = login.json().value("token", "");
        auto perime = requete(serveur.port(), "POST", "/api/wifi/service",
            paiement("pay-perime", json::array({ ligne("l2"), ligne("l1") }), { { "l2", 1 }, { "l1", 2 } })
                .dump(),
            jeton);
        EXPECT_EQ(perime.code, 409) << perime.corps;
        auto r = requete(serveur.port(), "POST", "/api/wifi/service", paye(), jeton);
        ASSERT_EQ(r.code, 200) << r.corps;
        EXPECT_EQ(r.json()["records"].size(), 2u);
        // A body over the changes' limit is refused from its head.
        auto gros = requete(
            serveur.port(), "POST", "/api/wifi/service", std::string(CORPS_MAX_MUTATION + 1, ' '), jeton);
        EXPECT_EQ(gros.code, 413);
        EXPECT_EQ(serveur.etat_fichier()["mutations"].size(), 1u);
        EXPECT_EQ(serveur.arreter(), 0);
    }
    // After a restart the accepted payment is still one change waiting for the main device.
    ServeurReel serveur(dossier.chemin, instantane_salle().dump());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto mutations = serveur.etat_fichier()["mutations"];
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(mutations[0]["type"], "service");
    EXPECT_EQ(mutations[0]["lignes"].size(), 2u);
    auto instantane = requete(serveur.port(), "GET", "/api/wifi/snapshot", {}, jeton);
    ASSERT_EQ(instantane.code, 200) << instantane.corps;
    for (auto const& l : instantane.json()["tables"]["commandes_salle"]) {
        if (l["id"] == "l1" || l["id"] == "l2") {
            EXPECT_EQ(l["statut"], "Servi & Encaissé") << l.dump();
        }
    }
}

// A phone's receipt request against the real executable on 127.0.0.1: refused from its head without a
// session or over its size, then kept and read back.

#include "serveur_reel.hpp"
#include "service_essai.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;
using namespace essai;

// Each call reaches the running executable over its socket. The two refusals come first, and the
// accepted request then shows the printing path still works after them.
TEST(ImpressionsWifiServeurReel, RefuseeDesLaTeteSansSessionOuTropGrande)
{
    DossierTemporaire dossier;
    ServeurReel serveur(dossier.chemin, instantane_salle().dump());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto login = requete(serveur.port(), "POST", "/api/wifi/login",
        json {
            { "identifiant", "caissier2" }, { "pin_hash_hex", "aaaa" }, { "mot_de_passe_hash_hex", "bbbb" } }
            .dump());
    ASSERT_EQ(login.code, 200) << login.corps;
    auto jeton = login.json().value("token", "");
    auto const demande = json {
        { "demande_id", "d-reel" }, { "commande", "COM-2026-0001" }, { "paiement", "pay-1" }
    }.dump();

    // Without a token the request gets 401, though its body is well formed.
    EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/impression", demande).code, 401);
    // The token is valid here, so only the size is at fault. The body is spaces and not JSON, and
    // it still gets 413 rather than a parse error, so the size is judged first.
    EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/impression",
                  std::string(CORPS_MAX_IMPRESSION + 1, ' '), jeton)
                  .code,
        413);
    auto r = requete(serveur.port(), "POST", "/api/wifi/impression", demande, jeton);
    ASSERT_EQ(r.code, 202) << r.corps;
    // The request is looked up by the demande_id it was sent with, and it is still waiting
    // ("attente").
    auto etat = requete(serveur.port(), "GET", "/api/wifi/impression?demande=d-reel", {}, jeton);
    ASSERT_EQ(etat.code, 200) << etat.corps;
    EXPECT_EQ(etat.json()["etat"], "attente");
    // Stopping the executable must report 0.
    EXPECT_EQ(serveur.arreter(), 0);
}

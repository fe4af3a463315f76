// Reading a snapshot: each record is written once, compact with its keys in byte order, byte for
// byte as nlohmann::json would write it.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;

TEST(Instantane, LignesCommeLesEcritLeServeur)
{
    char const* lignes[] = {
        R"({"id":"a","z":1,"b":2,"A":3})",
        R"({"id":"é","nom":"Attiéké \"poisson\"\\ braisé","note":"ligne\nsuivante\ttab\u0001\u001f/"})",
        R"({"id":"n","entiers":[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615]})",
        R"({"id":"d","decimaux":[1.5,2.0,-0.0,0.1,1e3,1.5e300,3.14159,-2.5E-7]})",
        R"({"id":"v","vide":{},"liste":[],"nul":null,"vrai":true,"faux":false,"imbrique":{"y":[{"b":1,"a":2}],"x":0}})",
        R"({"id":"x","id":"y","k":1,"k":2})",
        R"({"id":7,"nom":"id non texte"})",
        R"("pas un objet")",
        R"({"emoji":"😀","cle \u00e9":"\u00e9"})",
    };
    for (auto const* ligne : lignes) {
        auto lu = lire_instantane(std::string(R"({"tables":{"carte_plats":[)") + ligne + "]}}");
        ASSERT_TRUE(lu) << ligne << " : " << lu.erreur();
        auto const& table = lu.valeur().tables->at("carte_plats");
        ASSERT_EQ(table.size(), 1u);
        auto attendu = nlohmann::json::parse(ligne);
        EXPECT_EQ(table[0].texte, kalumo::http::json_compact(attendu)) << ligne;
        auto id = attendu.is_object() && attendu.contains("id") && attendu["id"].is_string() ? attendu["id"].get<std::string>() : "";
        EXPECT_EQ(table[0].id, id) << ligne;
    }
}

TEST(Instantane, ClesDuTypeAttendu)
{
    auto lu = lire_instantane(R"({"app_nom":1,"app_version":"2.0","structure":[],"comptes":{},"invitations":[{"code":"1"}],
        "tables":{"carte_plats":{"pas":"une liste"},"stocks_vivres":[]},"tombstones":"non","inconnue":true})");
    ASSERT_TRUE(lu);
    auto const& i = lu.valeur();
    EXPECT_FALSE(i.app_nom);
    EXPECT_EQ(i.app_version, "2.0");
    EXPECT_FALSE(i.structure);
    EXPECT_FALSE(i.comptes);
    EXPECT_EQ(i.invitations->at(0)["code"], "1");
    EXPECT_FALSE(i.tombstones);
    EXPECT_FALSE(i.tables->contains("carte_plats"));
    EXPECT_TRUE(i.tables->contains("stocks_vivres"));
    EXPECT_TRUE(lire_instantane("[1,2]"));
    EXPECT_FALSE(lire_instantane("[1,2]").valeur().est_objet);
}

TEST(Instantane, TexteInvalideRefuse)
{
    EtatServeurWifi etat;
    char const* invalides[] = { "", "{", R"({"a":})", "{\"a\":\"\xFF\"}", R"({"a":1} x)", "nul" };
    for (auto const* texte : invalides) {
        auto resultat = appliquer_instantane(etat, texte);
        EXPECT_FALSE(resultat) << texte;
        if (!resultat) {
            EXPECT_FALSE(resultat.erreur().empty());
        }
    }
    EXPECT_EQ(etat.revision, 1u);
}

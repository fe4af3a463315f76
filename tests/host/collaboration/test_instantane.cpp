// Reading a snapshot: each record is written once, compact with its keys in byte order, byte for
// byte as nlohmann::json would write it.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/compression.hpp"
#include "collaboration/http/reponse.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;

// Each line becomes the only row of carte_plats in a wrapped snapshot. Its stored texte must equal
// json_compact of the same line parsed by nlohmann. This covers reordered keys, escapes, integer
// limits, decimals, nesting, repeated keys and rows that are not objects.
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
        // The expected id is the row's "id" only when the row is an object and that member is a
        // string. Otherwise it is empty, as for the numeric id and the bare string row.
        auto id = attendu.is_object() && attendu.contains("id") && attendu["id"].is_string() ? attendu["id"].get<std::string>() : "";
        EXPECT_EQ(table[0].id, id) << ligne;
    }
}

// Keys of the wrong type are dropped one by one, and the read does not fail. A carte_plats that is
// not a list is left out of tables while its sibling stays, and an unknown key is ignored.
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
    // A top-level array still reads successfully, and est_objet records that the text was not an
    // object.
    EXPECT_TRUE(lire_instantane("[1,2]"));
    EXPECT_FALSE(lire_instantane("[1,2]").valeur().est_objet);
}

// Empty text, an unclosed object, a missing value, a lone 0xFF byte inside a string, trailing text
// and a bare word must each fail with a non-empty message.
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
    // revision is still 1 after every refusal, so no refused snapshot counted as a change.
    EXPECT_EQ(etat.revision, 1u);
}

// 2000 near-identical rows compress to under a fifth of their size. The gzip bytes go straight to
// lire_instantane, which must notice the compression itself and read the same rows.
TEST(Instantane, CompresseLuCommeLeTexte)
{
    std::string texte = R"({"app_nom":"KALUMO","tables":{"commandes_salle":[)";
    for (int i = 0; i < 2000; ++i)
        texte += (i ? "," : "") + std::string(R"({"id":"f)") + std::to_string(i) + R"(","numero_table":"Table 04"})";
    texte += "]}}";
    auto gzip = kalumo::http::gzip(texte).value();
    ASSERT_LT(gzip.size(), texte.size() / 5);

    auto lu = lire_instantane(gzip);
    ASSERT_TRUE(lu) << lu.erreur();
    EXPECT_EQ(*lu.valeur().app_nom, "KALUMO");
    auto const& lignes = lu.valeur().tables->at("commandes_salle");
    ASSERT_EQ(lignes.size(), 2000u);
    EXPECT_EQ(lignes[1999].texte, R"({"id":"f1999","numero_table":"Table 04"})");

    // The limit holds the whole text, not one byte more.
    EXPECT_EQ(degzipper_instantane(gzip, texte.size()).valeur(), texte);
    // Given a limit one byte under the real decompressed size, the message states the limit that
    // was passed.
    auto trop = degzipper_instantane(gzip, texte.size() - 1);
    ASSERT_FALSE(trop);
    EXPECT_EQ(trop.erreur(), "Instantané trop volumineux : " + std::to_string(texte.size() - 1) + " octets au plus.");
}

// Dropping the last four bytes, appending JSON, joining two whole streams, corrupting a middle
// byte and sending only the two gzip magic bytes each get the same refusal. The magic bytes alone
// make the input be read as gzip, not as text.
TEST(Instantane, FluxCompresseIncompletRefuse)
{
    auto gzip = kalumo::http::gzip(R"({"app_nom":"KALUMO","tables":{}})").value();
    auto corrompu = gzip;
    // XOR with 0x55 changes several bits of the middle byte, breaking the stream.
    corrompu[gzip.size() / 2] = static_cast<char>(corrompu[gzip.size() / 2] ^ 0x55);
    std::string const refus = "Instantané compressé illisible : un flux gzip complet est attendu.";
    EtatServeurWifi etat;
    for (auto const& octets : { gzip.substr(0, gzip.size() - 4), gzip + "{}", gzip + gzip, corrompu,
             std::string("\x1f\x8b") }) {
        auto resultat = appliquer_instantane(etat, octets);
        ASSERT_FALSE(resultat);
        EXPECT_EQ(resultat.erreur(), refus);
    }
    EXPECT_EQ(etat.revision, 1u);
}

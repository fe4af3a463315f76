#include "commandes/boucle_locale.hpp"

#include <gtest/gtest.h>

using namespace kalumo;
using namespace kalumo::commandes;
using nlohmann::json;

namespace {

constexpr char const* JETON = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Banc {
    ressources::MagasinRessources magasin = ressources::MagasinRessources::embarque();
    TableCommandes table;
    int appels = 0;
    ServiceBoucleLocale service { table, magasin, JETON, 8123 };

    Banc()
    {
        (void)table.enregistrer({ "ouvrir_url_externe", { { "url", TypeArgument::Texte } },
            [this](json const& a) -> Resultat<json> {
                ++appels;
                if (a["url"] != "https://wa.me/1")
                    return echec("refusé");
                return json(nullptr);
            } });
    }
};

http::Requete requete(std::string methode, std::string chemin,
    std::vector<std::pair<std::string, std::string>> entetes, std::string corps = {})
{
    http::Requete r;
    r.methode = std::move(methode);
    r.chemin = std::move(chemin);
    r.entetes = std::move(entetes);
    r.corps = std::move(corps);
    r.longueur = r.corps.size();
    return r;
}

http::Requete appel(std::vector<std::pair<std::string, std::string>> entetes,
    std::string corps = R"({"commande":"ouvrir_url_externe","arguments":{"url":"https://wa.me/1"}})")
{
    return requete("POST", std::string(CHEMIN_COMMANDES), std::move(entetes), std::move(corps));
}

std::vector<std::pair<std::string, std::string>> entetes_valides()
{
    return { { "Host", "127.0.0.1:8123" }, { "Origin", "http://127.0.0.1:8123" },
        { "Sec-Fetch-Site", "same-origin" }, { "Content-Type", "application/json" },
        { "Authorization", std::string("Bearer ") + JETON } };
}

std::vector<std::pair<std::string, std::string>> sauf(
    std::string const& nom, std::optional<std::string> valeur = std::nullopt)
{
    auto entetes = entetes_valides();
    std::erase_if(entetes, [&](auto const& e) { return e.first == nom; });
    if (valeur)
        entetes.emplace_back(nom, *valeur);
    return entetes;
}

} // namespace

TEST(BoucleLocale, RunsACommandForThePageOfThisRun)
{
    Banc banc;
    EXPECT_EQ(banc.service.refus_avant_corps(appel(entetes_valides())), std::nullopt);
    auto const reponse = banc.service.traiter(appel(entetes_valides()));
    EXPECT_EQ(reponse.code, 200);
    EXPECT_EQ(json::parse(reponse.corps), json({ { "ok", true }, { "valeur", nullptr } }));
    auto sans_origine = banc.service.traiter(appel(sauf("Origin")));
    EXPECT_EQ(sans_origine.code, 200) << "a same-origin request may come without Origin";
    auto localhost = banc.service.traiter(appel({ { "host", "LOCALHOST:8123" },
        { "origin", "http://localhost:8123" }, { "content-type", "application/json; charset=utf-8" },
        { "authorization", std::string("Bearer ") + JETON } }));
    EXPECT_EQ(localhost.code, 200);
    auto const echoue = banc.service.traiter(
        appel(entetes_valides(), R"({"commande":"ouvrir_url_externe","arguments":{"url":"http://x"}})"));
    EXPECT_EQ(json::parse(echoue.corps), json({ { "ok", false }, { "erreur", "refusé" } }));
    EXPECT_EQ(banc.appels, 4);
}

TEST(BoucleLocale, RefusesCallsThatDoNotComeFromThePageOfThisRun)
{
    Banc banc;
    struct {
        char const* titre;
        http::Requete requete;
        int statut;
    } const cas[] = {
        { "no token", appel(sauf("Authorization")), 403 },
        { "wrong token", appel(sauf("Authorization", "Bearer " + std::string(JETON).replace(63, 1, "0"))),
            403 },
        { "token prefix", appel(sauf("Authorization", "Bearer " + std::string(JETON).substr(0, 32))), 403 },
        { "empty token", appel(sauf("Authorization", "Bearer ")), 403 },
        { "token without scheme", appel(sauf("Authorization", JETON)), 403 },
        { "no Host", appel(sauf("Host")), 403 },
        { "other port", appel(sauf("Host", "127.0.0.1:8124")), 403 },
        { "rebound name", appel(sauf("Host", "attaquant.example:8123")), 403 },
        { "Host without port", appel(sauf("Host", "127.0.0.1")), 403 },
        { "other origin", appel(sauf("Origin", "http://attaquant.example")), 403 },
        { "origin on other port", appel(sauf("Origin", "http://127.0.0.1:9000")), 403 },
        { "null origin", appel(sauf("Origin", "null")), 403 },
        { "cross-site fetch", appel(sauf("Sec-Fetch-Site", "cross-site")), 403 },
        { "same-site fetch", appel(sauf("Sec-Fetch-Site", "same-site")), 403 },
        { "form post", appel(sauf("Content-Type", "application/x-www-form-urlencoded")), 415 },
        { "text post", appel(sauf("Content-Type", "text/plain")), 415 },
        { "GET", requete("GET", std::string(CHEMIN_COMMANDES), entetes_valides()), 405 },
        { "preflight", requete("OPTIONS", std::string(CHEMIN_COMMANDES), entetes_valides()), 405 },
        { "bad JSON", appel(entetes_valides(), "{"), 400 },
        { "deeply nested JSON", appel(entetes_valides(), std::string(100'000, '[') + std::string(100'000, ']')), 400 },
        { "no command", appel(entetes_valides(), R"({"arguments":{}})"), 400 },
    };
    for (auto const& c : cas) {
        // Refused from the head alone when the head says enough, before any body is read.
        if (c.statut != 400) {
            auto const sur_tete = banc.service.refus_avant_corps(c.requete);
            ASSERT_TRUE(sur_tete.has_value()) << c.titre;
            EXPECT_EQ(sur_tete->code, c.statut) << c.titre;
        }
        auto const reponse = banc.service.traiter(c.requete);
        EXPECT_EQ(reponse.code, c.statut) << c.titre;
        auto const corps = json::parse(reponse.corps);
        EXPECT_EQ(corps["ok"], false) << c.titre;
        EXPECT_TRUE(corps["erreur"].is_string()) << c.titre;
        for (auto const& [nom, _] : reponse.entetes)
            EXPECT_FALSE(nom.starts_with("Access-Control")) << c.titre;
    }
    EXPECT_EQ(banc.appels, 0);
}

TEST(BoucleLocale, ServesTheInterfaceWithTheTokenOnlyToThisHost)
{
    Banc banc;
    auto const page = banc.service.traiter(requete("GET", "/", { { "Host", "127.0.0.1:8123" } }));
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.type, "text/html; charset=utf-8");
    EXPECT_NE(page.corps.find(std::string("<meta name=\"kalumo-jeton-hote\" content=\"") + JETON + "\" />"),
        std::string::npos);
    EXPECT_EQ(page.corps.find("kalumo-wifi-host"), std::string::npos);
    bool politique = false;
    for (auto const& [nom, valeur] : page.entetes)
        politique
            = politique || (nom == "Content-Security-Policy" && valeur.starts_with("default-src 'self'"));
    EXPECT_TRUE(politique);

    EXPECT_EQ(
        banc.service.traiter(requete("GET", "/rejoindre-equipe", { { "Host", "localhost:8123" } })).corps,
        page.corps);
    EXPECT_EQ(banc.service.traiter(requete("GET", "/", { { "Host", "attaquant.example:8123" } })).code, 403);
    EXPECT_EQ(banc.service.traiter(requete("POST", "/", { { "Host", "127.0.0.1:8123" } })).code, 405);
}

TEST(BoucleLocale, PutsTheTokenInTheHeadOfTheEntryPage)
{
    EXPECT_EQ(page_avec_jeton("<html><head><title>K</title></head><body></body></html>", "ab"),
        "<html><head><title>K</title><meta name=\"kalumo-jeton-hote\" content=\"ab\" "
        "/></head><body></body></html>");
    EXPECT_TRUE(egal_temps_constant("abc", "abc"));
    EXPECT_FALSE(egal_temps_constant("abc", "abd"));
    EXPECT_FALSE(egal_temps_constant("abc", "ab"));
    EXPECT_FALSE(egal_temps_constant("", "a"));
    EXPECT_FALSE(egal_temps_constant("a", ""));
}

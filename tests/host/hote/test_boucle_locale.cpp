/*
 * Drives ServiceBoucleLocale with hand-built HTTP requests, over a table holding one counting
 * ouvrir_url_externe command. A command call must pass the head checks before its body is parsed:
 * Host and Origin on the run's port, Sec-Fetch-Site, a JSON content type, and the session cookie
 * for that port. refus_avant_corps must refuse from the head alone anything traiter refuses for
 * reasons other than the body. The page and its files need the same cookie. A browser gets it by
 * spending a one-use opening secret on "/?ouverture=". Secrets come from nouvelle_ouverture, or
 * from a POST to CHEMIN_OUVERTURE that carries the reopening key as a bearer token. The last test
 * covers the cookie, query, page-mark and comparison helpers.
 */
#include "commandes/boucle_locale.hpp"
#include "collaboration/http/reponse.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kalumo;
using namespace kalumo::commandes;
using nlohmann::json;

namespace {

// The session value the service is built with; COOKIE carries it under the name
// kalumo_session_8123, which includes the port.
constexpr char const* SESSION = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The reopening key; CHEMIN_OUVERTURE accepts it as a bearer token, while the command path refuses
// it.
constexpr char const* RELANCE = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
constexpr char const* COOKIE
    = "kalumo_session_8123=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Holds the service on port 8123 with its command table and embedded store; appels counts the
// calls that reached the command and secrets counts the opening secrets drawn.
struct Banc {
    ressources::MagasinRessources magasin = ressources::MagasinRessources::embarque();
    TableCommandes table;
    int appels = 0;
    int secrets = 0;
    // Declared after table and magasin, which it is built from; the generator returns "secret1",
    // "secret2" and so on in draw order, which lets the tests predict the secret handed out.
    ServiceBoucleLocale service { table, magasin, { SESSION, RELANCE }, 8123,
        [this]() -> Resultat<std::string> { return "secret" + std::to_string(++secrets); } };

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

// Splits the target at the first '?' into path and query, and sets longueur to the body size, as a
// parsed request would have.
http::Requete requete(std::string methode, std::string cible,
    std::vector<std::pair<std::string, std::string>> entetes, std::string corps = {})
{
    http::Requete r;
    r.methode = std::move(methode);
    auto const interrogation = cible.find('?');
    r.chemin = cible.substr(0, interrogation);
    if (interrogation != std::string::npos)
        r.requete = cible.substr(interrogation + 1);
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

// A request that passes every head check: host and origin on 8123, a same-origin fetch, a JSON
// body, and the session cookie placed after an unrelated cookie.
std::vector<std::pair<std::string, std::string>> entetes_valides()
{
    return { { "Host", "127.0.0.1:8123" }, { "Origin", "http://127.0.0.1:8123" },
        { "Sec-Fetch-Site", "same-origin" }, { "Content-Type", "application/json" },
        { "Cookie", std::string("theme=sombre; ") + COOKIE } };
}

// Copies the valid headers without the named one and, when a value is given, appends it under that
// name, so each case breaks exactly one header.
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
    // A valid head draws no early refusal, and refus_avant_corps does not run the command, as the
    // count at the end shows.
    EXPECT_EQ(banc.service.refus_avant_corps(appel(entetes_valides())), std::nullopt);
    auto const reponse = banc.service.traiter(appel(entetes_valides()));
    EXPECT_EQ(reponse.code, 200);
    EXPECT_EQ(json::parse(reponse.corps), json({ { "ok", true }, { "valeur", nullptr } }));
    auto sans_origine = banc.service.traiter(appel(sauf("Origin")));
    EXPECT_EQ(sans_origine.code, 200) << "a same-origin request may come without Origin";
    auto localhost
        = banc.service.traiter(appel({ { "host", "LOCALHOST:8123" }, { "origin", "http://localhost:8123" },
            { "content-type", "application/json; charset=utf-8" }, { "cookie", COOKIE } }));
    EXPECT_EQ(localhost.code, 200);
    auto const echoue = banc.service.traiter(
        appel(entetes_valides(), R"({"commande":"ouvrir_url_externe","arguments":{"url":"http://x"}})"));
    EXPECT_EQ(json::parse(echoue.corps), json({ { "ok", false }, { "erreur", "refusé" } }));
    // Four traiter calls reached the command, the refused url included; the refus_avant_corps
    // check was not one of them.
    EXPECT_EQ(banc.appels, 4);
}

TEST(BoucleLocale, RefusesCallsThatDoNotComeFromThePageOfThisRun)
{
    Banc banc;
    // In the cookie cases, offset 83 is the last character of the session, the first 52 characters
    // keep half of the session, and offset 15 is where the port sits in the cookie name.
    struct {
        char const* titre;
        http::Requete requete;
        int statut;
    } const cas[] = {
        { "no cookie", appel(sauf("Cookie")), 403 },
        { "wrong session", appel(sauf("Cookie", std::string(COOKIE).replace(83, 1, "0"))), 403 },
        { "session prefix", appel(sauf("Cookie", std::string(COOKIE).substr(0, 52))), 403 },
        { "empty session", appel(sauf("Cookie", "kalumo_session_8123=")), 403 },
        { "cookie of another port", appel(sauf("Cookie", std::string(COOKIE).replace(15, 4, "8124"))), 403 },
        { "session as a bearer token",
            appel({ { "Host", "127.0.0.1:8123" }, { "Content-Type", "application/json" },
                { "Authorization", std::string("Bearer ") + SESSION } }),
            403 },
        { "the reopening key as a bearer token",
            appel({ { "Host", "127.0.0.1:8123" }, { "Content-Type", "application/json" },
                { "Authorization", std::string("Bearer ") + RELANCE } }),
            403 },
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
        { "deeply nested JSON",
            appel(entetes_valides(), std::string(100'000, '[') + std::string(100'000, ']')), 400 },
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
        // No refusal carries an Access-Control header.
        for (auto const& [nom, _] : reponse.entetes)
            EXPECT_FALSE(nom.starts_with("Access-Control")) << c.titre;
    }
    // No case reached the command.
    EXPECT_EQ(banc.appels, 0);
}

TEST(BoucleLocale, ServesTheInterfaceOnlyToTheBrowserWithTheSession)
{
    Banc banc;
    // The page request carries neither Origin nor Sec-Fetch-Site; for a GET of the page, Host and
    // the cookie are enough.
    auto const page
        = banc.service.traiter(requete("GET", "/", { { "Host", "127.0.0.1:8123" }, { "Cookie", COOKIE } }));
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.type, "text/html; charset=utf-8");
    EXPECT_NE(page.corps.find("<meta name=\"kalumo-boucle-locale\" content=\"oui\" />"), std::string::npos);
    // The page carries the loopback mark but neither the session value nor the kalumo-wifi-host
    // marker.
    EXPECT_EQ(page.corps.find(SESSION), std::string::npos);
    EXPECT_EQ(page.corps.find("kalumo-wifi-host"), std::string::npos);
    // Becomes true when any header is a Content-Security-Policy starting with default-src 'self'.
    bool politique = false;
    for (auto const& [nom, valeur] : page.entetes)
        politique
            = politique || (nom == "Content-Security-Policy" && valeur.starts_with("default-src 'self'"));
    EXPECT_TRUE(politique);
    // /rejoindre-equipe, reached through localhost, returns the same page body.
    EXPECT_EQ(banc.service
                  .traiter(requete(
                      "GET", "/rejoindre-equipe", { { "Host", "localhost:8123" }, { "Cookie", COOKIE } }))
                  .corps,
        page.corps);

    // Without the session, neither the page nor any of its files: only a French refusal.
    auto const script = std::string(banc.magasin.entrees().front().chemin);
    for (auto const& chemin :
        { std::string("/"), std::string("/index.html"), script, std::string("/?ouverture=") }) {
        // A request with no cookie and one whose cookie value does not match are both refused.
        for (auto const& cookie : { std::string(), std::string("kalumo_session_8123=00") }) {
            auto entetes = std::vector<std::pair<std::string, std::string>> { { "Host", "127.0.0.1:8123" } };
            if (!cookie.empty())
                entetes.emplace_back("Cookie", cookie);
            auto const refuse = banc.service.traiter(requete("GET", chemin, entetes));
            EXPECT_EQ(refuse.code, 403) << chemin << " " << cookie;
            EXPECT_NE(refuse.corps.find("Lancez KALUMO Sobalo sur cet ordinateur"), std::string::npos)
                << chemin;
            EXPECT_EQ(refuse.corps.find("kalumo-boucle-locale"), std::string::npos) << chemin;
            // A HEAD request with the same head is refused before any body is read.
            EXPECT_TRUE(banc.service.refus_avant_corps(requete("HEAD", chemin, entetes)).has_value())
                << chemin;
        }
    }
    // The right cookie does not help under a foreign Host.
    EXPECT_EQ(
        banc.service
            .traiter(requete("GET", "/", { { "Host", "attaquant.example:8123" }, { "Cookie", COOKIE } }))
            .code,
        403);
    // POST on the page path gets 405.
    EXPECT_EQ(
        banc.service.traiter(requete("POST", "/", { { "Host", "127.0.0.1:8123" }, { "Cookie", COOKIE } }))
            .code,
        405);
}

TEST(BoucleLocale, AnOpeningSecretGivesTheSessionCookieOnceThenLeadsToThePlainAddress)
{
    Banc banc;
    // This is the first draw, so the generator hands out "secret1".
    auto const secret = banc.service.nouvelle_ouverture();
    ASSERT_TRUE(secret);
    auto const ouvrir
        = [&](std::string const& valeur, std::vector<std::pair<std::string, std::string>> entetes = {}) {
              entetes.emplace_back("Host", "127.0.0.1:8123");
              return banc.service.traiter(requete("GET", "/?ouverture=" + valeur, entetes));
          };
    auto const entete = [](http::Reponse const& reponse, std::string const& nom) {
        auto const trouve = std::find_if(
            reponse.entetes.begin(), reponse.entetes.end(), [&](auto const& e) { return e.first == nom; });
        return trouve == reponse.entetes.end() ? std::string() : trouve->second;
    };

    // "secret9" was never drawn, so it is refused.
    EXPECT_EQ(ouvrir("secret9").code, 403) << "a secret never handed out";
    // Spending the secret answers 303 to "/", sets the session cookie as HttpOnly,
    // SameSite=Strict, Path=/ and sends no body.
    auto const premiere = ouvrir(secret.valeur());
    EXPECT_EQ(premiere.code, 303);
    EXPECT_TRUE(http::tete_reponse(premiere).starts_with("HTTP/1.1 303 See Other\r\n"));
    EXPECT_EQ(entete(premiere, "Location"), "/");
    EXPECT_EQ(entete(premiere, "Set-Cookie"), std::string(COOKIE) + "; HttpOnly; SameSite=Strict; Path=/");
    EXPECT_EQ(premiere.corps, "");

    // The same secret used again gives neither the page nor a cookie.
    auto const rejouee = ouvrir(secret.valeur());
    EXPECT_EQ(rejouee.code, 403) << "a secret serves once";
    EXPECT_EQ(entete(rejouee, "Set-Cookie"), "");
    // The browser that holds the session goes on to the page, with or without a fresh secret.
    auto const avec_session = ouvrir(secret.valeur(), { { "Cookie", COOKIE } });
    EXPECT_EQ(avec_session.code, 303);
    EXPECT_EQ(entete(avec_session, "Set-Cookie"), "");

    // Only the last OUVERTURES_MAX secrets handed out still serve.
    std::vector<std::string> donnes;
    // Draws OUVERTURES_MAX + 1 secrets, one more than are kept, so the first of them falls out.
    for (std::size_t i = 0; i <= OUVERTURES_MAX; ++i)
        donnes.push_back(banc.service.nouvelle_ouverture().valeur());
    EXPECT_EQ(ouvrir(donnes.front()).code, 403);
    EXPECT_EQ(ouvrir(donnes.back()).code, 303);
    // donnes[1] is the oldest secret still kept, and it works after donnes.back() was spent, so
    // spending one secret does not drop the others.
    EXPECT_EQ(ouvrir(donnes[1]).code, 303);
}

// The first valid request draws "secret1", which then opens the page without any cookie; every
// refused request must leave the generator untouched.
TEST(BoucleLocale, ASecondStartGetsAnOpeningSecretOnlyWithTheKeyOfTheFile)
{
    Banc banc;
    auto const demander
        = [&](std::vector<std::pair<std::string, std::string>> entetes, std::string methode = "POST") {
              entetes.emplace_back("Host", "127.0.0.1:8123");
              return banc.service.traiter(requete(methode, std::string(CHEMIN_OUVERTURE), entetes));
          };
    // The reopening key is sent as a bearer token on CHEMIN_OUVERTURE, with no Origin and no
    // cookie.
    auto const donne = demander({ { "Authorization", std::string("Bearer ") + RELANCE } });
    ASSERT_EQ(donne.code, 200);
    EXPECT_EQ(json::parse(donne.corps), json({ { "ok", true }, { "ouverture", "secret1" } }));
    // A secret handed out this way is spent like one from nouvelle_ouverture: 303 on first use.
    auto const ouverte
        = banc.service.traiter(requete("GET", "/?ouverture=secret1", { { "Host", "127.0.0.1:8123" } }));
    EXPECT_EQ(ouverte.code, 303);

    struct {
        char const* titre;
        http::Reponse reponse;
        int statut;
    } const cas[] = {
        { "no key", demander({}), 403 },
        { "the session instead of the key",
            demander({ { "Authorization", std::string("Bearer ") + SESSION } }), 403 },
        { "the session cookie", demander({ { "Cookie", COOKIE } }), 403 },
        { "key prefix",
            demander({ { "Authorization", std::string("Bearer ") + std::string(RELANCE).substr(0, 63) } }),
            403 },
        { "GET", demander({ { "Authorization", std::string("Bearer ") + RELANCE } }, "GET"), 405 },
    };
    for (auto const& c : cas) {
        EXPECT_EQ(c.reponse.code, c.statut) << c.titre;
        EXPECT_EQ(json::parse(c.reponse.corps)["ok"], false) << c.titre;
    }
    // Only the first request drew a secret; the refused requests took none.
    EXPECT_EQ(banc.secrets, 1);
    // The right key under a foreign Host is still refused.
    EXPECT_EQ(
        banc.service
            .traiter(requete("POST", std::string(CHEMIN_OUVERTURE),
                { { "Host", "rebond.example:8123" }, { "Authorization", std::string("Bearer ") + RELANCE } }))
            .code,
        403);
}

TEST(BoucleLocale, ReadsCookiesAndQueryParametersAndPutsTheMarkInTheHead)
{
    // Cookie pairs are split on ";", with or without a space after it.
    EXPECT_EQ(valeur_cookie("a=1; kalumo_session_1=xy;b=2", "kalumo_session_1"), "xy");
    // The name must match as a whole: kalumo_session_12 is not kalumo_session_1.
    EXPECT_EQ(valeur_cookie("kalumo_session_12=xy", "kalumo_session_1"), std::nullopt);
    EXPECT_EQ(valeur_cookie("", "a"), std::nullopt);
    EXPECT_EQ(valeur_parametre("x=1&ouverture=ab&y", "ouverture"), "ab");
    // A parameter with no "=" has no value, while "ouverture=" has the empty value.
    EXPECT_EQ(valeur_parametre("ouverture", "ouverture"), std::nullopt);
    EXPECT_EQ(valeur_parametre("ouverture=", "ouverture"), "");
    // The mark is inserted just before </head>.
    EXPECT_EQ(page_boucle_locale("<html><head><title>K</title></head><body></body></html>"),
        "<html><head><title>K</title><meta name=\"kalumo-boucle-locale\" content=\"oui\" "
        "/></head><body></body></html>");
    EXPECT_TRUE(egal_temps_constant("abc", "abc"));
    EXPECT_FALSE(egal_temps_constant("abc", "abd"));
    // Strings of different lengths compare unequal, and so does an empty string against a
    // non-empty one, in either order.
    EXPECT_FALSE(egal_temps_constant("abc", "ab"));
    EXPECT_FALSE(egal_temps_constant("", "a"));
    EXPECT_FALSE(egal_temps_constant("a", ""));
}

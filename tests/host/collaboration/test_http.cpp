// The HTTP layer on real sockets (127.0.0.1): port search, routing of methods and paths, static files
// and the entry page, the connection cap and the head deadline.

#include "client_essai.hpp"
#include "fixtures.hpp"
#include "collaboration/http/compression.hpp"
#include "collaboration/http/serveur_http.hpp"
#include "collaboration/routes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

using namespace kalumo;
using namespace kalumo::collaboration;
using essai::requete;

namespace {

// Asset source backed by an in-memory map, which the lambda owns. Lookup is by exact path, and a
// missing path gives nullopt, which the server turns into 404.
SourceRessources ressources_memoire(std::map<std::string, std::string> fichiers)
{
    return [fichiers = std::move(fichiers)](std::string_view chemin) -> std::optional<std::string> {
        auto it = fichiers.find(std::string(chemin));
        if (it == fichiers.end())
            return std::nullopt;
        return it->second;
    };
}

// The upper-case ".SVG" checks that the content type is chosen regardless of the extension's case.
std::map<std::string, std::string> const fichiers_essai = {
    { "/index.html", "<html><head><title>K</title></head><body></body></html>" },
    { "/assets/app.js", "console.log(1)" },
    { "/icones/menu.SVG", "<svg/>" },
};

// A listener on 127.0.0.1 serving the collaboration routes, stopped and joined at the end of scope.
struct ServeurEssai {
    // Shared with the request handler, which reads and updates the same state.
    std::shared_ptr<EtatVerrouille> etat = std::make_shared<EtatVerrouille>();
    std::unique_ptr<http::ServeurHttp> serveur;

    explicit ServeurEssai(SourceRessources ressources = ressources_memoire(fichiers_essai),
        http::OptionsServeur options = {})
    {
        // demarrer returns either the running server or an error text. Moving the value out hands
        // the server to this object, which stops it when it goes out of scope.
        auto demarre = http::ServeurHttp::demarrer(options, gestionnaire_wifi(etat, ressources));
        EXPECT_TRUE(demarre) << (demarre ? "" : demarre.erreur());
        if (demarre)
            serveur = std::move(demarre).valeur();
    }
    std::uint16_t port() const { return serveur->port(); }
};

// Matches only at a line start, with exact case, by searching for CRLF, the name, a colon and a
// space. The offset adds 4 for those extra characters: for "Content-Type", 12 characters, the
// value starts 16 past the match. The value runs to the next CRLF. A missing header yields
// "<absent>".
std::string en_tete(essai::ReponseBrute const& r, std::string const& nom)
{
    auto debut = r.tete.find("\r\n" + nom + ": ");
    if (debut == std::string::npos)
        return "<absent>";
    debut += nom.size() + 4;
    return r.tete.substr(debut, r.tete.find("\r\n", debut) - debut);
}

} // namespace

// One table covers method parsing, fallback to the entry page, 405 and 204 answers, static types
// and path escapes.
TEST(Http, MethodesEtChemins)
{
    ServeurEssai s;
    // The entry page gets the host marker inserted just before its closing head tag.
    std::string const marque = std::string(MARQUEUR_HOTE) + "</head>";
    struct Cas {
        char const* methode;
        char const* cible;
        int code;
        char const* type;
        char const* corps_contient;
    } cas[] = {
        { "get", "/", 200, "text/html; charset=utf-8", "kalumo-wifi-host" },
        { "HEAD", "/", 200, "text/html; charset=utf-8", "" },
        { "GET", "/api/wifi/login", 200, "text/html; charset=utf-8", "kalumo-wifi-host" },
        { "PUT", "/api/wifi/login", 405, "text/plain", "Method Not Allowed" },
        { "DELETE", "/", 405, "text/plain", "Method Not Allowed" },
        { "OPTIONS", "/nimporte/quoi", 204, "text/plain", "" },
        { "GET", "/rejoindre-equipe?invite=123456", 200, "text/html; charset=utf-8", "kalumo-wifi-host" },
        { "GET", "/rejoindre-equipe/etape", 200, "text/html; charset=utf-8", "kalumo-wifi-host" },
        { "GET", "/equipe/membres", 200, "text/html; charset=utf-8", "kalumo-wifi-host" },
        { "GET", "/assets/app.js", 200, "application/javascript; charset=utf-8", "console.log(1)" },
        { "GET", "/icones/menu.SVG", 200, "image/svg+xml", "<svg/>" },
        { "GET", "/assets/absent.js", 404, "text/plain", "Not Found" },
        { "GET", "/icones/../index.html", 404, "text/plain", "Not Found" },
        { "GET", "/icones/%2e%2e/index.html", 404, "text/plain", "Not Found" },
        { "GET", "//index.html", 200, "text/html; charset=utf-8", "<title>K</title>" },
        { "GET", "/api/wifi/info", 200, "application/json; charset=utf-8", "\"mode_principal\":true" },
    };
    // Lower-case "get" is accepted. GET on application routes, including the login API path, gets
    // the entry page. Escapes with ".." are refused even when percent-encoded.
    for (auto const& c : cas) {
        auto r = requete(s.port(), c.methode, c.cible);
        ASSERT_TRUE(r.recue) << c.methode << " " << c.cible;
        EXPECT_EQ(r.code, c.code) << c.methode << " " << c.cible;
        EXPECT_EQ(en_tete(r, "Content-Type"), c.type) << c.methode << " " << c.cible;
        // A HEAD answer announces the length of the page it leaves out.
        auto const attendue = std::string(c.methode) == "HEAD" ? requete(s.port(), "GET", c.cible).corps.size() : r.corps.size();
        EXPECT_EQ(en_tete(r, "Content-Length"), std::to_string(attendue)) << c.cible;
        if (std::string(c.methode) == "HEAD") {
            EXPECT_EQ(r.corps, "");
        }
        // Every answer closes the connection and forbids caching.
        EXPECT_EQ(en_tete(r, "Connection"), "close");
        EXPECT_EQ(en_tete(r, "Cache-Control"), "no-store");
        EXPECT_NE(r.corps.find(c.corps_contient), std::string::npos) << c.methode << " " << c.cible << "\n" << r.corps;
    }
    auto page = requete(s.port(), "GET", "/");
    EXPECT_NE(page.corps.find(marque), std::string::npos);
    EXPECT_EQ(page.tete.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(requete(s.port(), "PUT", "/x").tete.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
}

// Default state with no snapshot applied. The expected text is built by string-literal
// concatenation around the KALUMO_VERSION macro, and the keys come out sorted with no spaces.
TEST(Http, InfoAuxClesTrieesEtCompactes)
{
    ServeurEssai s;
    auto r = requete(s.port(), "GET", "/api/wifi/info");
    EXPECT_EQ(r.corps,
        R"({"app_nom":"KALUMO","app_version":")" KALUMO_VERSION
        R"(","mode_principal":true,"revision":1,"structure_nom":"Mon Entreprise"})");
}

// marquer_page inserts the marker before every "</head>" and prepends it when there is none. A
// missing index gives 404 with a plain message.
TEST(Http, PageDEntreeMarquee)
{
    EXPECT_EQ(marquer_page("<p>sans tete</p>"), std::string(MARQUEUR_HOTE) + "<p>sans tete</p>");
    auto deux = marquer_page("a</head>b</head>c");
    EXPECT_EQ(deux, "a" + std::string(MARQUEUR_HOTE) + "</head>b" + std::string(MARQUEUR_HOTE) + "</head>c");
    auto absente = servir_statique(ressources_memoire({}), "/");
    EXPECT_EQ(absente.code, 404);
    EXPECT_EQ(absente.corps, "index.html introuvable");
    // An invalid UTF-8 byte comes out as the replacement character U+FFFD, encoded as EF BF BD.
    auto invalide = servir_statique(ressources_memoire({ { "/index.html", "a\xFF</head>" } }), "/");
    EXPECT_EQ(invalide.corps, "a\xEF\xBF\xBD" + std::string(MARQUEUR_HOTE) + "</head>");
}

// The extension is matched regardless of case. An unknown extension, or a path with no dot at all,
// gives application/octet-stream.
TEST(Http, TypesDeContenu)
{
    struct Cas {
        char const* chemin;
        char const* type;
    } cas[] = {
        { "/a.HTML", "text/html; charset=utf-8" },
        { "/a.mjs", "application/javascript; charset=utf-8" },
        { "/a.css", "text/css; charset=utf-8" },
        { "/a.png", "image/png" },
        { "/a.jpeg", "image/jpeg" },
        { "/a.jpg", "image/jpeg" },
        { "/a.json", "application/json; charset=utf-8" },
        { "/f.woff2", "font/woff2" },
        { "/favicon.ico", "image/x-icon" },
        { "/a.txt", "application/octet-stream" },
        { "js", "application/octet-stream" },
    };
    for (auto const& c : cas)
        EXPECT_EQ(http::type_contenu(c.chemin), c.type) << c.chemin;
}

namespace {

// Ten consecutive ports starting at the returned one, all held open by `occupants`.
std::uint16_t occuper_ports(std::vector<plateforme::Socket>& occupants, std::size_t combien)
{
    // Each try asks the system for a free port, frees it and then binds combien ports from there.
    // Another process may take one of them in between, hence up to 50 tries. Bases above 65000 are
    // skipped so base plus the count stays a valid port. Clearing occupants releases the previous
    // try's sockets.
    for (int essai = 0; essai < 50; ++essai) {
        auto libre = plateforme::ecouter_tcp("127.0.0.1", 0);
        auto base = libre.valeur().port_local().valeur();
        libre.valeur().fermer();
        if (base > 65000)
            continue;
        occupants.clear();
        bool tous = true;
        for (std::size_t i = 0; i < combien && tous; ++i) {
            auto s = plateforme::ecouter_tcp("127.0.0.1", static_cast<std::uint16_t>(base + i));
            if (!s)
                tous = false;
            else
                occupants.push_back(std::move(s).valeur());
        }
        if (tous)
            return base;
    }
    ADD_FAILURE() << "pas de ports consécutifs libres";
    return 0;
}

} // namespace

// With the start port busy, the server tries the next ones in order. If all of them are busy, it
// ends up on a port outside that range.
TEST(Http, RechercheDePort)
{
    std::vector<plateforme::Socket> occupants;
    auto base = occuper_ports(occupants, 4);
    http::OptionsServeur options;
    options.port = base;
    options.ports_essayes = 10;
    ServeurEssai suivant(ressources_memoire(fichiers_essai), options);
    // Ports base to base+3 are held and ten may be tried, so base+4 is the first free one.
    EXPECT_EQ(suivant.port(), base + 4);

    // This call clears occupants, which frees the four ports from before; the first server keeps
    // base+4.
    auto base_pleine = occuper_ports(occupants, 10);
    options.port = base_pleine;
    ServeurEssai systeme(ressources_memoire(fichiers_essai), options);
    EXPECT_TRUE(systeme.port() < base_pleine || systeme.port() >= base_pleine + 10);
    EXPECT_EQ(requete(systeme.port(), "GET", "/api/wifi/info").code, 200);
}

TEST(Http, PlafondDeConnexions)
{
    // 1024 and 2000 give half their value. 100 is raised to CONNEXIONS_MIN and 2^20 is cut down to
    // CONNEXIONS_MAX.
    EXPECT_EQ(http::connexions_max_pour(100), http::CONNEXIONS_MIN);
    EXPECT_EQ(http::connexions_max_pour(1024), 512u);
    EXPECT_EQ(http::connexions_max_pour(2000), 1000u);
    EXPECT_EQ(http::connexions_max_pour(1 << 20), http::CONNEXIONS_MAX);

    http::OptionsServeur options;
    options.connexions_max = 3;
    ServeurEssai s(ressources_memoire(fichiers_essai), options);
    std::vector<plateforme::Socket> inactives;
    for (int i = 0; i < 3; ++i)
        inactives.push_back(plateforme::connecter_tcp("127.0.0.1", s.port()).valeur());
    // Gives the server time to accept the three idle connections so they count against the cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A fourth connection is closed at once, without an answer.
    auto refusee = requete(s.port(), "GET", "/api/wifi/info");
    EXPECT_FALSE(refusee.recue);
    inactives.clear();
    // The listener goes on once the others are gone.
    essai::ReponseBrute r;
    // Retries every 50 ms, up to 50 times, because the server notices the closed sockets only
    // after a while.
    for (int i = 0; i < 50 && !r.recue; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        r = requete(s.port(), "GET", "/api/wifi/info");
    }
    EXPECT_EQ(r.code, 200);
}

TEST(Http, FilsReutilisesDUneConnexionALAutre)
{
    ServeurEssai s;
    // One client after the other: the worker that served a connection serves the next ones, instead
    // of a thread started and joined for each.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(requete(s.port(), "GET", "/api/wifi/info").code, 200);
    // Forty requests one after another start at most two worker threads.
    EXPECT_LE(s.serveur->fils_demarres(), 2u);
}

TEST(Http, EnteteLenteFermeeSansReponse)
{
    http::OptionsServeur options;
    // The whole request head must arrive within 600 ms, however short each read is.
    options.delai_entete = std::chrono::milliseconds(600);
    ServeurEssai s(ressources_memoire(fichiers_essai), options);
    auto client = plateforme::connecter_tcp("127.0.0.1", s.port()).valeur();
    // One byte every 100 ms keeps each read short but the head as a whole late.
    std::string octets = "GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n";
    bool ferme = false;
    auto debut = plateforme::Horloge::now();
    for (char c : octets) {
        if (!client.ecrire_tout(std::string_view(&c, 1), plateforme::Horloge::now() + std::chrono::seconds(1))) {
            ferme = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto r = essai::lire_jusqua_fermeture(client);
    EXPECT_FALSE(r.recue);
    // Either a write failed because the server had closed the connection, or at least the deadline
    // had passed before reading.
    EXPECT_TRUE(ferme || plateforme::Horloge::now() - debut >= std::chrono::milliseconds(600));
}

TEST(Http, ConnexionsInactivesNeBloquentPasLesAutres)
{
    ServeurEssai s;
    std::vector<plateforme::Socket> inactives;
    // Each of the 200 connections sends a request line and never finishes its head.
    for (int i = 0; i < 200; ++i) {
        auto c = plateforme::connecter_tcp("127.0.0.1", s.port());
        ASSERT_TRUE(c);
        c.valeur().ecrire_tout("GET / HTTP/1.1\r\n", plateforme::Horloge::now() + std::chrono::seconds(1));
        inactives.push_back(std::move(c).valeur());
    }
    auto client = plateforme::connecter_tcp("127.0.0.1", s.port()).valeur();
    client.ecrire_tout("GET /api/wifi/info HTTP/1.1\r\n\r\n", plateforme::Horloge::now() + std::chrono::seconds(1));
    // Generous bound: the point is that the answer comes while the 200 others still wait.
    auto r = essai::lire_jusqua_fermeture(client, std::chrono::seconds(4));
    EXPECT_EQ(r.code, 200);
}

TEST(Http, ArretPuisRedemarrageSurLeMemePort)
{
    // The flag is shared with the server; stopping the server must set it back to false.
    auto actif = std::make_shared<std::atomic<bool>>(false);
    auto premier = http::ServeurHttp::demarrer({}, [](http::Requete const&) { return http::reponse_texte(200, "un"); }, actif);
    ASSERT_TRUE(premier);
    auto port = premier.valeur()->port();
    premier.valeur()->arreter();
    EXPECT_FALSE(actif->load());
    http::OptionsServeur options;
    options.port = port;
    // The port is free again right after the stop, so the second server binds the same one and
    // serves its own handler.
    auto second = http::ServeurHttp::demarrer(options, [](http::Requete const&) { return http::reponse_texte(200, "deux"); }, actif);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.valeur()->port(), port);
    EXPECT_EQ(requete(port, "GET", "/").corps, "deux");
}

TEST(Http, ExceptionDuGestionnaireDonne500)
{
    // An exception thrown by the handler becomes a 500 answer, not a dropped connection.
    auto serveur = http::ServeurHttp::demarrer({}, [](http::Requete const&) -> http::Reponse { throw std::runtime_error("x"); });
    ASSERT_TRUE(serveur);
    auto r = requete(serveur.valeur()->port(), "GET", "/");
    EXPECT_EQ(r.code, 500);
    EXPECT_EQ(r.tete.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u);
}

// 64 KiB below the drain cap, yet the static_assert keeps it above the largest mutation body.
constexpr std::size_t VIDANGE_MAX_ESSAI = http::VIDANGE_MAX - 64 * 1024;
static_assert(VIDANGE_MAX_ESSAI > CORPS_MAX_MUTATION);

TEST(Http, CorpsTropLongRecoitQuandMemeLaReponse)
{
    ServeurEssai s;
    // More than any route takes, sent whole before the client reads: the answer still arrives.
    std::string corps(VIDANGE_MAX_ESSAI, 'x');
    // The body is refused with 401 for the missing token. The check is that a body this large
    // neither stalls the client's send nor cuts off the answer.
    auto r = essai::envoyer_brut(s.port(),
        "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps);
    EXPECT_EQ(r.code, 401);
    EXPECT_EQ(r.json()["erreur"], "Jeton de session manquant.");
}

// Only the in-memory asset store is read, never files on disk.
TEST(Http, AucunFichierLuSurLeDisque)
{
    // A file in ../dist beside the working directory is not served: only the asset store is read.
    essai::DossierTemporaire dossier;
    std::filesystem::create_directories(dossier.chemin / "dist");
    std::filesystem::create_directories(dossier.chemin / "travail");
    std::ofstream(dossier.chemin / "dist" / "disque.js") << "secret";
    auto precedent = std::filesystem::current_path();
    // From "travail", the relative path "../dist/disque.js" exists on disk.
    std::filesystem::current_path(dossier.chemin / "travail");
    ServeurEssai s;
    auto r = requete(s.port(), "GET", "/disque.js");
    // Restored before the check so that later tests run from the original working directory.
    std::filesystem::current_path(precedent);
    EXPECT_EQ(r.code, 404);
}

// Tokens match regardless of case, and "*" or "x-gzip" also count. Any q of zero, however it is
// written, refuses gzip. "gzipper" is not a match. An empty or absent header means no gzip.
TEST(Http, AcceptEncodingLu)
{
    struct Cas {
        char const* valeur;
        bool gzip;
    } cas[] = {
        { "gzip", true },
        { "gzip, deflate", true },
        { "deflate, GZIP;q=0.8", true },
        { "*", true },
        { "br, x-gzip", true },
        { "gzip;q=0", false },
        { "gzip; q=0.000, deflate", false },
        { "deflate, br", false },
        { "gzipper", false },
        { "", false },
    };
    for (auto const& c : cas) {
        http::Requete r;
        r.entetes.emplace_back("Accept-Encoding", c.valeur);
        EXPECT_EQ(http::accepte_gzip(r), c.gzip) << c.valeur;
    }
    // A request with no headers at all.
    EXPECT_FALSE(http::accepte_gzip(http::Requete {}));
}

// commencer_gzip compresses a prefix once. finir_gzip adds a suffix and yields a complete gzip
// stream.
TEST(Http, GzipEnDeuxPartiesUnSeulFlux)
{
    // A start longer than a deflate block, text that is not ASCII, and empty parts on either side.
    std::string long_debut = "{\"colonnes\":[";
    // 20000 entries whose numbers vary from one to the next, with non-ASCII text in each.
    for (int i = 0; i < 20000; ++i)
        long_debut += "\"Attiéké poisson n° " + std::to_string(i * 7919 % 100003) + "\",";
    struct Cas {
        std::string debut;
        std::string fin;
    } cas[] = {
        { "", "" },
        { "", "{\"ok\":true}" },
        { "{\"colonnes\":", "" },
        { long_debut, "],\"compte\":{\"nom_complet\":\"Awa Diallo\"},\"ok\":true}" },
    };
    for (auto const& c : cas) {
        auto debut = http::commencer_gzip(c.debut);
        ASSERT_TRUE(debut) << c.debut.size();
        auto flux = http::finir_gzip(*debut, c.fin);
        ASSERT_TRUE(flux) << c.debut.size();
        EXPECT_EQ(essai::degzipper(*flux), c.debut + c.fin) << c.debut.size() << " + " << c.fin;
    }
    // One start serves several ends, each a whole stream of its own.
    auto debut = http::commencer_gzip(long_debut).value();
    // The compressed start is under a quarter of the raw size.
    EXPECT_LT(debut.octets.size(), long_debut.size() / 4);
    EXPECT_EQ(essai::degzipper(http::finir_gzip(debut, "]").value()), long_debut + "]");
    EXPECT_EQ(essai::degzipper(http::finir_gzip(debut, "1]").value()), long_debut + "1]");
}

// Compression applies only when enabled, accepted by the client and the body is large enough.
TEST(Http, ReponsesCompresseesPourQuiLesAccepte)
{
    std::string grand;
    for (int i = 0; i < 2000; ++i)
        grand += "{\"id\":\"plat-" + std::to_string(i) + "\",\"nom\":\"Ndolé\"},";
    http::OptionsServeur options;
    options.compresser = true;
    // Two thousand entries make a body large enough to be compressed.
    ServeurEssai s(ressources_memoire({ { "/index.html", "<html><head></head></html>" }, { "/grand.js", grand } }), options);
    auto gzip = essai::envoyer_brut(s.port(), "GET /grand.js HTTP/1.1\r\nAccept-Encoding: gzip, deflate\r\n\r\n");
    EXPECT_EQ(en_tete(gzip, "Content-Encoding"), "gzip");
    EXPECT_EQ(en_tete(gzip, "Vary"), "Accept-Encoding");
    // Content-Length gives the compressed size, not the raw one.
    EXPECT_EQ(en_tete(gzip, "Content-Length"), std::to_string(gzip.corps.size()));
    EXPECT_LT(gzip.corps.size(), grand.size() / 4);
    EXPECT_EQ(essai::degzipper(gzip.corps), grand);
    // Without the header, or for a small answer, the bytes go as they are.
    auto brut = requete(s.port(), "GET", "/grand.js");
    EXPECT_EQ(en_tete(brut, "Content-Encoding"), "<absent>");
    EXPECT_EQ(brut.corps, grand);
    // Even with gzip accepted, the short info answer is sent as it is.
    auto petit = essai::envoyer_brut(s.port(), "GET /api/wifi/info HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_EQ(en_tete(petit, "Content-Encoding"), "<absent>");
    EXPECT_EQ(petit.json()["mode_principal"], true);
}

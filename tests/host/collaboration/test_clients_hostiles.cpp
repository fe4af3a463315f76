// Clients that a phone on the restaurant's network could be: deeply nested bodies, bodies sent without
// a session, readers that stall, bodies and heads too large. The server answers or closes, stays up,
// and stops on time whatever they do.

#include "client_essai.hpp"
#include "collaboration/commandes_wifi.hpp"
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace kalumo;
using namespace kalumo::collaboration;
using essai::requete;
using Horloge = plateforme::Horloge;

namespace {

struct ServeurCollaboration : ::testing::Test {
    essai::DossierTemporaire dossier;
    WifiRuntime runtime;
    std::uint16_t port = 0;
    std::string jeton;

    void SetUp() override
    {
        runtime.etat->donnees.dossier_donnees = dossier.chemin;
        auto instantane = json { { "comptes", essai::comptes_essai() }, { "tables", json::object() } }.dump();
        auto etat = demarrer_serveur_wifi(runtime, {}, 0, instantane, "127.0.0.1");
        ASSERT_TRUE(etat) << etat.erreur();
        port = json::parse(etat.valeur())["port"].get<std::uint16_t>();
        auto login = requete(port, "POST", "/api/wifi/login", R"({"identifiant":"gerant","pin_hash_hex":"cccc"})");
        jeton = login.json().value("token", "");
        ASSERT_EQ(jeton.size(), 64u) << login.corps;
    }
    void TearDown() override { (void)arreter_serveur_wifi(runtime); }

    bool repond_encore() { return requete(port, "GET", "/api/wifi/info").code == 200; }
};

std::string imbrique(std::size_t niveaux, std::string const& debut = {}, std::string const& fin = {})
{
    return debut + std::string(niveaux, '[') + std::string(niveaux, ']') + fin;
}

} // namespace

TEST_F(ServeurCollaboration, CorpsTropImbriqueRefuseSansArreterLeServeur)
{
    struct Cas {
        char const* chemin;
        std::string corps;
        bool avec_session;
        int code;
    } cas[] = {
        // Within the identity routes' few kilobytes, then far beyond them.
        { "/api/wifi/rejoindre", imbrique(3000, R"({"code":)", "}"), false, 400 },
        { "/api/wifi/login", imbrique(3000), false, 400 },
        { "/api/wifi/login", imbrique(300'000), false, 413 },
        { "/api/wifi/mutate", imbrique(200'000, R"({"type":"upsert","table":"carte_plats","record":)", "}"), true, 400 },
        { "/api/wifi/mutate", imbrique(65, R"({"op_uuid":"x","record":)", "}"), true, 400 },
    };
    for (auto const& c : cas) {
        auto r = requete(port, "POST", c.chemin, c.corps, c.avec_session ? jeton : "");
        EXPECT_EQ(r.code, c.code) << c.chemin << " " << c.corps.size();
        EXPECT_FALSE(r.json().value("erreur", "").empty()) << r.corps;
        EXPECT_TRUE(repond_encore()) << c.chemin;
    }
    // 64 levels is still read.
    auto profond = requete(port, "POST", "/api/wifi/mutate",
        R"({"type":"upsert","table":"carte_plats","op_uuid":"o1","record":{"id":"p","x":)" + imbrique(62) + "}}", jeton);
    EXPECT_EQ(profond.code, 200) << profond.corps;
}

TEST_F(ServeurCollaboration, SessionVerifieeAvantDeLireLeCorps)
{
    // The head announces 400 KB that never come: the answer does not wait for them.
    for (std::string const& autorisation : { std::string(), "Authorization: Bearer " + std::string(64, 'f') + "\r\n" }) {
        auto client = plateforme::connecter_tcp("127.0.0.1", port).valeur();
        client.ecrire_tout("POST /api/wifi/mutate HTTP/1.1\r\n" + autorisation + "Content-Length: 400000\r\n\r\n{",
            Horloge::now() + std::chrono::seconds(1));
        auto r = essai::lire_jusqua_fermeture(client, std::chrono::seconds(3));
        EXPECT_EQ(r.code, 401) << autorisation;
    }
    // With a session, a body over the limit of its route is refused from its announced length.
    auto client = plateforme::connecter_tcp("127.0.0.1", port).valeur();
    client.ecrire_tout("POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jeton
            + "\r\nContent-Length: " + std::to_string(CORPS_MAX_MUTATION + 1) + "\r\n\r\n",
        Horloge::now() + std::chrono::seconds(1));
    EXPECT_EQ(essai::lire_jusqua_fermeture(client, std::chrono::seconds(3)).code, 413);
    // Identity routes take a few kilobytes, and a head has its own limit.
    EXPECT_EQ(requete(port, "POST", "/api/wifi/login", std::string(CORPS_MAX_IDENTITE + 1, ' ')).code, 413);
    auto tete = essai::envoyer_brut(port, "GET / HTTP/1.1\r\nX: " + std::string(70'000, 'a') + "\r\n\r\n");
    EXPECT_EQ(tete.code, 431);
    EXPECT_EQ(essai::envoyer_brut(port, "GET\r\n\r\n").code, 400);
    EXPECT_TRUE(repond_encore());
}

namespace {

// A listener whose every answer is 64 MiB, far more than the socket buffers hold.
std::unique_ptr<http::ServeurHttp> serveur_de_grosses_reponses(http::OptionsServeur options = {})
{
    auto grosse = std::make_shared<std::string>(64 * 1024 * 1024, 'x');
    auto serveur
        = http::ServeurHttp::demarrer(options, [grosse](http::Requete const&) { return http::reponse_texte(200, *grosse); });
    EXPECT_TRUE(serveur);
    return std::move(serveur).valeur();
}

// Sends a request and never reads the answer.
plateforme::Socket lecteur_bloque(std::uint16_t port)
{
    auto client = plateforme::connecter_tcp("127.0.0.1", port).valeur();
    client.ecrire_tout("GET /instantane HTTP/1.1\r\n\r\n", Horloge::now() + std::chrono::seconds(1));
    return client;
}

bool attendre_que(std::function<bool()> const& condition, std::chrono::milliseconds delai)
{
    auto fin = Horloge::now() + delai;
    while (!condition() && Horloge::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

} // namespace

TEST(ClientsLents, LecteurBloqueLacheApresLeDelaiSansProgres)
{
    http::OptionsServeur options;
    options.delai_inactivite = std::chrono::milliseconds(300);
    auto serveur = serveur_de_grosses_reponses(options);
    auto client = lecteur_bloque(serveur->port());
    ASSERT_TRUE(attendre_que([&] { return serveur->connexions() == 1; }, std::chrono::seconds(2)));
    // The writer gives up once the reader took nothing for 300 ms: the connection and its thread end.
    EXPECT_TRUE(attendre_que([&] { return serveur->connexions() == 0; }, std::chrono::seconds(3)));
}

TEST(ClientsLents, ArretMalgreDesLecteursBloques)
{
    auto serveur = serveur_de_grosses_reponses();
    std::vector<plateforme::Socket> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(lecteur_bloque(serveur->port()));
    // A sixth sends half a head and waits.
    clients.push_back(plateforme::connecter_tcp("127.0.0.1", serveur->port()).valeur());
    clients.back().ecrire_tout("GET / HT", Horloge::now() + std::chrono::seconds(1));
    ASSERT_TRUE(attendre_que([&] { return serveur->connexions() == 6; }, std::chrono::seconds(3)));
    auto debut = Horloge::now();
    serveur->arreter();
    EXPECT_LT(Horloge::now() - debut, std::chrono::seconds(2));
    EXPECT_EQ(serveur->connexions(), 0u);
}

TEST(ClientsLents, UnAffluxNeLaissePasDeFilsInactifs)
{
    http::OptionsServeur options;
    options.delai_fil_inactif = std::chrono::milliseconds(200);
    auto serveur = serveur_de_grosses_reponses(options);
    // Twenty clients that each hold a worker with half a head, then leave together.
    std::vector<plateforme::Socket> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(plateforme::connecter_tcp("127.0.0.1", serveur->port()).valeur());
        clients.back().ecrire_tout("GET / HT", Horloge::now() + std::chrono::seconds(1));
    }
    ASSERT_TRUE(attendre_que([&] { return serveur->connexions() == 20; }, std::chrono::seconds(3)));
    // One worker per connection, and one more waiting for the next client.
    EXPECT_EQ(serveur->fils(), 21u);
    clients.clear();
    // The workers left without work end, but for a few kept for the next clients.
    EXPECT_TRUE(attendre_que([&] { return serveur->fils() == http::FILS_GARDES; }, std::chrono::seconds(5)));
    EXPECT_EQ(serveur->connexions(), 0u);
}

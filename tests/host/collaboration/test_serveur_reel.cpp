// What a hostile device on the restaurant's network tried against the collaboration server, replayed
// against the real executable on 127.0.0.1: a revoked account coming back after a restart, a state
// that grows without bound, one device holding every connection, guesses from ever new addresses,
// the owner's account from a phone. And the listener's own set-up failures, as the system reports them.

#include "collaboration/commandes_wifi.hpp"
#include "serveur_reel.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace kalumo;
using namespace kalumo::collaboration;
using essai::requete;
using essai::requete_depuis;
using essai::ServeurReel;
using Horloge = plateforme::Horloge;

namespace {

json comptes_avec_proprietaire()
{
    auto comptes = essai::comptes_essai();
    comptes.push_back({ { "id", "p0" }, { "identifiant", "patron" }, { "nom_complet", "Mama Patronne" },
        { "role", "proprietaire" }, { "actif", true }, { "sel_hex", "5e0" }, { "pin_hash_hex", "1111" } });
    return comptes;
}

std::string instantane(json comptes = comptes_avec_proprietaire())
{
    return json { { "comptes", std::move(comptes) }, { "tables", json::object() } }.dump();
}

std::string corps_login(std::string const& identifiant, std::string const& pin, std::string const& mdp = {})
{
    return json {
        { "identifiant", identifiant }, { "pin_hash_hex", pin }, { "mot_de_passe_hash_hex", mdp }
    }.dump();
}

std::string connecter(std::uint16_t port, std::string const& identifiant, std::string const& pin)
{
    auto r = requete(port, "POST", "/api/wifi/login", corps_login(identifiant, pin));
    EXPECT_EQ(r.code, 200) << r.corps;
    return r.json().value("token", "");
}

std::string modification(std::string const& op, std::string const& id, std::size_t taille_notes = 10)
{
    return json {
        { "type", "upsert" }, { "table", "carte_plats" }, { "op_uuid", op },
        { "record", { { "id", id }, { "notes", std::string(taille_notes, 'n') } } }
    }.dump();
}

struct ServeurSeul : ::testing::Test {
    essai::DossierTemporaire dossier;
};

} // namespace

TEST_F(ServeurSeul, CompteRevoqueResteRevoqueApresRedemarrage)
{
    // A first access saves the collaborator's new secrets in the state file…
    {
        ServeurReel serveur(dossier.chemin, instantane());
        ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
        auto r = requete(serveur.port(), "POST", "/api/wifi/login",
            json { { "identifiant", "nouveau" }, { "pin_hash_hex", "dddd" }, { "nouveau_sel_hex", "5e9" },
                { "nouveau_pin_hash_hex", "9999" }, { "nouveau_mdp_hash_hex", "8888" } }
                .dump());
        ASSERT_EQ(r.code, 200) << r.corps;
        EXPECT_EQ(serveur.arreter(), 0);
    }
    // … then the owner revokes the account, and the server starts again with that snapshot.
    auto comptes = comptes_avec_proprietaire();
    comptes[2]["actif"] = false;
    ServeurReel serveur(dossier.chemin, instantane(comptes));
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto login = requete(serveur.port(), "POST", "/api/wifi/login", corps_login("nouveau", "9999", "8888"));
    EXPECT_EQ(login.code, 403) << login.corps;
    EXPECT_EQ(login.json()["erreur"], "Ce compte collaborateur a été révoqué par le Propriétaire.");
    EXPECT_EQ(requete(serveur.port(), "GET", "/api/wifi/salt?identifiant=nouveau").code, 403);
}

TEST_F(ServeurSeul, DeconnexionSansSessionNeReecritPasLEtat)
{
    ServeurReel serveur(dossier.chemin, instantane());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto jeton = connecter(serveur.port(), "gerant", "cccc");
    auto inode = [&] {
        struct stat etat { };
        ::stat(serveur.chemin_etat().c_str(), &etat);
        return etat.st_ino;
    };
    auto avant = inode();
    ASSERT_NE(avant, 0u);
    // Each write replaces the file (a new inode): none of these requests changes anything.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/logout").code, 200);
        EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/logout", {}, std::string(64, 'f')).code, 200);
    }
    EXPECT_EQ(inode(), avant);
    // A real logout is saved.
    EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/logout", {}, jeton).code, 200);
    EXPECT_NE(inode(), avant);
    EXPECT_EQ(requete(serveur.port(), "POST", "/api/wifi/logout", {}, jeton).code, 200);
}

TEST_F(ServeurSeul, ModificationsEnAttenteBornees)
{
    ServeurReel serveur(dossier.chemin, instantane());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto jeton = connecter(serveur.port(), "gerant", "cccc");
    // Changes of 400 KB that the main device never pulls.
    std::size_t const taille = 400'000;
    std::size_t acceptees = 0;
    essai::ReponseBrute refus;
    for (std::size_t i = 0; i < OCTETS_EN_ATTENTE_MAX / taille + 3 && !refus.recue; ++i) {
        auto r = requete(serveur.port(), "POST", "/api/wifi/mutate",
            modification("op-" + std::to_string(i), "p" + std::to_string(i), taille), jeton);
        if (r.code == 200)
            ++acceptees;
        else
            refus = r;
    }
    ASSERT_TRUE(refus.recue) << acceptees << " modifications acceptées";
    EXPECT_EQ(refus.code, 507);
    EXPECT_EQ(refus.json()["erreur"],
        "Trop de modifications en attente sur l'appareil maître : réessayez quand il les aura reçues.");
    EXPECT_LE(acceptees * taille, OCTETS_EN_ATTENTE_MAX);
    EXPECT_LE(std::filesystem::file_size(serveur.chemin_etat()), OCTETS_EN_ATTENTE_MAX + 64 * 1024);
    // An operation id of 400 KB is refused before anything is kept.
    auto longue = requete(
        serveur.port(), "POST", "/api/wifi/mutate", modification(std::string(taille, 'o'), "q"), jeton);
    EXPECT_EQ(longue.code, 400) << longue.corps;
    EXPECT_EQ(serveur.etat_fichier()["applied_op_uuids"].size(), acceptees);
}

TEST_F(ServeurSeul, SessionsBorneesParCompte)
{
    ServeurReel serveur(dossier.chemin, instantane());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    std::vector<std::string> jetons;
    for (std::size_t i = 0; i < 3 * SESSIONS_PAR_COMPTE_MAX; ++i)
        jetons.push_back(connecter(serveur.port(), "gerant", "cccc"));
    // The oldest sessions went; the latest still work.
    EXPECT_EQ(requete(serveur.port(), "GET", "/api/wifi/snapshot", {}, jetons.front()).code, 401);
    for (auto i = jetons.size() - SESSIONS_PAR_COMPTE_MAX; i < jetons.size(); ++i)
        EXPECT_EQ(requete(serveur.port(), "GET", "/api/wifi/snapshot?depuis=1", {}, jetons[i]).code, 200)
            << i;
    EXPECT_LE(serveur.etat_fichier()["sessions"].size(), SESSIONS_PAR_COMPTE_MAX);
}

TEST_F(ServeurSeul, UnAppareilNeRetientPasToutesLesConnexions)
{
    // 512 open files: the server then serves 256 connections at once.
    essai::OptionsProcessus options;
    options.limite_fichiers = 512;
    ServeurReel serveur(dossier.chemin, instantane(), options);
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    // One device opens 300 connections, each announcing a body it sends one byte at a time.
    std::vector<plateforme::Socket> retenues;
    for (int i = 0; i < 300; ++i) {
        auto client = essai::connecter_depuis("127.0.0.1", serveur.port());
        ASSERT_TRUE(client) << i;
        client->ecrire_tout("POST /api/wifi/login HTTP/1.1\r\nContent-Length: 8000\r\n\r\n",
            Horloge::now() + std::chrono::seconds(1));
        retenues.push_back(std::move(*client));
    }
    std::atomic<bool> fin { false };
    std::thread goutte_a_goutte([&] {
        while (!fin.load()) {
            for (auto& client : retenues)
                client.ecrire_tout(" ", Horloge::now() + std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // Twenty other phones are each answered.
    int repondues = 0;
    for (int i = 2; i < 22; ++i)
        if (requete_depuis("127.0.0." + std::to_string(i), serveur.port(), "GET", "/api/wifi/info").code
            == 200)
            ++repondues;
    fin.store(true);
    goutte_a_goutte.join();
    EXPECT_EQ(repondues, 20);
}

TEST_F(ServeurSeul, ProprietaireRefuseSurLeWifi)
{
    ServeurReel serveur(dossier.chemin, instantane());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    // The same answer whether the PIN is right or not.
    auto juste = requete(serveur.port(), "POST", "/api/wifi/login", corps_login("patron", "1111"));
    auto faux = requete(serveur.port(), "POST", "/api/wifi/login", corps_login("patron", "0000"));
    EXPECT_EQ(juste.code, 403);
    EXPECT_EQ(juste.json()["erreur"],
        "Le compte Propriétaire ne se connecte pas par le Wi-Fi : il travaille sur l'appareil maître.");
    EXPECT_EQ(faux.code, juste.code);
    EXPECT_EQ(faux.corps, juste.corps);
    EXPECT_EQ(requete(serveur.port(), "GET", "/api/wifi/salt?identifiant=patron").code, 403);
}

TEST_F(ServeurSeul, EssaisDepuisDesAdressesToujoursNouvellesBornes)
{
    ServeurReel serveur(dossier.chemin, instantane());
    ASSERT_NE(serveur.port(), 0) << serveur.erreurs();
    auto const bon = corps_login("caissier2", "aaaa", "bbbb");
    auto const mauvais = corps_login("caissier2", "0000", "bbbb");
    // Awa's own phone logged in once.
    ASSERT_EQ(requete_depuis("127.0.0.1", serveur.port(), "POST", "/api/wifi/login", bon).code, 200);
    // A guesser takes a new address for each guess.
    for (int i = 0; i < ECHECS_IDENTIFIANT_MAX; ++i)
        EXPECT_EQ(
            requete_depuis("127.0.1." + std::to_string(i), serveur.port(), "POST", "/api/wifi/login", mauvais)
                .code,
            401)
            << i;
    // Then no new address gets a try, right PIN or not, and the answer says nothing of the PIN…
    auto juste = requete_depuis("127.0.2.1", serveur.port(), "POST", "/api/wifi/login", bon);
    auto faux = requete_depuis("127.0.2.2", serveur.port(), "POST", "/api/wifi/login", mauvais);
    EXPECT_EQ(juste.code, 429);
    EXPECT_EQ(faux.corps, juste.corps);
    // … while Awa's phone still logs in.
    EXPECT_EQ(requete_depuis("127.0.0.1", serveur.port(), "POST", "/api/wifi/login", bon).code, 200);
}

TEST_F(ServeurSeul, EcouteImpossibleAvecLeTexteDuSysteme)
{
    struct Cas {
        char const* appel;
        char const* message;
        int numero;
    } cas[] = {
        { "getsockname", "Adresse locale indisponible : ", ENOBUFS },
        { "setsockopt", "Configuration socket impossible : ", EPERM },
    };
    for (auto const& c : cas) {
        essai::DossierTemporaire sien;
        essai::OptionsProcessus options;
        options.prechargement = ECHEC_SOCKET;
        options.echec = c.appel;
        ServeurReel serveur(sien.chemin, instantane(), options);
        EXPECT_EQ(serveur.port(), 0) << c.appel;
        EXPECT_EQ(serveur.arreter(), 1) << c.appel;
        EXPECT_EQ(serveur.erreurs(), std::string(c.message) + std::strerror(c.numero) + "\n") << c.appel;
    }
}

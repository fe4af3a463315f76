/*
 * Builds the command table with construire_table_commandes over eight collaboration callbacks that
 * each count their call, a temporary base folder, and an opener that records its target or fails
 * on demand. The tests then go through TableCommandes::appeler. They cover the command list and
 * the refusal of a duplicate name, and argument checks that fail before any callback runs or any
 * file is written. They also cover how checked arguments are passed on, errors from a command that
 * throws, and the enregistrer_fichier_local and ouvrir_url_externe commands. The file tests read
 * back what landed on disk, including the name chosen when the wanted one is taken and two saves
 * racing for one name.
 */
#include "commandes/commandes_hote.hpp"
#include "commandes/noms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

using namespace kalumo;
using namespace kalumo::commandes;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct DossierTemporaire {
    // The loop retries random names until create_directory makes a new folder, so the folder never
    // existed before the test.
    fs::path chemin;
    DossierTemporaire()
    {
        std::random_device alea;
        do
            chemin = fs::temp_directory_path() / ("kalumo-test-" + std::to_string(alea()));
        while (!fs::create_directory(chemin));
    }
    // remove_all takes the folder along with every file the test left in it.
    ~DossierTemporaire() { fs::remove_all(chemin); }
};

std::string lire(fs::path const& chemin)
{
    std::ifstream entree(chemin, std::ios::binary);
    std::ostringstream tampon;
    tampon << entree.rdbuf();
    return tampon.str();
}

// Holds the folder used as the base directory, the targets handed to the opener, a switch that
// makes the opener fail, the count of collaboration calls and the last snapshot text a callback
// received.
struct Banc {
    DossierTemporaire base;
    std::vector<std::string> ouverts;
    bool ouvreur_en_panne = false;
    std::atomic<int> appels_collaboration { 0 };
    std::string instantane;
    TableCommandes table;

    Banc()
    {
        // Eight callbacks in the order ServicesCollaboration takes them; each one bumps
        // appels_collaboration, the first and the fourth also keep the text they receive in
        // instantane, and the first answers with the port as text.
        ServicesCollaboration services {
            [this](std::uint16_t port, std::string const& recu) {
                ++appels_collaboration;
                instantane = recu;
                return Resultat<std::string>(std::to_string(port));
            },
            [this] {
                ++appels_collaboration;
                return Resultat<std::string>("");
            },
            [this] {
                ++appels_collaboration;
                return Resultat<std::string>("{}");
            },
            [this](std::string const& recu) {
                ++appels_collaboration;
                instantane = recu;
                return Resultat<std::string>("{}");
            },
            [this](std::string const&) {
                ++appels_collaboration;
                return Resultat<std::string>("{}");
            },
            [this] {
                ++appels_collaboration;
                return Resultat<std::string>("{}");
            },
            [this](std::string const&) {
                ++appels_collaboration;
                return Resultat<std::string>("");
            },
            [this](std::string const&) {
                ++appels_collaboration;
                return Resultat<std::string>("{}");
            },
        };
        // The base folder is handed over as a function that returns base.chemin; when
        // ouvreur_en_panne is set, the opener fails with the message the url test expects after
        // its prefix.
        auto construite = construire_table_commandes({ services, [this] { return base.chemin; },
            [this](std::string const& cible) -> Resultat<Rien> {
                if (ouvreur_en_panne)
                    return echec("No such file or directory");
                ouverts.push_back(cible);
                return Rien {};
            } });
        table = std::move(construite).valeur();
    }
};

// Arguments for enregistrer_fichier_local in the application folder "KALUMO Sobalo"; opening the
// file after saving is off unless asked for.
json enregistrement(std::string nom, std::string contenu, bool ouvrir = false)
{
    return { { "dossierApp", "KALUMO Sobalo" }, { "nomFichier", nom }, { "contenuBase64", contenu },
        { "ouvrirApres", ouvrir } };
}

} // namespace

TEST(TableCommandes, RegistersTheTwelveCommandsOnce)
{
    Banc banc;
    // Exactly these twelve names in this order, so any command added, removed or renamed shows up
    // here.
    EXPECT_EQ(banc.table.noms(),
        (std::vector<std::string> { "arreter_serveur_wifi", "demarrer_serveur_wifi", "echanger_impressions_wifi",
            "enregistrer_fichier_local", "etat_serveur_wifi", "imprimer_octets", "lister_imprimantes",
            "maj_snapshot_wifi", "ouvrir_url_externe", "publier_changements_wifi", "revoquer_session_wifi",
            "tirer_mutations_wifi" }));
    // Registering a name already in the table fails, and the error names the command.
    auto doublon = banc.table.enregistrer(
        { "etat_serveur_wifi", {}, [](json const&) { return Resultat<json>(json()); } });
    ASSERT_FALSE(doublon.ok());
    EXPECT_EQ(doublon.erreur(), "Commande déjà enregistrée : « etat_serveur_wifi »");
}

TEST(TableCommandes, RejectsBadCallsBeforeAnyCommandRuns)
{
    Banc banc;
    // Ports 70000 and -1 fall outside 0 to 65535, 80.5 and "47820" are not integers, a null token
    // counts as missing, and arguments given as an array, text or number do not form an object.
    struct {
        char const* commande;
        json arguments;
        char const* erreur;
    } const cas[] = {
        { "supprimer_tout", json::object(), "Commande inconnue : « supprimer_tout »." },
        { "demarrer_serveur_wifi", { { "port", 70000 }, { "snapshotJson", "{}" } },
            "Argument « port » de la commande « demarrer_serveur_wifi » hors limites : 70000 (un port va de "
            "0 à 65535)." },
        { "demarrer_serveur_wifi", { { "port", -1 }, { "snapshotJson", "{}" } },
            "Argument « port » de la commande « demarrer_serveur_wifi » hors limites : -1 (un port va de 0 à "
            "65535)." },
        { "demarrer_serveur_wifi", { { "port", 80.5 }, { "snapshotJson", "{}" } },
            "Argument « port » de la commande « demarrer_serveur_wifi » : un nombre entier est attendu." },
        { "demarrer_serveur_wifi", { { "port", "47820" }, { "snapshotJson", "{}" } },
            "Argument « port » de la commande « demarrer_serveur_wifi » : un nombre entier est attendu." },
        { "demarrer_serveur_wifi", { { "snapshotJson", "{}" } },
            "Argument manquant pour la commande « demarrer_serveur_wifi » : « port »." },
        { "demarrer_serveur_wifi", { { "port", 0 } },
            "Argument manquant pour la commande « demarrer_serveur_wifi » : « snapshotJson »." },
        { "demarrer_serveur_wifi", { { "port", 0 }, { "snapshotJson", json::object() } },
            "Argument « snapshotJson » de la commande « demarrer_serveur_wifi » : un texte est attendu." },
        { "maj_snapshot_wifi", json::object(),
            "Argument manquant pour la commande « maj_snapshot_wifi » : « snapshotJson »." },
        { "maj_snapshot_wifi", { { "snapshotJson", 3 } },
            "Argument « snapshotJson » de la commande « maj_snapshot_wifi » : un texte est attendu." },
        { "revoquer_session_wifi", { { "token", nullptr } },
            "Argument manquant pour la commande « revoquer_session_wifi » : « token »." },
        { "revoquer_session_wifi", { { "token", true } },
            "Argument « token » de la commande « revoquer_session_wifi » : un texte est attendu." },
        { "arreter_serveur_wifi", json::array(),
            "Les arguments de la commande « arreter_serveur_wifi » doivent former un objet JSON." },
        { "etat_serveur_wifi", "x",
            "Les arguments de la commande « etat_serveur_wifi » doivent former un objet JSON." },
        { "tirer_mutations_wifi", 1,
            "Les arguments de la commande « tirer_mutations_wifi » doivent former un objet JSON." },
        { "ouvrir_url_externe", json::object(),
            "Argument manquant pour la commande « ouvrir_url_externe » : « url »." },
        { "ouvrir_url_externe", { { "url", json::array() } },
            "Argument « url » de la commande « ouvrir_url_externe » : un texte est attendu." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "nomFichier", "a.pdf" }, { "contenuBase64", "" } },
            "Argument manquant pour la commande « enregistrer_fichier_local » : « ouvrirApres »." },
        { "enregistrer_fichier_local",
            { { "nomFichier", "a.pdf" }, { "contenuBase64", "" }, { "ouvrirApres", false } },
            "Argument manquant pour la commande « enregistrer_fichier_local » : « dossierApp »." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "contenuBase64", "" }, { "ouvrirApres", false } },
            "Argument manquant pour la commande « enregistrer_fichier_local » : « nomFichier »." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "nomFichier", "a.pdf" }, { "ouvrirApres", false } },
            "Argument manquant pour la commande « enregistrer_fichier_local » : « contenuBase64 »." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "nomFichier", "a.pdf" }, { "contenuBase64", "" },
                { "ouvrirApres", "oui" } },
            "Argument « ouvrirApres » de la commande « enregistrer_fichier_local » : un booléen (true ou "
            "false) est attendu." },
        { "enregistrer_fichier_local",
            { { "dossierApp", 1 }, { "nomFichier", "a.pdf" }, { "contenuBase64", "" },
                { "ouvrirApres", false } },
            "Argument « dossierApp » de la commande « enregistrer_fichier_local » : un texte est attendu." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "nomFichier", false }, { "contenuBase64", "" },
                { "ouvrirApres", false } },
            "Argument « nomFichier » de la commande « enregistrer_fichier_local » : un texte est attendu." },
        { "enregistrer_fichier_local",
            { { "dossierApp", "K" }, { "nomFichier", "a.pdf" }, { "contenuBase64", 12 },
                { "ouvrirApres", false } },
            "Argument « contenuBase64 » de la commande « enregistrer_fichier_local » : un texte est "
            "attendu." },
    };
    for (auto const& c : cas) {
        auto const resultat = banc.table.appeler(c.commande, c.arguments);
        ASSERT_FALSE(resultat.ok()) << c.commande << " " << c.arguments.dump();
        EXPECT_EQ(resultat.erreur(), c.erreur) << c.commande << " " << c.arguments.dump();
    }
    // Every check ran before any collaboration callback.
    EXPECT_EQ(banc.appels_collaboration, 0);
    // And before any folder or file was created.
    EXPECT_TRUE(fs::is_empty(banc.base.chemin));
}

TEST(TableCommandes, PassesCheckedArgumentsToTheCommands)
{
    Banc banc;
    // 65535, the top of the port range, is accepted and comes back as the text the callback made
    // from it.
    EXPECT_EQ(
        banc.table.appeler("demarrer_serveur_wifi", { { "port", 65535 }, { "snapshotJson", "{}" } }).valeur(),
        "65535");
    // An argument outside the declared ones is ignored.
    EXPECT_EQ(
        banc.table
            .appeler("demarrer_serveur_wifi", { { "port", 0 }, { "snapshotJson", "{}" }, { "extra", 1 } })
            .valeur(),
        "0");
    // Null arguments are accepted, unlike the array, text or number refused above.
    EXPECT_EQ(banc.table.appeler("arreter_serveur_wifi", nullptr).valeur(), nullptr);
    EXPECT_EQ(banc.table.appeler("etat_serveur_wifi", json::object()).valeur(), "{}");
    EXPECT_EQ(banc.table.appeler("revoquer_session_wifi", { { "token", "ab" } }).valeur(), nullptr);
    // Five accepted calls, five callbacks.
    EXPECT_EQ(banc.appels_collaboration, 5);
}

// snapshotGzip is Base64-decoded, and its raw bytes reach the callback while snapshotJson is
// empty.
TEST(TableCommandes, HandsTheServerACompressedSnapshotDecoded)
{
    Banc banc;
    // "H4sI" is the Base64 of a gzip stream's first bytes; the server reads what follows them.
    ASSERT_TRUE(banc.table.appeler(
        "demarrer_serveur_wifi", { { "port", 0 }, { "snapshotJson", "" }, { "snapshotGzip", "H4sIAA==" } }));
    // The expected bytes include a NUL, so the string is built with an explicit length of 4.
    EXPECT_EQ(banc.instantane, std::string("\x1f\x8b\x08\x00", 4));
    // Without snapshotGzip, the snapshotJson text reaches the callback unchanged.
    ASSERT_TRUE(banc.table.appeler("maj_snapshot_wifi", { { "snapshotJson", "{\"a\":1}" } }));
    EXPECT_EQ(banc.instantane, "{\"a\":1}");

    struct Cas {
        char const* commande;
        json gzip;
        char const* erreur;
    } const refus[] = {
        { "maj_snapshot_wifi", "H4s*", "Argument « snapshotGzip » de la commande « maj_snapshot_wifi » : Caractère base64 invalide." },
        { "demarrer_serveur_wifi", 12, "Argument « snapshotGzip » de la commande « demarrer_serveur_wifi » : un texte est attendu." },
    };
    for (auto const& c : refus) {
        // A decoding or type failure on snapshotGzip is reported with the argument and command
        // names in front of the detail.
        auto r = banc.table.appeler(c.commande, { { "port", 0 }, { "snapshotJson", "" }, { "snapshotGzip", c.gzip } });
        ASSERT_FALSE(r) << c.commande;
        EXPECT_EQ(r.erreur(), c.erreur);
    }
    // Only the two accepted calls reached a callback.
    EXPECT_EQ(banc.appels_collaboration, 2);
}

// An exception thrown by a command becomes an error that names the command, followed by the
// exception's message.
TEST(TableCommandes, ReportsAThrowingCommandAsItsError)
{
    TableCommandes table;
    ASSERT_TRUE(table
                    .enregistrer({ "casse", {},
                        [](json const&) -> Resultat<json> { throw std::runtime_error("boum"); } })
                    .ok());
    EXPECT_EQ(
        table.appeler("casse", json::object()).erreur(), "Erreur interne de la commande « casse » : boum");
}

TEST(EnregistrerFichierLocal, WritesTheDecodedBytesInTheApplicationFolder)
{
    Banc banc;
    // The content holds a CRLF in the middle; it is skipped, and the result decodes to "%PDF-1".
    auto const resultat = banc.table.appeler(
        "enregistrer_fichier_local", enregistrement("rapport final.pdf", "JVBE\r\nRi0x"));
    ASSERT_TRUE(resultat.ok()) << resultat.erreur();
    auto const cible = banc.base.chemin / "KALUMO Sobalo" / "rapport final.pdf";
    // The result is the full path of the written file.
    EXPECT_EQ(resultat.valeur(), cible.string());
    EXPECT_EQ(lire(cible), "%PDF-1");
    // ouvrirApres is false, so the opener is not called.
    EXPECT_TRUE(banc.ouverts.empty());
    // Nothing but the file is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(cible.parent_path()), fs::directory_iterator()), 1);
}

TEST(EnregistrerFichierLocal, UsesTheDefaultsAndNeverReplacesAFile)
{
    Banc banc;
    auto enregistrer = [&](char const* contenu) {
        // An empty dossierApp and the name "..." both fall back to defaults: the folder KALUMO and
        // the name document-kalumo.pdf.
        auto const r = banc.table.appeler("enregistrer_fichier_local",
            { { "dossierApp", "" }, { "nomFichier", "..." }, { "contenuBase64", contenu },
                { "ouvrirApres", false } });
        EXPECT_TRUE(r.ok()) << r.erreur();
        return r.ok() ? r.valeur().get<std::string>() : std::string();
    };
    auto const dossier = banc.base.chemin / "KALUMO";
    EXPECT_EQ(enregistrer("YWJj"), (dossier / "document-kalumo.pdf").string());
    // A taken name gets " (2)", then " (3)", before the extension, and the earlier files keep
    // their content.
    EXPECT_EQ(enregistrer(""), (dossier / "document-kalumo (2).pdf").string());
    EXPECT_EQ(enregistrer("eHl6"), (dossier / "document-kalumo (3).pdf").string());
    EXPECT_EQ(lire(dossier / "document-kalumo.pdf"), "abc");
    // Empty content still writes a file, of zero bytes.
    EXPECT_EQ(fs::file_size(dossier / "document-kalumo (2).pdf"), 0u);
    EXPECT_EQ(lire(dossier / "document-kalumo (3).pdf"), "xyz");
    // No temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 3);
}

TEST(EnregistrerFichierLocal, NamesTheFileAfterItsInstantWhenEveryNumberedNameIsTaken)
{
    Banc banc;
    auto const dossier = banc.base.chemin / "KALUMO Sobalo";
    fs::create_directories(dossier);
    // Fills every numbered name from rank 1 to RANGS_MAX; rank 1 is the plain name, as the later
    // read of "1" from etat.csv shows.
    for (int rang = 1; rang <= RANGS_MAX; ++rang)
        std::ofstream(dossier / nom_numerote("etat.csv", rang)) << rang;

    // Taken before the saves, so neither save's stamp can be earlier.
    auto const avant = std::chrono::system_clock::now();
    auto const premier = banc.table.appeler("enregistrer_fichier_local", enregistrement("etat.csv", "YWJj"));
    auto const second = banc.table.appeler("enregistrer_fichier_local", enregistrement("etat.csv", "eHl6"));
    ASSERT_TRUE(premier.ok()) << premier.erreur();
    ASSERT_TRUE(second.ok()) << second.erreur();
    fs::path const chemins[] = { premier.valeur().get<std::string>(), second.valeur().get<std::string>() };
    // "etat (20261214-153012-345).csv", and " (2)" after it when two saves share the millisecond.
    std::regex const forme(R"(etat \((\d{8}-\d{6}-\d{3})\)( \(2\))?\.csv)");
    std::smatch trouve;
    auto const nom = chemins[0].filename().string();
    ASSERT_TRUE(std::regex_match(nom, trouve, forme)) << nom;
    // nom_horodate("", avant) holds its 19-character stamp starting at the third character;
    // because the digits are fixed-width, comparing the text follows time order.
    EXPECT_GE(trouve[1].str(), nom_horodate("", avant).substr(2, 19));
    EXPECT_NE(chemins[0], chemins[1]);
    EXPECT_EQ(lire(chemins[0]), "abc");
    EXPECT_EQ(lire(chemins[1]), "xyz");
    // The 999 files already there are untouched.
    EXPECT_EQ(lire(dossier / "etat.csv"), "1");
    EXPECT_EQ(lire(dossier / "etat (999).csv"), "999");
    // The RANGS_MAX numbered files plus the two timestamped ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), RANGS_MAX + 2);
}

TEST(EnregistrerFichierLocal, WritesNothingForABadContent)
{
    Banc banc;
    // "-" is outside the Base64 alphabet, so decoding fails before anything is written.
    auto const resultat = banc.table.appeler("enregistrer_fichier_local", enregistrement("a.pdf", "YW-j"));
    ASSERT_FALSE(resultat.ok());
    EXPECT_EQ(resultat.erreur(), "Caractère base64 invalide");
    // Not even the application folder was created.
    EXPECT_TRUE(fs::is_empty(banc.base.chemin));
}

TEST(EnregistrerFichierLocal, ReportsFolderAndFileFailures)
{
    Banc banc;
    // A file in the folder's place makes the folder creation fail.
    std::ofstream(banc.base.chemin / "KALUMO Sobalo") << "un fichier, pas un dossier";
    auto const dossier = banc.table.appeler("enregistrer_fichier_local", enregistrement("a.pdf", "YWJj"));
    ASSERT_FALSE(dossier.ok());
    EXPECT_TRUE(dossier.erreur().starts_with("Création dossier impossible : ")) << dossier.erreur();

    // A folder holding the name counts as a taken name.
    fs::remove(banc.base.chemin / "KALUMO Sobalo");
    fs::create_directories(banc.base.chemin / "KALUMO Sobalo" / "a.pdf");
    auto const fichier = banc.table.appeler("enregistrer_fichier_local", enregistrement("a.pdf", "YWJj"));
    ASSERT_TRUE(fichier.ok()) << fichier.erreur();
    EXPECT_EQ(fichier.valeur(), (banc.base.chemin / "KALUMO Sobalo" / "a (2).pdf").string());
    // The folder that held the name is left as it was.
    EXPECT_TRUE(fs::is_directory(banc.base.chemin / "KALUMO Sobalo" / "a.pdf"));
}

TEST(EnregistrerFichierLocal, OpensTheFileOnRequestAndIgnoresAnOpenerFailure)
{
    Banc banc;
    // "&" and ";" in the name become "_", and the opener receives the full path.
    auto const ouvert
        = banc.table.appeler("enregistrer_fichier_local", enregistrement("a&b;c.pdf", "YWJj", true));
    ASSERT_TRUE(ouvert.ok());
    ASSERT_EQ(banc.ouverts.size(), 1u);
    EXPECT_EQ(banc.ouverts[0], (banc.base.chemin / "KALUMO Sobalo" / "a_b_c.pdf").string());

    banc.ouvreur_en_panne = true;
    // The opener fails, yet the save still succeeds; ouvrir_url_externe, by contrast, reports the
    // same failure.
    EXPECT_TRUE(banc.table.appeler("enregistrer_fichier_local", enregistrement("b.pdf", "YWJj", true)).ok());
}

TEST(EnregistrerFichierLocal, SavesRacingForOneNameEachKeepTheirOwnWholeFile)
{
    Banc banc;
    // "YWFh" is "aaa" and "YmJi" is "bbb".
    auto repeter = [](std::string const& bloc, size_t fois) {
        std::string texte;
        for (size_t i = 0; i < fois; ++i)
            texte += bloc;
        return texte;
    };
    // (1 << 20) / 3 = 349525 blocks of four characters, each decoding to three bytes, gives
    // 1048575 bytes per file.
    auto const contenu_a = repeter("YWFh", (1 << 20) / 3);
    auto const contenu_b = repeter("YmJi", (1 << 20) / 3);
    std::vector<std::string> chemins;
    std::mutex verrou;
    auto enregistrer = [&](std::string const& contenu) {
        auto r = banc.table.appeler("enregistrer_fichier_local", enregistrement("x.csv", contenu));
        std::lock_guard garde(verrou);
        chemins.push_back(r.ok() ? r.valeur().get<std::string>() : r.erreur());
    };
    // Five rounds of two concurrent saves to x.csv make ten saves.
    for (int tour = 0; tour < 5; ++tour) {
        std::thread premier([&] { enregistrer(contenu_a); });
        std::thread second([&] { enregistrer(contenu_b); });
        premier.join();
        second.join();
    }
    auto const dossier = banc.base.chemin / "KALUMO Sobalo";
    // Thread order is not fixed, so both lists are sorted before they are compared.
    std::sort(chemins.begin(), chemins.end());
    std::vector<std::string> attendus { (dossier / "x.csv").string() };
    for (int rang = 2; rang <= 10; ++rang)
        attendus.push_back((dossier / ("x (" + std::to_string(rang) + ").csv")).string());
    std::sort(attendus.begin(), attendus.end());
    // The ten saves took ten distinct names, x.csv and x (2) to x (10), with no name lost or
    // shared.
    EXPECT_EQ(chemins, attendus);
    int de_a = 0;
    for (auto const& chemin : attendus) {
        auto const lu = lire(chemin);
        // Each file is made of one letter only, so no save wrote into another save's file.
        EXPECT_TRUE(lu == std::string(lu.size(), 'a') || lu == std::string(lu.size(), 'b')) << chemin;
        // And each file is whole, 1048575 bytes.
        EXPECT_EQ(lu.size(), (1u << 20) / 3 * 3) << chemin;
        de_a += lu[0] == 'a';
    }
    // In each round, one file came from each content.
    EXPECT_EQ(de_a, 5);
    // No temporary file remains beside the ten.
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 10);
}

TEST(OuvrirUrlExterne, OpensOnlyWhatsAppClickToChatLinks)
{
    Banc banc;
    // The url reaches the opener unchanged, query included.
    auto const accepte
        = banc.table.appeler("ouvrir_url_externe", { { "url", "https://wa.me/22670000000?text=a&b=c" } });
    ASSERT_TRUE(accepte.ok());
    EXPECT_EQ(accepte.valeur(), nullptr);
    ASSERT_EQ(banc.ouverts.size(), 1u);
    EXPECT_EQ(banc.ouverts[0], "https://wa.me/22670000000?text=a&b=c");

    // Refused: an upper-case scheme and host, http, no path after the host, a longer host, the
    // link appearing later in the text, another scheme, an empty url and a leading space.
    for (char const* url :
        { "HTTPS://WA.ME/2267", "http://wa.me/2267", "https://wa.me", "https://wa.me.example/x",
            "https://example.com/https://wa.me/", "file:///etc/passwd", "", " https://wa.me/1" }) {
        auto const refuse = banc.table.appeler("ouvrir_url_externe", { { "url", url } });
        ASSERT_FALSE(refuse.ok()) << url;
        EXPECT_EQ(refuse.erreur(), REFUS_URL) << url;
    }
    // No refused url reached the opener.
    EXPECT_EQ(banc.ouverts.size(), 1u);

    // An opener failure is reported with its own message after "Ouverture externe impossible : ".
    banc.ouvreur_en_panne = true;
    auto const panne = banc.table.appeler("ouvrir_url_externe", { { "url", "https://wa.me/1" } });
    ASSERT_FALSE(panne.ok());
    EXPECT_EQ(panne.erreur(), "Ouverture externe impossible : No such file or directory");
}

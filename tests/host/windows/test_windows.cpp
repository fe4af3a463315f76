#include "commandes/fichiers_liens.hpp"
#include "commandes/noms.hpp"
#include "plateforme/aleatoire.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fenetre_edge.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/systeme_windows.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kalumo;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, with a non-ASCII name, removed at the end.
class DossierEssai {
public:
    // The random hex suffix keeps repeated runs apart, and the "é" makes every path built under
    // this folder non-ASCII. valeur() is taken without checking, so it relies on hex_aleatoire
    // succeeding.
    DossierEssai()
    {
        m_chemin = fs::temp_directory_path() / commandes::chemin_depuis_utf8(
            "kalumo-essai-é-" + plateforme::hex_aleatoire(6).valeur());
        fs::create_directories(m_chemin);
    }
    ~DossierEssai()
    {
        std::error_code ignore;
        // Removal goes through the extended path form because some tests build trees deeper than
        // 260 characters. Errors are swallowed so that the destructor never throws.
        fs::remove_all(fs::path(plateforme::chemin_etendu(m_chemin)), ignore);
    }
    fs::path const& chemin() const { return m_chemin; }

private:
    fs::path m_chemin;
};

// Sets an environment variable for one test and puts the old value back.
class Variable {
public:
    // The old value is read first so the destructor can put it back; 32768 wide characters is the
    // largest size a Windows environment value can take. If GetEnvironmentVariableW returns 0, the
    // variable is treated as absent.
    Variable(wchar_t const* nom, std::optional<std::wstring> valeur)
        : m_nom(nom)
    {
        wchar_t tampon[32768];
        if (DWORD const n = ::GetEnvironmentVariableW(nom, tampon, 32768))
            m_ancienne = std::wstring(tampon, n);
        // Both the system's block and the C library's copy (an empty value removes the variable).
        ::_wputenv_s(nom, valeur ? valeur->c_str() : L"");
    }
    // A variable that was absent is removed again, so later tests see the environment they started
    // with. m_nom keeps the caller's pointer, which must outlive the object; every caller here
    // passes a string literal.
    ~Variable() { ::_wputenv_s(m_nom, m_ancienne ? m_ancienne->c_str() : L""); }

private:
    wchar_t const* m_nom;
    std::optional<std::wstring> m_ancienne;
};

// Reads the whole file in binary mode so that "\r\n" is compared byte for byte. A file that cannot
// be opened yields an empty string instead of an error.
std::string lire(fs::path const& chemin)
{
    std::ifstream entree(fs::path(plateforme::chemin_etendu(chemin)), std::ios::binary);
    std::ostringstream tampon;
    tampon << entree.rdbuf();
    return tampon.str();
}

// Splits the line with the system's own parser, so ligne_de_commande is judged by how a started
// process would really see its arguments. The array is copied, then freed with LocalFree.
std::vector<std::wstring> arguments_lus(std::wstring const& ligne)
{
    int nombre = 0;
    wchar_t** liste = ::CommandLineToArgvW(ligne.c_str(), &nombre);
    std::vector<std::wstring> arguments(liste, liste + nombre);
    ::LocalFree(liste);
    return arguments;
}

fs::path dossier_des_tests()
{
    wchar_t chemin[MAX_PATH];
    ::GetModuleFileNameW(nullptr, chemin, MAX_PATH);
    return fs::path(chemin).parent_path();
}

} // namespace

TEST(FichiersWindows, WritesReplacesAndReadsBackNonAsciiAndLongPaths)
{
    DossierEssai dossier;
    auto const cafe = dossier.chemin() / commandes::chemin_depuis_utf8("Café Ndolé.pdf");
    // Writing twice to the same name checks that an existing file gets replaced; the read-back
    // then shows that the second content won.
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(cafe, "%PDF première"));
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(cafe, "%PDF seconde"));
    EXPECT_EQ(lire(cafe), "%PDF seconde");
    // Only the file itself is left: no temporary file beside it.
    std::vector<std::string> noms;
    // Each name is turned back into UTF-8 by texte_chemin so it can be compared with the literal.
    for (auto const& entree : fs::directory_iterator(dossier.chemin()))
        noms.push_back(commandes::texte_chemin(entree.path().filename()));
    EXPECT_EQ(noms, std::vector<std::string> { "Café Ndolé.pdf" });

    // Deeper than the 260 characters of the old limit.
    auto profond = dossier.chemin();
    // Each level adds 47 characters ("dossier numéro N" is 16, plus 30 x and a separator), so
    // eight levels add 376, well past 260.
    for (int i = 0; i < 8; ++i)
        profond /= commandes::chemin_depuis_utf8("dossier numéro " + std::to_string(i) + std::string(30, 'x'));
    ASSERT_GT(profond.native().size(), 300u);
    ASSERT_TRUE(plateforme::creer_dossier(profond));
    // creer_dossier also succeeds when the folder already exists.
    ASSERT_TRUE(plateforme::creer_dossier(profond)); // already there
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(profond / "long.csv", "a;b\r\n"));
    EXPECT_EQ(lire(profond / "long.csv"), "a;b\r\n");
}

TEST(FichiersWindows, FailsWithTheSystemText)
{
    DossierEssai dossier;
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(dossier.chemin() / "fichier", "x"));
    // A file stands where a folder is asked for.
    EXPECT_FALSE(plateforme::creer_dossier(dossier.chemin() / "fichier" / "sous"));
    // The parent folder "absent" is never created, so the write must fail and return a non-empty
    // message.
    auto ecrit = plateforme::ecrire_fichier_atomique(dossier.chemin() / "absent" / "x.pdf", "x");
    ASSERT_FALSE(ecrit);
    EXPECT_FALSE(ecrit.erreur().empty());
}

TEST(FichiersWindows, SaveCommandWritesUnderANonAsciiUserFolder)
{
    DossierEssai dossier;
    auto const profil = dossier.chemin() / commandes::chemin_depuis_utf8("Aïcha N'Diaye");
    // Pointing USERPROFILE at the test folder makes dossier_de_base resolve to its Documents
    // subfolder, as the next check confirms.
    Variable userprofile(L"USERPROFILE", profil.native());
    auto const base = commandes::dossier_de_base(plateforme::environnement_dossiers());
    EXPECT_EQ(base, profil / "Documents");
    std::string ouvert;
    // The callback receives the path that would be opened. The test records it instead of opening
    // anything and checks that it matches the returned path.
    auto chemin = commandes::enregistrer_fichier_local({ "KALUMO Sobalo", "CON.pdf", "JVBERg==", true }, base,
        [&](std::string const& cible) {
            ouvert = cible;
            return Resultat<Rien>(Rien {});
        });
    ASSERT_TRUE(chemin) << chemin.erreur();
    // CON is a reserved device name on Windows, so the saved name gets a leading underscore while
    // the folder name is kept as given.
    EXPECT_EQ(chemin.valeur(), commandes::texte_chemin(profil / "Documents" / "KALUMO Sobalo" / "_CON.pdf"));
    EXPECT_EQ(ouvert, chemin.valeur());
    EXPECT_EQ(lire(commandes::chemin_depuis_utf8(chemin.valeur())), "%PDF");
    // A second save of the name takes the next free one and leaves the first file alone.
    auto second = commandes::enregistrer_fichier_local({ "KALUMO Sobalo", "CON.pdf", "YWJj", false }, base,
        [](std::string const&) { return Resultat<Rien>(Rien {}); });
    // Numbering of a taken name starts at (2), placed before the extension, and the earlier file's
    // content is left unchanged.
    ASSERT_TRUE(second) << second.erreur();
    EXPECT_EQ(second.valeur(), commandes::texte_chemin(profil / "Documents" / "KALUMO Sobalo" / "_CON (2).pdf"));
    EXPECT_EQ(lire(commandes::chemin_depuis_utf8(chemin.valeur())), "%PDF");
    EXPECT_EQ(lire(commandes::chemin_depuis_utf8(second.valeur())), "abc");
}

TEST(DossiersWindows, ComeFromLocalAppDataAndUserProfile)
{
    Variable local(L"LOCALAPPDATA", L"C:\\Users\\Aïcha\\AppData\\Local");
    Variable profil(L"USERPROFILE", L"C:\\Users\\Aïcha");
    auto const env = plateforme::environnement_dossiers();
    EXPECT_EQ(env.localappdata, "C:\\Users\\Aïcha\\AppData\\Local");
    EXPECT_EQ(env.userprofile, "C:\\Users\\Aïcha");
    EXPECT_FALSE(env.temporaire.empty());
    // Documents is derived from USERPROFILE, and the data folder is LOCALAPPDATA plus
    // "com.kalumo.sobalo".
    EXPECT_EQ(commandes::dossier_de_base(env).native(), L"C:\\Users\\Aïcha\\Documents");
    EXPECT_EQ(plateforme::dossier_donnees_application().native(), L"C:\\Users\\Aïcha\\AppData\\Local\\com.kalumo.sobalo");
    {
        // Without the variables: the system's own folders.
        Variable sans_local(L"LOCALAPPDATA", std::nullopt);
        Variable sans_profil(L"USERPROFILE", std::nullopt);
        // Only the shape is checked here, since the system's folders differ between machines.
        auto const systeme = plateforme::environnement_dossiers();
        EXPECT_FALSE(systeme.userprofile);
        EXPECT_EQ(plateforme::dossier_donnees_application().filename(), "com.kalumo.sobalo");
        EXPECT_TRUE(plateforme::dossier_donnees_application().is_absolute());
    }
}

TEST(DossiersWindows, VariablesAreReadInUtf16)
{
    // Not representable in the ANSI code page: only the wide environment keeps it.
    Variable local(L"LOCALAPPDATA", L"C:\\Users\\Ngozi \u0186kafor\\AppData\\Local");
    // dossier_variable takes the variable name in UTF-8 and returns a path. An unset variable
    // gives nullopt rather than an empty path.
    EXPECT_EQ(commandes::dossier_variable("LOCALAPPDATA")->native(), L"C:\\Users\\Ngozi \u0186kafor\\AppData\\Local");
    EXPECT_EQ(commandes::dossier_variable("KALUMO_ABSENTE"), std::nullopt);
}

TEST(AleatoireWindows, GivesFreshBytes)
{
    // 32 bytes give 64 hex characters. Two equal draws are vanishingly unlikely, so inequality
    // shows the bytes are not fixed.
    auto a = plateforme::hex_aleatoire(32);
    auto b = plateforme::hex_aleatoire(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.valeur().size(), 64u);
    EXPECT_NE(a.valeur(), b.valeur());
}

TEST(Edge, FoundInTheRegistryElseInTheStandardFolders)
{
    DossierEssai dossier;
    // The fake install only needs a file at the expected place, not a runnable program.
    // ProgramFiles points at a folder that is never created, so only the x86 location can match.
    auto const programmes = dossier.chemin() / "Program Files (x86)";
    auto const edge = programmes / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    ASSERT_TRUE(plateforme::creer_dossier(edge.parent_path()));
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(edge, "MZ"));
    Variable x86(L"ProgramFiles(x86)", programmes.native());
    Variable autres(L"ProgramFiles", (dossier.chemin() / "vide").native());
    EXPECT_EQ(plateforme::trouver_edge(plateforme::emplacements_edge()), edge);

    // An App Paths entry (quoted, as some installers write it) comes first; one that points nowhere
    // is passed over.
    auto const autre = dossier.chemin() / "Edge ailleurs" / "msedge.exe";
    ASSERT_TRUE(plateforme::creer_dossier(autre.parent_path()));
    ASSERT_TRUE(plateforme::ecrire_fichier_atomique(autre, "MZ"));
    wchar_t const* const cle = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    auto const ecrire_cle = [&](fs::path const& valeur) {
        std::wstring const texte = L"\"" + valeur.native() + L"\"";
        // The size is in bytes and includes the terminating null, as REG_SZ expects.
        return ::RegSetKeyValueW(HKEY_CURRENT_USER, cle, nullptr, REG_SZ, texte.c_str(),
            static_cast<DWORD>((texte.size() + 1) * sizeof(wchar_t)));
    };
    ASSERT_EQ(ecrire_cle(autre), ERROR_SUCCESS);
    EXPECT_EQ(plateforme::trouver_edge(plateforme::emplacements_edge()), autre);
    ASSERT_EQ(ecrire_cle(dossier.chemin() / "supprimé" / "msedge.exe"), ERROR_SUCCESS);
    EXPECT_EQ(plateforme::trouver_edge(plateforme::emplacements_edge()), edge);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, cle);

    // With ProgramFiles(x86) removed and LOCALAPPDATA pointing at a folder that does not exist,
    // every location the test controls is empty.
    Variable sans_x86(L"ProgramFiles(x86)", std::nullopt);
    Variable sans_local(L"LOCALAPPDATA", (dossier.chemin() / "vide").native());
    EXPECT_EQ(plateforme::trouver_edge(plateforme::emplacements_edge()), std::nullopt);
}

TEST(Edge, CommandLineGivesBackEachArgument)
{
    fs::path const edge = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
    fs::path const profil = L"C:\\Users\\Aïcha\\AppData\\Local\\com.kalumo.sobalo\\navigateur";
    // Only the executable is quoted, because its path holds spaces; arguments without spaces stay
    // bare, in the order shown.
    auto const ligne = plateforme::ligne_de_commande(edge, plateforme::arguments_edge("http://127.0.0.1:47830/", profil));
    EXPECT_EQ(ligne,
        L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" --app=http://127.0.0.1:47830/ "
        L"--user-data-dir=C:\\Users\\Aïcha\\AppData\\Local\\com.kalumo.sobalo\\navigateur "
        L"--window-size=1200,800 --no-first-run");

    // Spaces, quotes and backslashes before a quote or at the end.
    std::vector<std::wstring> const difficiles = { L"--user-data-dir=C:\\Users\\A N'Diaye\\nav", L"",
        L"a\"b", L"fin\\", L"C:\\dossier avec espace\\", L"\\\\\"x", L"tab\there" };
    // Under the system parser, an empty argument survives only as a pair of quotes, and
    // backslashes count as escapes only when a quote follows. The round trip must therefore give
    // back each awkward value exactly.
    auto const lus = arguments_lus(plateforme::ligne_de_commande(edge, difficiles));
    // There is one entry more than the list, because the executable path comes first.
    ASSERT_EQ(lus.size(), difficiles.size() + 1);
    EXPECT_EQ(lus[0], edge.native());
    for (std::size_t i = 0; i < difficiles.size(); ++i)
        EXPECT_EQ(lus[i + 1], difficiles[i]) << i;
}

TEST(Edge, StartsTheBrowserAndWaitsForItsProfile)
{
    DossierEssai dossier;
    auto const sortie = dossier.chemin() / "ligne.txt";
    Variable variable(L"KALUMO_FAUX_EDGE_SORTIE", sortie.native());
    auto const profil = dossier.chemin() / commandes::chemin_depuis_utf8("profil é");
    ASSERT_TRUE(plateforme::creer_dossier(profil));

    // The profile stays in use by another process for a moment after the started one ends: the wait
    // lasts until it is free.
    HANDLE verrou = ::CreateFileW((profil / "lockfile").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    // Share mode 0 holds the file exclusively, standing in for another process still using the
    // profile. libere is set before the handle closes, so it is already true once the wait has
    // seen the lock released after 1.5 s.
    ASSERT_NE(verrou, INVALID_HANDLE_VALUE);
    std::atomic<bool> libere { false };
    std::thread liberation([verrou, &libere] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        libere = true;
        ::CloseHandle(verrou);
    });
    auto fenetre = plateforme::lancer_edge(dossier_des_tests() / FAUX_EDGE, "http://127.0.0.1:47830/", profil);
    ASSERT_TRUE(fenetre) << fenetre.erreur();
    plateforme::attendre_fermeture(fenetre.valeur());
    EXPECT_TRUE(libere);
    liberation.join();

    auto const lus = arguments_lus(plateforme::texte_large(lire(sortie)));
    ASSERT_EQ(lus.size(), 5u);
    EXPECT_EQ(lus[1], L"--app=http://127.0.0.1:47830/");
    EXPECT_EQ(lus[2], L"--user-data-dir=" + profil.native());

    // Starting an executable that does not exist makes lancer_edge fail.
    EXPECT_FALSE(plateforme::lancer_edge(dossier.chemin() / "absent.exe", "http://127.0.0.1:1/", profil));
}

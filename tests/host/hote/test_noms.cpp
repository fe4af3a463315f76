/*
 * Tests the helpers that turn user-given names into file names and pick folders. nettoyer_nom
 * reduces a name to one path component that Windows also opens as a plain file, and nom_numerote
 * and nom_horodate put a rank or a UTC instant before the last extension. dossier_de_base and
 * dossier_documents choose a base folder from environment values given as plain arguments, so no
 * real environment is read. The UTF-8 helpers must round-trip paths and replace bytes that are not
 * UTF-8.
 */
#include "commandes/noms.hpp"
#include "plateforme/dossiers.hpp"

#include <gtest/gtest.h>

using namespace kalumo::commandes;
namespace fs = std::filesystem;

TEST(NettoyerNom, KeepsOneSafePathComponent)
{
    struct {
        char const* nom;
        char const* attendu;
    } const cas[] = {
        { "rapport final.pdf", "rapport final.pdf" },
        { "a/b:c.pdf", "a_b_c.pdf" },
        { ".env.", "env" },
        { "../x", "_x" },
        { "..\\x", "_x" },
        { "Pièce.pdf", "Pi_ce.pdf" }, // one "_" for a two-byte character
        { "plat 🍲.pdf", "plat _.pdf" }, // and for a four-byte one
        { "  espaces  .pdf  ", "espaces  .pdf" },
        { " . caché. ", " cach_" },
        { "tab\there", "tab_here" },
        { "KALUMO Sobalo", "KALUMO Sobalo" },
        { "C:\\Windows", "C__Windows" },
        { "", "document-kalumo.pdf" },
        { "...", "document-kalumo.pdf" },
        { "   ", "document-kalumo.pdf" },
        { "a..b.pdf", "document-kalumo.pdf" },
        { "..a..", "a" },
        { "a...", "a" },
        // What Windows would drop at the end, or open as a device instead of a file.
        { "a. .", "a" },
        { "rapport . ", "rapport" },
        { "CON", "_CON" },
        { "con.pdf", "_con.pdf" },
        { "Nul .tar.gz", "_Nul .tar.gz" },
        { "COM1.csv", "_COM1.csv" },
        { "lpt9", "_lpt9" },
        { "aux.", "_aux" },
        { "COM10.pdf", "COM10.pdf" },
        { "CONSOLE.pdf", "CONSOLE.pdf" },
        { "COM¹.pdf", "COM_.pdf" },
        { "ma CON.pdf", "ma CON.pdf" },
    };
    // As the cases show, leading and trailing dots and spaces are trimmed before an inner .. is
    // checked, so ..a.. keeps a while a..b.pdf falls back to the default name. A device name such
    // as CON or COM1 before the first dot, even followed by spaces, gets a leading underscore, but
    // COM10, CONSOLE and ma CON do not.
    for (auto const& c : cas)
        EXPECT_EQ(nettoyer_nom(c.nom, FICHIER_PAR_DEFAUT), c.attendu) << "nom : " << c.nom;
    // The second argument is the fallback used when nothing is left, here the folder default
    // instead of the file default.
    EXPECT_EQ(nettoyer_nom("", DOSSIER_PAR_DEFAUT), "KALUMO");
    // Two bytes that are not UTF-8 give one underscore each.
    EXPECT_EQ(nettoyer_nom("\xff\xfe", DOSSIER_PAR_DEFAUT), "__");
}

TEST(NomNumerote, PutsTheRankBeforeTheExtension)
{
    struct {
        char const* nom;
        int rang;
        char const* attendu;
    } const cas[] = {
        { "module1-13-12-2026.csv", 1, "module1-13-12-2026.csv" },
        { "module1-13-12-2026.csv", 2, "module1-13-12-2026 (2).csv" },
        { "rapport final.pdf", 13, "rapport final (13).pdf" },
        { "archive.tar.gz", 3, "archive.tar (3).gz" },
        { "notes", 2, "notes (2)" },
        { ".profil", 2, ".profil (2)" },
    };
    // The rank goes before the last dot only, and rank 1 leaves the name unchanged. A name whose
    // only dot is its first character counts as having no extension, as .profil shows.
    for (auto const& c : cas)
        EXPECT_EQ(nom_numerote(c.nom, c.rang), c.attendu) << c.nom << " " << c.rang;
}

TEST(NomHorodate, PutsTheInstantInUtcBeforeTheExtension)
{
    using namespace std::chrono;
    // 14 December 2026, 15:30:12.345 UTC.
    auto const instant = sys_days { year { 2026 } / 12 / 14 } + hours { 15 } + minutes { 30 } + seconds { 12 }
        + milliseconds { 345 };
    struct {
        char const* nom;
        char const* attendu;
    } const cas[] = {
        { "etat.pdf", "etat (20261214-153012-345).pdf" },
        { "archive.tar.gz", "archive.tar (20261214-153012-345).gz" },
        { "notes", "notes (20261214-153012-345)" },
        { ".profil", ".profil (20261214-153012-345)" },
    };
    for (auto const& c : cas)
        EXPECT_EQ(nom_horodate(c.nom, instant), c.attendu) << c.nom;
    // Hours, minutes and seconds are padded to two digits and milliseconds to three, so 7 ms gives
    // 007 and midnight gives 000000.
    EXPECT_EQ(nom_horodate("a.csv", sys_days { year { 2027 } / 1 / 2 } + milliseconds { 7 }),
        "a (20270102-000000-007).csv");
}

TEST(DossierDeBase, PrefersTheWindowsVariablesThenThePlatformFolders)
{
    struct {
        char const* titre;
        EnvironnementDossiers env;
        fs::path attendu;
    } const cas[] = {
        { "USERPROFILE", { "C:\\Users\\u", "/l", fs::path("/d"), "/tmp" },
            fs::path("C:\\Users\\u") / "Documents" },
        { "USERPROFILE not UTF-8", { "/home/\xff", "/l", fs::path("/d"), "/tmp" }, "/l" },
        { "empty USERPROFILE", { "", std::nullopt, fs::path("/d"), "/tmp" }, "/d" },
        { "LOCALAPPDATA", { std::nullopt, "/l", fs::path("/d"), "/tmp" }, "/l" },
        { "documents", { std::nullopt, std::nullopt, fs::path("/home/u/Documents"), "/tmp" },
            "/home/u/Documents" },
        { "nothing", { std::nullopt, std::nullopt, std::nullopt, "/tmp" }, "/tmp" },
    };
    // Order tried: USERPROFILE plus Documents when it is set, non-empty and valid UTF-8, then
    // LOCALAPPDATA as is, then the platform documents folder, then the temporary folder.
    for (auto const& c : cas)
        EXPECT_EQ(dossier_de_base(c.env), c.attendu) << c.titre;
}

TEST(Chemins, ReadAndWriteUtf8OnEverySystem)
{
    auto const chemin = chemin_depuis_utf8("Aïcha/Café Ndolé.pdf");
    EXPECT_EQ(texte_chemin(chemin), "Aïcha/Café Ndolé.pdf");
    EXPECT_EQ(texte_chemin(chemin.filename()), "Café Ndolé.pdf");
    // A byte that is not UTF-8 comes back as the replacement character.
    EXPECT_EQ(texte_chemin(chemin_depuis_utf8("a\xff")), "a\xEF\xBF\xBD");
#ifdef _WIN32
    // Not the ANSI code page: the wide name Windows receives is the one typed.
    EXPECT_EQ(chemin.filename().native(), L"Café Ndolé.pdf");
    EnvironnementDossiers env { "C:\\Users\\Aïcha", std::nullopt, std::nullopt, "C:\\Temp" };
    // A non-ASCII USERPROFILE keeps its characters in the native wide path.
    EXPECT_EQ(dossier_de_base(env).native(), L"C:\\Users\\Aïcha\\Documents");
#endif
}

#ifndef _WIN32
TEST(DossierDocuments, ReadsTheXdgSettingElseHomeDocuments)
{
    using kalumo::plateforme::dossier_documents;
    std::string const home = "/home/awa";
    EXPECT_EQ(dossier_documents(home, std::nullopt, std::nullopt), fs::path("/home/awa/Documents"));
    // An absolute second argument is used as is; a relative one, as two lines below, is ignored in
    // favour of home/Documents.
    EXPECT_EQ(dossier_documents(home, "/data/docs", std::nullopt), fs::path("/data/docs"));
    // In the settings text, comment lines are skipped and $HOME is replaced by the home folder.
    EXPECT_EQ(dossier_documents(home, std::nullopt, "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n"),
        fs::path("/home/awa/Mes documents"));
    // A folder turned off by xdg-user-dirs points at $HOME itself: files never go loose there.
    EXPECT_EQ(dossier_documents(home, std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"),
        fs::path("/home/awa/Documents"));
    EXPECT_EQ(dossier_documents(home, "relatif", std::nullopt), fs::path("/home/awa/Documents"));
    EXPECT_EQ(
        dossier_documents(std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"), std::nullopt);
}
#endif

TEST(TexteUtf8, ReplacesWhatIsNotUtf8)
{
    EXPECT_EQ(texte_utf8("/home/é"), "/home/é");
    EXPECT_EQ(texte_utf8("/home/\xff/x"), "/home/\xEF\xBF\xBD/x");
    // A truncated multi-byte sequence becomes a single replacement character.
    EXPECT_EQ(texte_utf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_FALSE(utf8_valide("\xED\xA0\x80")); // a lone surrogate
    EXPECT_TRUE(utf8_valide("Pièce"));
}

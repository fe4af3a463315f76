/*
 * Tests the embedded resource store. Every file under the built interface folder must read back
 * byte for byte, with or without its leading slash, and the entry count must equal the number of
 * files on disk. Hand-built entry tables then check which path is served for a request, including
 * the retry with .html and the fallback to /index.html. They also check that data which fails to
 * decompress gives no value. Last, the content type is checked against the file extension.
 */
#include "ressources/magasin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kalumo::ressources;
namespace fs = std::filesystem;

TEST(MagasinRessources, HoldsEveryBuiltFileIdenticalAfterDecompression)
{
    auto const& magasin = MagasinRessources::embarque();
    fs::path const racine = KALUMO_INTERFACE;
    size_t fichiers = 0;
    for (auto const& entree : fs::recursive_directory_iterator(racine)) {
        if (!entree.is_regular_file())
            continue;
        ++fichiers;
        // Store keys are the path relative to the interface folder, with forward slashes and a
        // leading slash, so racine/assets/a.js becomes /assets/a.js.
        auto const chemin = "/" + fs::relative(entree.path(), racine).generic_string();
        std::ifstream flux(entree.path(), std::ios::binary);
        std::ostringstream attendu;
        attendu << flux.rdbuf();
        auto const lu = magasin.lire(chemin);
        ASSERT_TRUE(lu.has_value()) << chemin;
        EXPECT_EQ(*lu, attendu.str()) << chemin;
        // Dropping the leading slash must give back the same optional, so lire takes both forms.
        EXPECT_EQ(magasin.lire(chemin.substr(1)), lu) << "sans barre : " << chemin;
    }
    EXPECT_GT(fichiers, 0u);
    // Equal counts mean the store holds no entry beyond the files found on disk.
    EXPECT_EQ(magasin.entrees().size(), fichiers);
    EXPECT_TRUE(magasin.lire("/index.html").has_value());
    EXPECT_FALSE(magasin.lire("/absent.js").has_value());
    // A path with a .. segment finds nothing, even though it would resolve to an existing file.
    EXPECT_FALSE(magasin.lire("/assets/../index.html").has_value());
}

TEST(MagasinRessources, ServesTheWindowWithTheHtmlRetryAndTheEntryPageFallback)
{
    static EntreeMagasin const entrees[] = {
        { "/aide.html", 0, {} },
        { "/assets/app.js", 0, {} },
        { "/index.html", 0, {} },
    };
    MagasinRessources const magasin(entrees);
    struct {
        char const* demande;
        char const* servi;
    } const cas[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/assets/app.js", "/assets/app.js" },
        { "/aide", "/aide.html" },
        { "/rejoindre-equipe", "/index.html" },
        { "/assets/absent.js", "/index.html" },
    };
    // An unknown path without extension and a missing asset both fall back to /index.html, while
    // /aide gains .html because /aide.html is in the table.
    for (auto const& c : cas)
        EXPECT_EQ(chemin_servi(magasin, c.demande), c.servi) << c.demande;

    static EntreeMagasin const sans_entree[] = { { "/a.js", 0, {} } };
    // With no /index.html in the table the fallback has nothing to serve, so the result is empty.
    EXPECT_EQ(chemin_servi(MagasinRessources(sans_entree), "/b"), std::nullopt);
}

TEST(MagasinRessources, RefusesDamagedData)
{
    // These bytes are not valid Brotli, so lire gives no value rather than partial or garbled
    // output.
    static EntreeMagasin const entrees[] = { { "/x.js", 10, "pas du brotli" } };
    EXPECT_EQ(MagasinRessources(entrees).lire("/x.js"), std::nullopt);
}

TEST(TypeContenu, FollowsTheExtension)
{
    EXPECT_EQ(type_contenu("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(type_contenu("/assets/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(type_contenu("/icones/menu.svg"), "image/svg+xml");
    EXPECT_EQ(type_contenu("/sans-extension"), "application/octet-stream");
}

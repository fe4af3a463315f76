/*
 * Serves the embedded files from a table sorted by path. trouver finds an entry by binary search,
 * and lire decompresses that entry with Brotli into a buffer of its recorded size. chemin_servi
 * chooses which stored path answers a request, and type_contenu gives the media type from the
 * extension. The store keeps only a span, so the table it views must outlive it.
 */
#include "ressources/magasin.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace kalumo::ressources {

MagasinRessources::MagasinRessources(std::span<EntreeMagasin const> entrees)
    : m_entrees(entrees)
{
}

MagasinRessources const& MagasinRessources::embarque()
{
    // Built once, on first use, over the generated table.
    static MagasinRessources const magasin(entrees_embarquees());
    return magasin;
}

EntreeMagasin const* MagasinRessources::trouver(std::string_view chemin) const
{
    // Declared outside the if because chemin views this copy after the reassignment: "index.html"
    // is searched as "/index.html".
    std::string avec_barre;
    if (!chemin.starts_with('/')) {
        avec_barre = "/" + std::string(chemin);
        chemin = avec_barre;
    }
    // The binary search relies on the table being sorted by the same byte-wise order as
    // string_view comparison.
    auto const it = std::lower_bound(m_entrees.begin(), m_entrees.end(), chemin,
        [](EntreeMagasin const& e, std::string_view c) { return e.chemin < c; });
    // lower_bound gives the first entry not less than the path, so equality must still be checked.
    if (it == m_entrees.end() || it->chemin != chemin)
        return nullptr;
    return &*it;
}

std::optional<std::string> MagasinRessources::lire(std::string_view chemin) const
{
    auto const* entree = trouver(chemin);
    if (!entree)
        return std::nullopt;
    // The output buffer has the recorded uncompressed size. taille goes in as the capacity and
    // comes back as the bytes written.
    std::string brut(entree->taille, '\0');
    size_t taille = brut.size();
    auto const resultat = BrotliDecoderDecompress(entree->compresse.size(),
        reinterpret_cast<uint8_t const*>(entree->compresse.data()), &taille,
        reinterpret_cast<uint8_t*>(brut.data()));
    // A decoding failure, or output shorter than recorded, gives nothing, so a damaged file is
    // never served partly.
    if (resultat != BROTLI_DECODER_RESULT_SUCCESS || taille != entree->taille)
        return std::nullopt;
    return brut;
}

std::optional<std::string> chemin_servi(MagasinRessources const& magasin, std::string_view chemin_demande)
{
    // The root, empty or "/", becomes "/index.html".
    std::string chemin(chemin_demande.empty() || chemin_demande == "/" ? "/index.html" : chemin_demande);
    if (!chemin.starts_with('/'))
        chemin.insert(0, "/");
    // Tried in order: "/menu" if stored, else "/menu.html", else "/index.html", so an interface
    // route like "/tables/3" gets the index page.
    for (auto const& candidat : { chemin, chemin + ".html", std::string("/index.html") }) {
        if (magasin.trouver(candidat))
            return candidat;
    }
    return std::nullopt;
}

std::string_view type_contenu(std::string_view chemin)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types { {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".ico", "image/x-icon" },
        { ".json", "application/json; charset=utf-8" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".ttf", "font/ttf" },
    } };
    // The first matching suffix wins, and the comparison is case-sensitive, so "logo.PNG" falls
    // through.
    for (auto const& [extension, type] : types) {
        if (chemin.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace kalumo::ressources

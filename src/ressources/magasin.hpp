#pragma once

// The embedded asset store: every file of the built interface, Brotli-compressed inside the executable
// and found by its path from the site root ("/index.html", "/assets/index-abc.js").

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalumo::ressources {

struct EntreeMagasin {
    std::string_view chemin;
    std::size_t taille;
    std::string_view compresse;
};

// The table written by the build-time generator, sorted by path.
std::span<EntreeMagasin const> entrees_embarquees();

class MagasinRessources {
public:
    explicit MagasinRessources(std::span<EntreeMagasin const> entrees);

    // The store compiled into this executable.
    static MagasinRessources const& embarque();

    // The entry of a path, with or without its leading "/"; nothing for an unknown path.
    EntreeMagasin const* trouver(std::string_view chemin) const;

    // The decompressed bytes of a file, or nothing when the path is unknown or its data is damaged.
    std::optional<std::string> lire(std::string_view chemin) const;

    std::span<EntreeMagasin const> entrees() const { return m_entrees; }

private:
    std::span<EntreeMagasin const> m_entrees;
};

// What the window serves for a requested path: the root gives "/index.html", an unknown path is tried
// again with ".html" appended and then falls back to "/index.html". Nothing when even that is missing.
std::optional<std::string> chemin_servi(MagasinRessources const& magasin, std::string_view chemin_demande);

// The media type announced for a path, from its extension.
std::string_view type_contenu(std::string_view chemin);

} // namespace kalumo::ressources

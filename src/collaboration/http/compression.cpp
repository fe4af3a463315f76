#include "collaboration/http/compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace kalumo::http {

namespace {

    std::string minuscules(std::string_view texte)
    {
        std::string resultat(texte);
        std::transform(resultat.begin(), resultat.end(), resultat.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return resultat;
    }

    std::string_view sans_blancs(std::string_view texte)
    {
        while (!texte.empty() && (texte.front() == ' ' || texte.front() == '\t'))
            texte.remove_prefix(1);
        while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t'))
            texte.remove_suffix(1);
        return texte;
    }

    // "gzip;q=0", "gzip; q=0.000": refused by the client.
    bool qualite_nulle(std::string_view parametres)
    {
        auto q = parametres.find("q=");
        if (q == std::string_view::npos)
            return false;
        auto valeur = sans_blancs(parametres.substr(q + 2));
        return !valeur.empty() && valeur.find_first_not_of("0.") == std::string_view::npos;
    }

} // namespace

bool accepte_gzip(Requete const& requete)
{
    auto valeur = requete.entete("Accept-Encoding");
    if (!valeur)
        return false;
    auto liste = minuscules(*valeur);
    std::string_view reste = liste;
    while (!reste.empty()) {
        auto virgule = reste.find(',');
        auto element = reste.substr(0, virgule);
        reste = virgule == std::string_view::npos ? std::string_view {} : reste.substr(virgule + 1);
        auto point_virgule = element.find(';');
        auto codage = sans_blancs(element.substr(0, point_virgule));
        auto parametres
            = point_virgule == std::string_view::npos ? std::string_view {} : element.substr(point_virgule);
        if ((codage == "gzip" || codage == "x-gzip" || codage == "*") && !qualite_nulle(parametres))
            return true;
    }
    return false;
}

std::optional<std::string> gzip(std::string_view octets)
{
    z_stream flux {};
    // 15 bits of window, +16 for the gzip wrapper; level 6 is zlib's usual balance.
    if (deflateInit2(&flux, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string sortie;
    sortie.resize(deflateBound(&flux, static_cast<uLong>(octets.size())));
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
    flux.avail_in = static_cast<uInt>(octets.size());
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux.avail_out = static_cast<uInt>(sortie.size());
    auto code = deflate(&flux, Z_FINISH);
    auto ecrits = flux.total_out;
    deflateEnd(&flux);
    if (code != Z_STREAM_END)
        return std::nullopt;
    sortie.resize(ecrits);
    return sortie;
}

void compresser_reponse(Reponse& reponse)
{
    if (reponse.corps.size() < TAILLE_MIN_COMPRESSION)
        return;
    for (auto const& [nom, valeur] : reponse.entetes)
        if (minuscules(nom) == "content-encoding")
            return;
    // A single deflate call takes at most 4 GiB; no answer of this server comes near.
    if (reponse.corps.size() > 0xFFFF'FFFFu)
        return;
    auto compresse = gzip(reponse.corps);
    if (!compresse)
        return;
    reponse.corps = std::move(*compresse);
    reponse.entetes.emplace_back("Content-Encoding", "gzip");
    reponse.entetes.emplace_back("Vary", "Accept-Encoding");
}

} // namespace kalumo::http

/*
 * Gzip for HTTP answers, built on zlib's raw deflate with the gzip header and trailer written
 * here. accepte_gzip reads the request's Accept-Encoding and compresser_reponse compresses a large
 * enough body that has no encoding yet. A stream can also be made in two parts: commencer_gzip
 * compresses a shared start once, ending on a byte boundary without a final block, and finir_gzip
 * appends each answer's end with its final block and a trailer covering both parts; gzip is the
 * case with an empty start.
 */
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
        // Only zeros and dots make a zero quality: "q=0.000" is refused, while "q=0.5" and an
        // empty value after "q=" are not.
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
    // Walks the comma-separated list element by element: for "GZIP;q=0, br" the lowercased gzip
    // element carries q=0 and br is another coding, so the answer is false.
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

namespace {

    // The fixed header of the streams made here: no name, no time, deflate, unknown system.
    constexpr unsigned char TETE_GZIP[] = { 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff };

    // Appends the raw deflate blocks of `octets` to `sortie`: Z_SYNC_FLUSH ends on a byte boundary
    // without the final block, Z_FINISH with it. Level 6, zlib's usual balance.
    bool deflater(std::string_view octets, int vidage, std::string& sortie)
    {
        z_stream flux {};
        // Window bits of -15 give raw deflate, without zlib's own header and trailer, since the
        // gzip framing is written by the callers here.
        if (deflateInit2(&flux, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        auto const debut = sortie.size();
        // The output is sized with deflateBound plus slack so that one deflate call takes all the
        // input; a call that runs out of room counts as a failure.
        sortie.resize(debut + deflateBound(&flux, static_cast<uLong>(octets.size())) + 16);
        flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
        flux.avail_in = static_cast<uInt>(octets.size());
        flux.next_out = reinterpret_cast<Bytef*>(sortie.data() + debut);
        flux.avail_out = static_cast<uInt>(sortie.size() - debut);
        auto code = deflate(&flux, vidage);
        auto ecrits = flux.total_out;
        deflateEnd(&flux);
        // A sync flush is complete only when all input was consumed and room remained, so zlib had
        // nothing left pending; on failure sortie is cut back to its former size.
        bool const complet = vidage == Z_FINISH ? code == Z_STREAM_END
                                                : code == Z_OK && flux.avail_in == 0 && flux.avail_out > 0;
        sortie.resize(complet ? debut + ecrits : debut);
        return complet;
    }

    void ecrire_le32(std::string& sortie, std::uint32_t valeur)
    {
        // Least significant byte first, as the gzip trailer needs: 0x01020304 appends 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            sortie += static_cast<char>((valeur >> (8 * i)) & 0xff);
    }

} // namespace

// A single deflate call takes at most 4 GiB: no answer of this server comes near, longer parts fail.
std::optional<DebutGzip> commencer_gzip(std::string_view debut)
{
    if (debut.size() > 0xFFFF'FFFFu)
        return std::nullopt;
    DebutGzip resultat;
    resultat.octets.assign(reinterpret_cast<char const*>(TETE_GZIP), sizeof TETE_GZIP);
    // An empty start keeps only the header, with a CRC of 0 and a length of 0.
    if (!debut.empty() && !deflater(debut, Z_SYNC_FLUSH, resultat.octets))
        return std::nullopt;
    resultat.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<Bytef const*>(debut.data()), static_cast<uInt>(debut.size())));
    resultat.taille = debut.size();
    return resultat;
}

std::optional<std::string> finir_gzip(DebutGzip const& debut, std::string_view fin)
{
    if (fin.size() > 0xFFFF'FFFFu)
        return std::nullopt;
    std::string sortie = debut.octets;
    if (!deflater(fin, Z_FINISH, sortie))
        return std::nullopt;
    auto crc_fin = crc32(0, reinterpret_cast<Bytef const*>(fin.data()), static_cast<uInt>(fin.size()));
    // crc32_combine gives the CRC of start and end as one text without reading the start again: a
    // start "ab" and an end "cd" give the CRC of "abcd", and the length written next is 4.
    ecrire_le32(sortie,
        static_cast<std::uint32_t>(crc32_combine(debut.crc, crc_fin, static_cast<z_off_t>(fin.size()))));
    // ISIZE: the length modulo 2^32.
    ecrire_le32(sortie, static_cast<std::uint32_t>(debut.taille + fin.size()));
    return sortie;
}

std::optional<std::string> gzip(std::string_view octets)
{
    auto debut = commencer_gzip({});
    if (!debut)
        return std::nullopt;
    return finir_gzip(*debut, octets);
}

void poser_corps_gzip(Reponse& reponse, std::string gzip)
{
    reponse.corps = std::move(gzip);
    reponse.entetes.emplace_back("Content-Encoding", "gzip");
    reponse.entetes.emplace_back("Vary", "Accept-Encoding");
}

void compresser_reponse(Reponse& reponse)
{
    if (reponse.corps.size() < TAILLE_MIN_COMPRESSION)
        return;
    // An answer that already declares an encoding, in any letter case, is left alone so its body
    // is never encoded twice.
    for (auto const& [nom, valeur] : reponse.entetes)
        if (minuscules(nom) == "content-encoding")
            return;
    auto compresse = gzip(reponse.corps);
    if (!compresse)
        return;
    poser_corps_gzip(reponse, std::move(*compresse));
}

} // namespace kalumo::http

/*
 * Parses HTTP/1.1 request heads held in memory and pulls requests from a SourceOctets callback.
 * lire_entete appends chunks to a buffer and runs analyser_entete on the whole buffer after each
 * one, until the head is complete, invalid or too large, or the source stops. lire_corps then
 * reads the rest of the announced body, and lire_requete runs the two in a row. The helpers
 * percent-decode the path, repair UTF-8, read Content-Length and extract a bearer token.
 */
#include "collaboration/http/requete.hpp"

#include <algorithm>
#include <limits>

namespace kalumo::http {

namespace {

bool est_blanc(char c)
{
    // The same six characters as std::isspace in the C locale, without depending on the current
    // locale.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view rogner(std::string_view texte)
{
    while (!texte.empty() && est_blanc(texte.front()))
        texte.remove_prefix(1);
    while (!texte.empty() && est_blanc(texte.back()))
        texte.remove_suffix(1);
    return texte;
}

int valeur_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string minuscules(std::string_view texte)
{
    std::string resultat(texte);
    for (auto& c : resultat)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return resultat;
}

// The next word of `ligne` from `position`, words being separated by white space.
std::string_view mot_suivant(std::string_view ligne, std::size_t& position)
{
    // Leading blanks are skipped. When only blanks remain, the result is empty and position ends
    // at the line's size.
    while (position < ligne.size() && est_blanc(ligne[position]))
        ++position;
    auto debut = position;
    while (position < ligne.size() && !est_blanc(ligne[position]))
        ++position;
    return ligne.substr(debut, position - debut);
}

} // namespace

std::string utf8_remplace(std::string_view octets)
{
    static constexpr std::string_view remplacement = "\xEF\xBF\xBD";
    std::string resultat;
    resultat.reserve(octets.size());
    std::size_t i = 0;
    while (i < octets.size()) {
        auto c = static_cast<unsigned char>(octets[i]);
        std::size_t longueur = 0;
        unsigned minimum_second = 0x80, maximum_second = 0xBF;
        // The lead byte sets the expected length. C0, C1 and F5 to FF, and any stray continuation
        // byte, get length 0. E0 and F0 narrow the second byte to reject overlong forms, and F4
        // caps it so that nothing goes beyond U+10FFFF.
        if (c < 0x80)
            longueur = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            longueur = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            longueur = 3;
            if (c == 0xE0)
                minimum_second = 0xA0;
            if (c == 0xED)
                maximum_second = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            longueur = 4;
            if (c == 0xF0)
                minimum_second = 0x90;
            if (c == 0xF4)
                maximum_second = 0x8F;
        }
        if (longueur == 0) {
            resultat += remplacement;
            ++i;
            continue;
        }
        std::size_t valides = 1;
        // Input that ends in the middle of a sequence stops the count, so the truncated tail
        // becomes a single U+FFFD.
        while (valides < longueur && i + valides < octets.size()) {
            auto suite = static_cast<unsigned char>(octets[i + valides]);
            bool accepte = valides == 1 ? (suite >= minimum_second && suite <= maximum_second)
                                        : (suite >= 0x80 && suite <= 0xBF);
            if (!accepte)
                break;
            ++valides;
        }
        if (valides == longueur)
            resultat.append(octets.substr(i, longueur));
        else
            resultat += remplacement; // one U+FFFD for the longest invalid prefix, as decoders do
        // Only the accepted bytes are skipped, so the byte that broke a sequence is read again as
        // a new lead. For example, E2 82 followed by 'A' gives one U+FFFD, then 'A'.
        i += valides;
    }
    return resultat;
}

std::string decoder_pourcent(std::string_view texte)
{
    std::string octets;
    octets.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        char c = texte[i];
        if (c == '+') {
            octets.push_back(' ');
        } else if (c == '%' && i + 2 < texte.size() && valeur_hex(texte[i + 1]) >= 0
            && valeur_hex(texte[i + 2]) >= 0) {
            // Both hex digits must be present, so a "%4" at the end stays literal. For "%41":
            // 4*16+1 = 65, which is 'A'.
            octets.push_back(static_cast<char>(valeur_hex(texte[i + 1]) * 16 + valeur_hex(texte[i + 2])));
            i += 2;
        } else {
            octets.push_back(c);
        }
    }
    // Decoded bytes can form invalid UTF-8 (a "%FF" alone gives byte 0xFF), so the result goes
    // through utf8_remplace.
    return utf8_remplace(octets);
}

std::optional<std::size_t> lire_longueur(std::string_view valeur)
{
    valeur = rogner(valeur);
    if (!valeur.empty() && valeur.front() == '+')
        valeur.remove_prefix(1);
    if (valeur.empty())
        return std::nullopt;
    std::size_t total = 0;
    bool deborde = false;
    for (char c : valeur) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto chiffre = static_cast<std::size_t>(c - '0');
        // total*10+chiffre fits exactly when total ≤ (max−chiffre)/10. After an overflow, the
        // remaining characters are still checked, so "99999999999999999999x" still gives nullopt.
        if (total > (std::numeric_limits<std::size_t>::max() - chiffre) / 10)
            deborde = true;
        else
            total = total * 10 + chiffre;
    }
    return deborde ? std::numeric_limits<std::size_t>::max() : total;
}

// A linear scan in the order the headers were sent, with only ASCII letters folded.
std::optional<std::string_view> Requete::entete(std::string_view nom) const
{
    auto const bas = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (auto const& [n, valeur] : entetes)
        if (std::ranges::equal(n, nom, {}, bas, bas))
            return std::string_view(valeur);
    return std::nullopt;
}

std::string lire_jeton(std::string_view valeur)
{
    valeur = rogner(valeur);
    // "Bearer " is 7 characters, so a value of 6 or fewer, such as "Bearer" alone, carries no
    // token. Only the two spellings below are accepted; "BEARER x" gives an empty token.
    if (valeur.size() <= 6)
        return {};
    if (!valeur.starts_with("Bearer ") && !valeur.starts_with("bearer "))
        return {};
    return std::string(rogner(valeur.substr(7)));
}

AnalyseEntete analyser_entete(std::string_view tampon)
{
    AnalyseEntete analyse;
    auto fin = tampon.find("\r\n\r\n");
    // The limit counts the head with its CR LF CR LF. With no terminator yet, a buffer that has
    // reached the limit is too large and a shorter one is incomplete. A terminator found past the
    // limit is also too large.
    if (fin == std::string_view::npos || fin + 4 > TAILLE_MAX_ENTETE) {
        bool trop_grand = fin != std::string_view::npos || tampon.size() >= TAILLE_MAX_ENTETE;
        analyse.etat = trop_grand ? EtatAnalyse::trop_grand : EtatAnalyse::incomplet;
        return analyse;
    }
    // The head is kept up to the last header's CR LF, without the empty line. Lines are split on
    // LF and a trailing CR is dropped, so a bare LF also ends a header line.
    auto entete = tampon.substr(0, fin + 2);
    auto fin_ligne = entete.find('\n');
    auto ligne = entete.substr(0, fin_ligne);
    if (!ligne.empty() && ligne.back() == '\r')
        ligne.remove_suffix(1);

    std::size_t position = 0;
    // Only the method and the target are read; the protocol word after them is ignored.
    auto methode = mot_suivant(ligne, position);
    auto cible = mot_suivant(ligne, position);
    if (methode.empty() || cible.empty()) {
        analyse.etat = EtatAnalyse::invalide;
        return analyse;
    }
    auto& requete = analyse.requete;
    requete.methode = std::string(methode);
    for (auto& c : requete.methode)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // "/a%20b?x=1" gives the path "/a b" and the query "x=1", left undecoded.
    auto interrogation = cible.find('?');
    requete.chemin = decoder_pourcent(cible.substr(0, interrogation));
    if (interrogation != std::string_view::npos)
        requete.requete = std::string(cible.substr(interrogation + 1));

    auto reste = entete.substr(fin_ligne + 1);
    while (!reste.empty()) {
        auto saut = reste.find('\n');
        auto en_tete = reste.substr(0, saut);
        reste = saut == std::string_view::npos ? std::string_view {} : reste.substr(saut + 1);
        if (!en_tete.empty() && en_tete.back() == '\r')
            en_tete.remove_suffix(1);
        auto deux_points = en_tete.find(':');
        // A line with no colon is skipped without making the head invalid.
        if (deux_points == std::string_view::npos)
            continue;
        auto nom_tel_quel = rogner(en_tete.substr(0, deux_points));
        auto nom = minuscules(nom_tel_quel);
        auto valeur = rogner(en_tete.substr(deux_points + 1));
        // A later Authorization or Content-Length header overwrites an earlier one, so the last
        // one wins. An Authorization value without a bearer token leaves jeton unchanged.
        if (nom == "authorization") {
            auto jeton = lire_jeton(valeur);
            if (!jeton.empty())
                requete.jeton = std::move(jeton);
        } else if (nom == "content-length") {
            auto longueur = lire_longueur(valeur);
            if (!longueur) {
                analyse.etat = EtatAnalyse::invalide;
                return analyse;
            }
            requete.longueur = *longueur;
        }
        // The stored name keeps its original case; a header with an empty name is dropped.
        if (!nom.empty())
            requete.entetes.emplace_back(std::string(nom_tel_quel), std::string(valeur));
    }
    analyse.etat = EtatAnalyse::complet;
    analyse.taille_entete = fin + 4;
    return analyse;
}

Lecture lire_entete(SourceOctets const& source)
{
    std::string tampon;
    char morceau[TAILLE_MORCEAU];
    AnalyseEntete analyse;
    for (;;) {
        // The first pass runs on an empty buffer and reports incomplet, which triggers the first
        // read.
        analyse = analyser_entete(tampon);
        if (analyse.etat == EtatAnalyse::complet)
            break;
        if (analyse.etat == EtatAnalyse::invalide)
            return { EtatLecture::malformee, {} };
        if (analyse.etat == EtatAnalyse::trop_grand)
            return { EtatLecture::entete_trop_grande, {} };
        auto lus = source(morceau, sizeof morceau, Phase::entete);
        // A source that fails or closes before the head ends gets no answer.
        if (!lus || *lus == 0)
            return { EtatLecture::fermee, {} };
        tampon.append(morceau, *lus);
    }
    Lecture lecture { EtatLecture::requete, std::move(analyse.requete) };
    // substr clamps to the bytes on hand, so corps holds at most longueur bytes. Extra bytes are
    // dropped, and au_dela records that they came.
    lecture.requete.corps = tampon.substr(analyse.taille_entete, lecture.requete.longueur);
    lecture.au_dela = tampon.size() - analyse.taille_entete > lecture.requete.longueur;
    return lecture;
}

EtatLecture lire_corps(SourceOctets const& source, Requete& requete, std::size_t corps_max)
{
    auto longueur = requete.longueur;
    // The limit is checked before any read. Bytes that already arrived with the head count toward
    // longueur: with 10000 announced and 3000 present, the loop reads the remaining 7000 in chunks
    // of at most 4096.
    if (longueur > corps_max)
        return EtatLecture::corps_trop_grand;
    requete.corps.reserve(longueur);
    char morceau[TAILLE_MORCEAU];
    while (requete.corps.size() < longueur) {
        // Never asks for more than the body still needs, so bytes of a following request are not
        // read into this body.
        auto manque = std::min(sizeof morceau, longueur - requete.corps.size());
        auto lus = source(morceau, manque, Phase::corps);
        if (!lus || *lus == 0)
            return EtatLecture::fermee; // a body cut short is never handed to a route
        requete.corps.append(morceau, *lus);
    }
    return EtatLecture::requete;
}

Lecture lire_requete(SourceOctets const& source, std::size_t corps_max)
{
    auto lecture = lire_entete(source);
    if (lecture.etat == EtatLecture::requete)
        lecture.etat = lire_corps(source, lecture.requete, corps_max);
    return lecture;
}

} // namespace kalumo::http

/*
 * Reads a snapshot or a publish of changes from JSON text with simdjson, gunzipping it first when
 * it opens with the gzip bytes. Each record is rewritten by ecrire_trie as compact JSON, with
 * object keys in byte order and a repeated key kept only once (the last one). The small parts go
 * through that same sorted text and are parsed again into nlohmann::json by en_json. lire_partie
 * reads the keys that lire_instantane and lire_changements share. lire_changements also checks
 * each store name and each record id, and stops at the first bad one.
 */
#include "collaboration/instantane.hpp"

#include "collaboration/etat_serveur.hpp"

#include "collaboration/http/reponse.hpp"

#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace kalumo::collaboration {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Strings are escaped as nlohmann::json writes them, so both writers give the same bytes.
void ecrire_chaine(std::string_view chaine, std::string& sortie)
{
    static char const hex[] = "0123456789abcdef";
    sortie += '"';
    std::size_t debut = 0;
    // Plain bytes are not copied one by one: a run from debut is appended whole when a byte
    // needing an escape is met. Bytes from 0x80 up pass through unchanged, so UTF-8 text is kept
    // as it is.
    for (std::size_t i = 0; i < chaine.size(); ++i) {
        auto c = static_cast<unsigned char>(chaine[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // The pending run is flushed before the escape, so the output keeps the input's order.
        sortie.append(chaine, debut, i - debut);
        debut = i + 1;
        switch (c) {
        case '"':
            sortie += "\\\"";
            break;
        case '\\':
            sortie += "\\\\";
            break;
        case '\b':
            sortie += "\\b";
            break;
        case '\f':
            sortie += "\\f";
            break;
        case '\n':
            sortie += "\\n";
            break;
        case '\r':
            sortie += "\\r";
            break;
        case '\t':
            sortie += "\\t";
            break;
        default:
            sortie += "\\u00";
            sortie += hex[c >> 4];
            sortie += hex[c & 0x0F];
        }
    }
    // The run after the last escape, or the whole string when nothing needed escaping.
    sortie.append(chaine, debut, chaine.size() - debut);
    sortie += '"';
}

template<typename Nombre>
void ecrire_nombre(Nombre valeur, std::string& sortie)
{
    char tampon[64];
    // to_chars with no format writes the shortest text that reads back to the same value, so 2.0
    // comes out as "2" and gets ".0" below, while 1e+20 already holds an 'e' and is left alone.
    auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur).ptr;
    std::string_view texte(tampon, static_cast<std::size_t>(fin - tampon));
    sortie += texte;
    // A decimal number stays one when read again ("2.0", not "2").
    if constexpr (std::is_floating_point_v<Nombre>)
        if (texte.find_first_of(".e") == std::string_view::npos)
            sortie += ".0";
}

// Writes an element as compact JSON: arrays in their order, objects with keys sorted and a
// repeated key written once, strings escaped by ecrire_chaine, numbers kept in their parsed kind
// (signed, unsigned or decimal).
void ecrire_trie(element valeur, std::string& sortie)
{
    switch (valeur.type()) {
    case element_type::ARRAY: {
        sortie += '[';
        bool premier = true;
        // The switch has already matched the type, so value_unsafe is reached only when the
        // element holds that kind.
        simdjson::dom::array tableau = valeur.get_array().value_unsafe();
        for (element e : tableau) {
            if (!premier)
                sortie += ',';
            premier = false;
            ecrire_trie(e, sortie);
        }
        sortie += ']';
        break;
    }
    case element_type::OBJECT: {
        std::vector<std::pair<std::string_view, element>> champs;
        simdjson::dom::object objet = valeur.get_object().value_unsafe();
        for (auto champ : objet)
            champs.emplace_back(champ.key, champ.value);
        // Byte order of the keys; of two equal keys the last one counts, as with nlohmann::json.
        std::stable_sort(champs.begin(), champs.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
        sortie += '{';
        bool premier = true;
        for (std::size_t i = 0; i < champs.size(); ++i) {
            // An entry followed by one with the same key is skipped, so only the last of each run
            // is written.
            if (i + 1 < champs.size() && champs[i + 1].first == champs[i].first)
                continue;
            if (!premier)
                sortie += ',';
            premier = false;
            ecrire_chaine(champs[i].first, sortie);
            sortie += ':';
            ecrire_trie(champs[i].second, sortie);
        }
        sortie += '}';
        break;
    }
    case element_type::STRING:
        ecrire_chaine(valeur.get_string().value_unsafe(), sortie);
        break;
    case element_type::INT64:
        ecrire_nombre(valeur.get_int64().value_unsafe(), sortie);
        break;
    case element_type::UINT64:
        ecrire_nombre(valeur.get_uint64().value_unsafe(), sortie);
        break;
    case element_type::DOUBLE:
        ecrire_nombre(valeur.get_double().value_unsafe(), sortie);
        break;
    case element_type::BOOL:
        sortie += valeur.get_bool().value_unsafe() ? "true" : "false";
        break;
    case element_type::NULL_VALUE:
        sortie += "null";
        break;
    }
}

// The value goes through the sorted text, so the nlohmann value keeps the same key for a repeated
// one as the stored record text does.
nlohmann::json en_json(element valeur)
{
    std::string texte;
    ecrire_trie(valeur, texte);
    return nlohmann::json::parse(texte);
}

// Empty when the record is not an object, has no "id", or its last "id" is not a string; callers
// treat empty as having no id.
std::string_view cle_id(element ligne)
{
    if (!ligne.is_object())
        return {};
    std::string_view id;
    // The last "id" counts, as for every other key.
    simdjson::dom::object objet = ligne.get_object().value_unsafe();
    for (auto champ : objet)
        if (champ.key == "id")
            id = champ.value.is_string() ? champ.value.get_string().value_unsafe() : std::string_view {};
    return id;
}

} // namespace

// The id is filled only for an object with a string "id"; any other record is kept with an empty
// id.
Ligne ligne_de(nlohmann::json const& record)
{
    Ligne ligne;
    if (record.is_object())
        if (auto it = record.find("id"); it != record.end() && it->is_string())
            ligne.id = it->get<std::string>();
    ligne.texte = http::json_compact(record);
    return ligne;
}

namespace {

// The parts a full publish and a publish of changes share. False when the key is none of them.
bool lire_partie(std::string_view cle, element valeur, InstantaneLu& lu)
{
    // A known key with the wrong type also returns false, so the caller treats it like an unknown
    // key.
    if (valeur.is_string() && (cle == "app_nom" || cle == "app_version" || cle == "identifiant_paquet")) {
        // A repeated key overwrites the earlier value, so the last one counts.
        auto& cible = cle == "app_nom" ? lu.app_nom : cle == "app_version" ? lu.app_version : lu.identifiant_paquet;
        cible = std::string(valeur.get_string().value_unsafe());
    } else if (cle == "structure" && valeur.is_object()) {
        lu.structure = en_json(valeur);
    } else if (valeur.is_array() && (cle == "comptes" || cle == "invitations" || cle == "tombstones")) {
        auto& cible = cle == "comptes" ? lu.comptes : cle == "invitations" ? lu.invitations : lu.tombstones;
        cible = en_json(valeur);
    } else if (cle == "publication" && valeur.is_uint64()) {
        lu.publication = valeur.get_uint64().value_unsafe();
    } else {
        return false;
    }
    return true;
}

// A record without a string id is still kept, with an empty id; only lire_changements_table
// refuses such records.
Ligne ligne_lue(element ligne)
{
    Ligne l;
    l.id = std::string(cle_id(ligne));
    ecrire_trie(ligne, l.texte);
    return l;
}

// Returns an error at the first bad entry. Keys other than maj and suppr are ignored, and a
// repeated maj or suppr appends to the same list.
Resultat<ChangementsTable> lire_changements_table(std::string_view table, element valeur)
{
    auto refus = [&](std::string const& raison) {
        return echec("Changements invalides pour « " + std::string(table) + " » : " + raison);
    };
    if (!valeur.is_object())
        return refus("un objet {maj, suppr} est attendu.");
    ChangementsTable changements;
    simdjson::dom::object objet = valeur.get_object().value_unsafe();
    for (auto champ : objet) {
        if (champ.key == "maj") {
            if (!champ.value.is_array())
                return refus("« maj » doit être une liste.");
            simdjson::dom::array liste = champ.value.get_array().value_unsafe();
            for (element fiche : liste) {
                // A record in maj must be an object whose last "id" is a non-empty string.
                if (!fiche.is_object() || cle_id(fiche).empty())
                    return refus("chaque fiche doit être un objet avec un identifiant texte.");
                changements.maj.push_back(ligne_lue(fiche));
            }
        } else if (champ.key == "suppr") {
            if (!champ.value.is_array())
                return refus("« suppr » doit être une liste.");
            simdjson::dom::array liste = champ.value.get_array().value_unsafe();
            for (element id : liste) {
                // A deleted id must be a non-empty string; numbers and other types are refused.
                if (!id.is_string() || id.get_string().value_unsafe().empty())
                    return refus("chaque identifiant supprimé doit être un texte.");
                changements.suppr.emplace_back(id.get_string().value_unsafe());
            }
        }
    }
    return changements;
}

} // namespace

// A root that is not an object is not an error: the result has est_objet false and nothing else
// set.
Resultat<InstantaneLu> lire_instantane(std::string_view texte)
{
    // No JSON text starts with these two bytes (a control character): they open a gzip stream.
    if (texte.starts_with("\x1f\x8b")) {
        // The decompressed text is bounded by INSTANTANE_MAX, then read again by this same
        // function.
        auto decompresse = degzipper_instantane(texte);
        if (!decompresse)
            return echec(decompresse.erreur());
        return lire_instantane(decompresse.valeur());
    }
    // Every element and string_view points into the parser, which lives only in this call, so each
    // value is copied (std::string, Ligne text, en_json) before returning.
    simdjson::dom::parser analyseur;
    element racine;
    if (auto erreur = analyseur.parse(texte.data(), texte.size()).get(racine); erreur)
        return echec(simdjson::error_message(erreur));
    InstantaneLu lu;
    if (!racine.is_object())
        return lu;
    lu.est_objet = true;
    simdjson::dom::object objet = racine.get_object().value_unsafe();
    for (auto champ : objet) {
        // Keys taken by lire_partie, and any key that is not "tables" with an object value, skip
        // the store reading; a second "tables" object replaces the first.
        if (lire_partie(champ.key, champ.value, lu) || champ.key != "tables" || !champ.value.is_object())
            continue;
        Tables tables;
        simdjson::dom::object magasins = champ.value.get_object().value_unsafe();
        for (auto table : magasins) {
            if (!table.value.is_array())
                continue; // a store that is not a list of records is left out
            Lignes lignes;
            simdjson::dom::array lignes_lues = table.value.get_array().value_unsafe();
            for (element ligne : lignes_lues)
                lignes.push_back(ligne_lue(ligne));
            // A repeated store name keeps the last list.
            tables[std::string(table.key)] = std::move(lignes);
        }
        lu.tables = std::move(tables);
    }
    return lu;
}

Resultat<std::string> degzipper_instantane(std::string_view octets, std::size_t taille_max)
{
    z_stream flux {};
    // 15 bits of window, +16: the gzip wrapper only.
    if (inflateInit2(&flux, 15 + 16) != Z_OK)
        return echec(std::string("Mémoire insuffisante pour lire l'instantané."));
    // One byte more than allowed tells a text over the limit from one exactly at it.
    std::size_t const plafond = taille_max + 1;
    // The first buffer is 8 times the input size, but at least 4096 bytes and at most plafond;
    // e.g. 100 000 compressed bytes start at 800 000 and then double as needed.
    std::string texte(std::min(plafond, std::max<std::size_t>(octets.size() * 8, 4096)), '\0');
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
    flux.avail_in = static_cast<uInt>(octets.size());
    int code = Z_OK;
    while (code == Z_OK) {
        // total_out counts every byte produced so far, so it is also where the next write starts
        // in texte.
        auto const ecrits = static_cast<std::size_t>(flux.total_out);
        if (ecrits == texte.size()) {
            // A buffer full at plafond ends the loop; ecrits then exceeds taille_max and the
            // stream is refused below.
            if (texte.size() == plafond)
                break;
            texte.resize(std::min(plafond, texte.size() * 2));
        }
        flux.next_out = reinterpret_cast<Bytef*>(texte.data() + ecrits);
        // avail_out is a uInt: each call is given at most 1 GiB, so the cast cannot wrap on a
        // larger buffer.
        flux.avail_out = static_cast<uInt>(std::min<std::size_t>(texte.size() - ecrits, 1u << 30));
        // The loop ends on any code but Z_OK: the end of the stream, or an error such as
        // Z_BUF_ERROR when a cut-off input cannot go further.
        code = inflate(&flux, Z_NO_FLUSH);
    }
    auto const ecrits = static_cast<std::size_t>(flux.total_out);
    // The stream must end and use up all the input, so bytes after the end of the gzip stream also
    // make it unreadable.
    bool const entier = code == Z_STREAM_END && flux.avail_in == 0;
    inflateEnd(&flux);
    // The size is checked before wholeness, so a stream stopped at the cap reports its size, not a
    // corrupt stream.
    if (ecrits > taille_max)
        return echec("Instantané trop volumineux : " + std::to_string(taille_max) + " octets au plus.");
    if (!entier)
        return echec(std::string("Instantané compressé illisible : un flux gzip complet est attendu."));
    texte.resize(ecrits);
    return texte;
}

Resultat<ChangementsLus> lire_changements(std::string_view texte)
{
    simdjson::dom::parser analyseur;
    element racine;
    if (auto erreur = analyseur.parse(texte.data(), texte.size()).get(racine); erreur)
        return echec(std::string("Changements invalides : ") + simdjson::error_message(erreur));
    if (!racine.is_object())
        return echec("Changements invalides : un objet est attendu.");
    ChangementsLus lu;
    // A separate flag, because 0 is a valid value for apres.
    bool apres = false;
    simdjson::dom::object objet = racine.get_object().value_unsafe();
    for (auto champ : objet) {
        if (champ.key == "apres" && champ.value.is_uint64()) {
            lu.apres = champ.value.get_uint64().value_unsafe();
            apres = true;
        } else if (champ.key == "changements") {
            if (!champ.value.is_object())
                return echec("Changements invalides : « changements » doit être un objet.");
            simdjson::dom::object magasins = champ.value.get_object().value_unsafe();
            for (auto table : magasins) {
                std::string nom(table.key);
                // The store name is checked before its content, so a refused store fails even when
                // its changes are well formed.
                if (!est_table_module(nom) && !est_table_lecture_seule(nom))
                    return echec("Table « " + nom
                        + " » refusée : seules les fiches des cinq modules et les mouvements de stock sont partagés.");
                auto changements = lire_changements_table(nom, table.value);
                if (!changements)
                    return echec(changements.erreur());
                // A repeated store name replaces the earlier changes.
                lu.tables[nom] = std::move(changements).valeur();
            }
        } else {
            (void)lire_partie(champ.key, champ.value, lu.parties);
        }
    }
    // apres may be 0, but publication must be present and above 0.
    if (!apres || !lu.parties.publication || *lu.parties.publication == 0)
        return echec("Changements invalides : « apres » et « publication » sont attendus.");
    lu.publication = *lu.parties.publication;
    lu.parties.est_objet = true;
    return lu;
}

} // namespace kalumo::collaboration

/*
 * Bounds the nesting of JSON from outside: profondeur_json scans the raw text, skipping strings
 * and their escapes, and lire_json_borne refuses a text deeper than the limit before parsing it
 * without exceptions.
 */
#include "collaboration/http/json_borne.hpp"

namespace kalumo::http {

std::size_t profondeur_json(std::string_view texte, std::size_t arret)
{
    std::size_t profondeur = 0, plus_grande = 0;
    bool dans_texte = false, echappe = false;
    // Brackets inside strings do not count, so [{"a":"[["}] has depth 2; a closer met at depth 0
    // is ignored.
    for (char c : texte) {
        if (dans_texte) {
            if (echappe)
                echappe = false;
            else if (c == '\\')
                echappe = true;
            else if (c == '"')
                dans_texte = false;
            continue;
        }
        if (c == '"') {
            dans_texte = true;
        } else if (c == '[' || c == '{') {
            plus_grande = std::max(plus_grande, ++profondeur);
            if (plus_grande > arret)
                return plus_grande;
        } else if ((c == ']' || c == '}') && profondeur > 0) {
            --profondeur;
        }
    }
    return plus_grande;
}

Resultat<nlohmann::json> lire_json_borne(std::string_view texte, std::size_t profondeur_max)
{
    if (profondeur_json(texte, profondeur_max) > profondeur_max)
        return echec("Requête refusée : JSON imbriqué sur plus de " + std::to_string(profondeur_max) + " niveaux.");
    // With exceptions off, a syntax error gives a discarded value instead of throwing.
    auto valeur = nlohmann::json::parse(texte, nullptr, false);
    if (valeur.is_discarded())
        return echec("Requête invalide : le contenu n'est pas du JSON valide.");
    return valeur;
}

} // namespace kalumo::http

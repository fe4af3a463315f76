/*
 * Fixtures shared by the collaboration tests. comptes_essai gives five accounts covering an
 * operator, a manager, an account without a role on its first access, an inactive one and a
 * reader. EtatEssai ties an EtatServeurWifi to a temporary folder and a clock moved by hand.
 * requete_json, corps, appliquer and connecter wrap the route calls. The usual order is to build
 * EtatEssai, appliquer a snapshot, connecter for a token, then call routes with it.
 */
#pragma once

// Shared fixtures of the collaboration tests: a state with a few accounts, a clock moved by hand, a
// temporary data folder for the state file, and helpers to call a route.

#include "collaboration/routes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace essai {

using kalumo::collaboration::EtatServeurWifi;
using kalumo::collaboration::json;

inline json comptes_essai()
{
    // c2 has an empty password hash and logs in with its PIN alone. c3 has no role and
    // premier_acces. c4 is inactive. connecter sends these hex values as the client would.
    return json::parse(R"([
      {"id":"c1","identifiant":"Caissier2","nom_complet":"Awa Diallo","role":"operateur","actif":true,
       "sel_hex":"5e1","pin_hash_hex":"aaaa","mot_de_passe_hash_hex":"bbbb"},
      {"id":"c2","identifiant":"gerant","nom_complet":"Kofi Mensah","role":"gestionnaire","actif":true,
       "sel_hex":"5e2","pin_hash_hex":"cccc","mot_de_passe_hash_hex":""},
      {"id":"c3","identifiant":"nouveau","nom_complet":"Ada Nouvelle","actif":true,"premier_acces":true,
       "sel_hex":"5e3","pin_hash_hex":"dddd"},
      {"id":"c4","identifiant":"parti","nom_complet":"Ancien","role":"operateur","actif":false,
       "sel_hex":"5e4","pin_hash_hex":"eeee"},
      {"id":"c5","identifiant":"lecteur","nom_complet":"Lise Lecture","role":"lecteur","actif":true,
       "sel_hex":"5e5","pin_hash_hex":"ffff"}
    ])");
}

// A temporary folder removed at the end of the test.
struct DossierTemporaire {
    std::filesystem::path chemin;
    DossierTemporaire()
    {
        std::random_device alea;
        // Two random draws make a name shared by tests running side by side unlikely.
        chemin = std::filesystem::temp_directory_path() / ("kalumo-essai-" + std::to_string(alea()) + std::to_string(alea()));
        std::filesystem::create_directories(chemin);
    }
    ~DossierTemporaire()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code e;
        std::filesystem::remove_all(chemin, e);
    }
};

struct EtatEssai {
    // Declared before etat, so the folder exists before the state uses it and is removed only
    // after the state is destroyed.
    DossierTemporaire dossier;
    // Shared so the lambda held by etat and avancer_ms act on one counter: avancer_ms(1000) makes
    // the next etat.horloge() return 1000 more.
    std::shared_ptr<std::int64_t> horloge = std::make_shared<std::int64_t>(1'765'000'000'000);
    EtatServeurWifi etat;

    EtatEssai()
    {
        etat.horloge = [h = horloge] { return *h; };
        etat.dossier_donnees = dossier.chemin;
        etat.comptes = comptes_essai();
    }
    void avancer_ms(std::int64_t ms) { *horloge += ms; }
};

inline kalumo::http::Requete requete_json(json const& corps, std::string jeton = {})
{
    kalumo::http::Requete r;
    r.methode = "POST";
    r.corps = corps.dump();
    // Sets the length as request parsing would, since routes may read longueur rather than the
    // body's size.
    r.longueur = r.corps.size();
    r.jeton = std::move(jeton);
    return r;
}

inline json corps(kalumo::http::Reponse const& r)
{
    return json::parse(r.corps, nullptr, false);
}

inline void appliquer(EtatServeurWifi& etat, json const& instantane)
{
    auto applique = kalumo::collaboration::appliquer_instantane(etat, instantane.dump());
    // An ASSERT in a helper returns only from this helper. The failure is recorded, but the
    // calling test goes on.
    ASSERT_TRUE(applique) << applique.erreur();
}

// Logs in and returns the token.
inline std::string connecter(EtatServeurWifi& etat, std::string const& identifiant, std::string const& pin,
    std::string const& mdp = {})
{
    auto r = kalumo::collaboration::route_login(etat,
        requete_json({ { "identifiant", identifiant }, { "pin_hash_hex", pin }, { "mot_de_passe_hash_hex", mdp } }));
    // EXPECT rather than ASSERT, so a failed login gives "" as the token and the test continues.
    EXPECT_EQ(r.code, 200) << r.corps;
    return corps(r).value("token", "");
}

} // namespace essai

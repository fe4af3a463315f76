// Fuzz target of whole requests through the collaboration server's routing (libFuzzer): the head is
// read in pieces, judged by examiner_wifi, its body read within its route's limit, then answered by
// repondre_wifi on a live state with accounts, records, invitations and an open session. "@@" in the
// input stands for that session's token, so that the fuzzer reaches the routes behind the session.

#include "collaboration/http/json_borne.hpp"
#include "collaboration/routes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kalumo;
using namespace kalumo::collaboration;

namespace {

constexpr char const* INSTANTANE = R"({"structure":{"nomOrganisme":"Maquis"},
 "comptes":[{"id":"c1","identifiant":"caisse","role":"gestionnaire","actif":true,"sel_hex":"5e1","pin_hash_hex":"aaaa"},
            {"id":"c2","identifiant":"neuf","actif":true,"premier_acces":true,"sel_hex":"5e2","pin_hash_hex":"bbbb"},
            {"id":"c3","identifiant":"lecteur","role":"lecteur","actif":true,"pin_hash_hex":"cccc"}],
 "invitations":[{"code":"123456","collaborateur_id":"c2","statut":"active"}],
 "tables":{"carte_plats":[{"id":"p1","version_enregistrement":2,"libelle":"Ndolé"}],"commandes_salle":[]},
 "tombstones":[]})";

std::string remplacer_jeton(std::string texte, std::string const& jeton)
{
    for (auto position = texte.find("@@"); position != std::string::npos; position = texte.find("@@", position + jeton.size()))
        texte.replace(position, 2, jeton);
    return texte;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No data folder: the state file is never written while fuzzing.
    unsetenv("LOCALAPPDATA");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* donnees, std::size_t taille)
{
    if (taille < 1)
        return 0;
    auto etat = std::make_shared<EtatVerrouille>();
    if (!appliquer_instantane(etat->donnees, INSTANTANE))
        std::abort();
    auto login = route_login(etat->donnees, [] {
        http::Requete r;
        r.corps = R"({"identifiant":"caisse","pin_hash_hex":"aaaa"})";
        return r;
    }());
    auto jeton = nlohmann::json::parse(login.corps).value("token", "");
    if (jeton.size() != 64)
        std::abort();

    std::size_t graine = donnees[0];
    auto octets = remplacer_jeton(std::string(reinterpret_cast<char const*>(donnees + 1), taille - 1), jeton);
    std::size_t position = 0, appel = 0;
    http::SourceOctets source = [&](char* tampon, std::size_t max, http::Phase) -> std::optional<std::size_t> {
        if (position >= octets.size())
            return 0;
        std::size_t morceau = 1 + (graine * 31 + appel++ * 17) % 900;
        morceau = std::min({ morceau, max, octets.size() - position });
        std::copy_n(octets.data() + position, morceau, tampon);
        position += morceau;
        return morceau;
    };
    auto lecture = http::lire_entete(source);
    if (lecture.etat != http::EtatLecture::requete)
        return 0;
    auto& requete = lecture.requete;
    requete.adresse_client = "192.168.1." + std::to_string(graine);
    auto examen = examiner_wifi(*etat, requete);
    http::Reponse reponse;
    if (examen.refus) {
        reponse = *examen.refus;
    } else {
        if (http::lire_corps(source, requete, examen.corps_max) != http::EtatLecture::requete)
            return 0;
        reponse = repondre_wifi(*etat, {}, requete);
    }
    // Every answer is a known status; every JSON answer is JSON an object can be read from.
    static constexpr int codes[] = { 200, 204, 400, 401, 403, 404, 405, 409, 413, 429, 500 };
    if (std::find(std::begin(codes), std::end(codes), reponse.code) == std::end(codes) || reponse.code == 500)
        std::abort();
    if (reponse.type == http::TYPE_JSON && !http::lire_json_borne(reponse.corps, 1000))
        std::abort();
    (void)http::tete_reponse(reponse);
    return 0;
}

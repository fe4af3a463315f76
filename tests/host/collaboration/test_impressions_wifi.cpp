// A phone asks the main device to print a receipt: the request is checked (session, role, ids, rate),
// kept once however often it is sent, handed to the main device until it answers, and its result read
// back by the phone that asked; the queue stays bounded.

#include "collaboration/commandes_wifi.hpp"
#include "service_essai.hpp"

#include <gtest/gtest.h>

using namespace kalumo::collaboration;
using namespace essai;

namespace {

json demande(std::string const& id, std::string const& paiement = "pay-1")
{
    return json { { "demande_id", id }, { "commande", "COM-2026-0001" }, { "paiement", paiement } };
}

struct ImpressionsWifi : SalleAvecComptes {
    kalumo::http::Reponse demander(json const& corps_demande, std::string const& jeton)
    {
        return route_impression(e.etat, requete_json(corps_demande, jeton), corps_demande);
    }
    kalumo::http::Reponse lire(std::string const& id, std::string const& jeton)
    {
        kalumo::http::Requete r;
        r.methode = "GET";
        r.requete = "demande=" + id;
        r.jeton = jeton;
        return route_etat_impression(e.etat, r);
    }
    json echanger(json resultats = json::array())
    {
        return json::parse(echanger_impressions(e.etat, resultats))["demandes"];
    }
};

} // namespace

TEST_F(ImpressionsWifi, UneDemandeVaAuMaitreJusquaSonResultatQueLeTelephoneLit)
{
    auto r = demander(demande("d1"), caissier);
    ASSERT_EQ(r.code, 202) << r.corps;
    EXPECT_EQ(corps(r)["etat"], "attente");
    // Sent again (an answer lost on the way): the same request, kept once.
    auto encore = demander(demande("d1"), caissier);
    EXPECT_EQ(encore.code, 200);
    EXPECT_EQ(corps(encore)["etat"], "attente");

    // The main device gets it at every exchange until it tells how it went.
    for (int i = 0; i < 2; ++i) {
        auto demandes = echanger();
        ASSERT_EQ(demandes.size(), 1u);
        EXPECT_EQ(demandes[0],
            (json { { "commande", "COM-2026-0001" }, { "demande_id", "d1" }, { "paiement", "pay-1" },
                { "utilisateur", "Caissier2" } }));
    }
    EXPECT_EQ(corps(lire("d1", caissier))["etat"], "attente");
    EXPECT_TRUE(echanger(json::array({ { { "demande_id", "d1" }, { "ok", true }, { "imprimante", "Caisse" } },
                             { { "demande_id", "inconnue" }, { "ok", true } }, 42 }))
                    .empty());
    auto lu = corps(lire("d1", caissier));
    EXPECT_EQ(lu["etat"], "imprime");
    EXPECT_EQ(lu["imprimante"], "Caisse");
    // Asked again once printed, the phone is told it printed; nothing goes to the main device.
    EXPECT_EQ(corps(demander(demande("d1"), caissier))["etat"], "imprime");
    EXPECT_TRUE(echanger().empty());

    // A failure comes back with the main device's words.
    ASSERT_EQ(demander(demande("d2", "pay-2"), caissier).code, 202);
    echanger(json::array(
        { { { "demande_id", "d2" }, { "ok", false }, { "erreur", "Caisse : papier absent." } } }));
    auto rate = corps(lire("d2", caissier));
    EXPECT_EQ(rate["etat"], "echec");
    EXPECT_EQ(rate["erreur"], "Caisse : papier absent.");

    // Another account neither reads it nor takes its id; an unknown id says the main device may have
    // restarted.
    auto gerant = connecter(e.etat, "gerant", "cccc");
    EXPECT_EQ(lire("d1", gerant).code, 404);
    EXPECT_EQ(demander(demande("d1"), gerant).code, 409);
    EXPECT_EQ(demander(demande("d1", "pay-autre"), caissier).code, 409);
    auto inconnue = lire("jamais", caissier);
    EXPECT_EQ(inconnue.code, 404);
    EXPECT_EQ(corps(inconnue)["erreur"], MESSAGE_IMPRESSION_INCONNUE);
}

TEST_F(ImpressionsWifi, LesDemandesMalFormeesOuSansDroitSontRefusees)
{
    struct Cas {
        char const* nom;
        json corps;
        std::string jeton;
        int code;
    };
    auto sans = [](char const* cle) {
        auto d = demande("d1");
        d.erase(cle);
        return d;
    };
    auto avec = [](char const* cle, json valeur) {
        auto d = demande("d1");
        d[cle] = std::move(valeur);
        return d;
    };
    Cas const cas[] = {
        { "sans session", demande("d1"), "", 401 },
        { "session inconnue", demande("d1"), "faux", 401 },
        { "lecteur", demande("d1"), lecteur, 403 },
        { "sans id", sans("demande_id"), caissier, 400 },
        { "id vide", avec("demande_id", ""), caissier, 400 },
        { "id trop long", avec("demande_id", std::string(TAILLE_ID_MAX + 1, 'a')), caissier, 400 },
        { "id avec barre", avec("demande_id", "../d1"), caissier, 400 },
        { "id avec espace", avec("demande_id", "d 1"), caissier, 400 },
        { "id accentué", avec("demande_id", "déjà"), caissier, 400 },
        { "id nombre", avec("demande_id", 12), caissier, 400 },
        { "sans commande", sans("commande"), caissier, 400 },
        { "paiement objet", avec("paiement", json::object()), caissier, 400 },
    };
    for (auto const& c : cas)
        EXPECT_EQ(demander(c.corps, c.jeton).code, c.code) << c.nom;
    // An id at the limit is one.
    EXPECT_EQ(demander(avec("demande_id", std::string(TAILLE_ID_MAX, 'a')), caissier).code, 202);
    EXPECT_EQ(echanger().size(), 1u);

    EXPECT_EQ(lire("", caissier).code, 400);
    EXPECT_EQ(lire("a%20b", caissier).code, 400);
    EXPECT_EQ(lire("d1", "").code, 401);
}

TEST_F(ImpressionsWifi, UneSessionDemandeAuPlusSixRecusParMinute)
{
    for (std::size_t i = 0; i < IMPRESSIONS_PAR_MINUTE; ++i)
        ASSERT_EQ(demander(demande("d" + std::to_string(i)), caissier).code, 202) << i;
    auto refus = demander(demande("de-trop"), caissier);
    EXPECT_EQ(refus.code, 429);
    EXPECT_EQ(corps(refus)["erreur"], MESSAGE_TROP_D_IMPRESSIONS);
    // A request already made is still answered; another session has its own count.
    EXPECT_EQ(demander(demande("d0"), caissier).code, 200);
    auto autre = connecter(e.etat, "caissier2", "aaaa", "bbbb");
    EXPECT_EQ(demander(demande("d-autre"), autre).code, 202);
    e.avancer_ms(FENETRE_IMPRESSIONS_MS);
    EXPECT_EQ(demander(demande("de-trop"), caissier).code, 202);
    EXPECT_EQ(echanger().size(), IMPRESSIONS_PAR_MINUTE + 2);
}

TEST_F(ImpressionsWifi, LaFileResteBornee)
{
    // Enough sessions to pass the per-session rate.
    std::vector<std::string> jetons { caissier };
    while (jetons.size() < SESSIONS_PAR_COMPTE_MAX)
        jetons.push_back(connecter(e.etat, "caissier2", "aaaa", "bbbb"));
    int numero = 0;
    auto demander_un = [&](std::size_t session) {
        return demander(demande("d" + std::to_string(numero++)), jetons[session % jetons.size()]);
    };

    // Waiting requests: IMPRESSIONS_EN_ATTENTE_MAX at most; an answer frees a place.
    for (std::size_t i = 0; i < IMPRESSIONS_EN_ATTENTE_MAX; ++i)
        ASSERT_EQ(demander_un(i).code, 202) << i;
    auto pleine = demander_un(IMPRESSIONS_EN_ATTENTE_MAX);
    EXPECT_EQ(pleine.code, 503);
    EXPECT_EQ(corps(pleine)["erreur"], MESSAGE_FILE_IMPRESSIONS_PLEINE);
    EXPECT_EQ(echanger(json::array({ { { "demande_id", "d0" }, { "ok", true } } })).size(),
        IMPRESSIONS_EN_ATTENTE_MAX - 1);
    EXPECT_EQ(demander_un(IMPRESSIONS_EN_ATTENTE_MAX + 1).code, 202);

    // Not taken in time by the main device: they fail, and leave room.
    e.avancer_ms(DELAI_IMPRESSION_MS + 1);
    EXPECT_TRUE(echanger().empty());
    auto tard = corps(lire("d1", jetons[1]));
    EXPECT_EQ(tard["etat"], "echec");
    EXPECT_EQ(tard["erreur"], MESSAGE_IMPRESSION_NON_PRISE);

    // Answered requests: the oldest are forgotten beyond IMPRESSIONS_RETENUES_MAX.
    while (static_cast<std::size_t>(numero) < IMPRESSIONS_RETENUES_MAX + 20) {
        e.avancer_ms(FENETRE_IMPRESSIONS_MS);
        for (std::size_t i = 0; i < jetons.size() * IMPRESSIONS_PAR_MINUTE; ++i) {
            ASSERT_EQ(demander_un(i).code, 202) << numero;
            echanger(json::array({ { { "demande_id", "d" + std::to_string(numero - 1) }, { "ok", true } } }));
        }
    }
    EXPECT_EQ(e.etat.impressions.demandes.size(), IMPRESSIONS_RETENUES_MAX);
    EXPECT_EQ(lire("d1", jetons[1]).code, 404);
    auto derniere = numero - 1;
    EXPECT_EQ(
        corps(lire("d" + std::to_string(derniere), jetons[derniere % jetons.size()]))["etat"], "imprime");
}

TEST(ImpressionsWifiCommande, LesResultatsDuMaitreSontUnTableauJson)
{
    WifiRuntime runtime;
    struct Cas {
        std::string texte;
        bool ok;
    };
    Cas const cas[] = {
        { "[]", true },
        { R"([{"demande_id":"x","ok":true}])", true },
        { "{}", false },
        { "pas du json", false },
        { std::string(RESULTATS_IMPRESSION_MAX + 1, ' '), false },
    };
    for (auto const& c : cas) {
        auto r = echanger_impressions_wifi(runtime, c.texte);
        EXPECT_EQ(r.ok(), c.ok) << c.texte.substr(0, 40);
        if (r) {
            EXPECT_EQ(r.valeur(), R"({"demandes":[]})");
        }
    }
}

#pragma once

// The dining-room lines, the payment request and the shared state of the service and receipt tests.

#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace essai {

inline json ligne(std::string const& id, std::string const& statut = "Table occupée", int version = 0)
{
    json l = { { "id", id }, { "numero_addition", "COM-2026-0001" }, { "code_plat", "P1" }, { "quantite", 1 },
        { "prix_unitaire", 2500 }, { "statut", statut } };
    if (version > 0)
        l["version_enregistrement"] = version;
    return l;
}

inline json instantane_salle()
{
    return json {
        { "comptes", comptes_essai() },
        { "tables",
            { { "commandes_salle",
                json::array({ ligne("l1", "En cuisine", 3), ligne("l2", "En cuisine", 1),
                    ligne("l3", "Servi & Encaissé", 2) }) } } },
        { "tombstones", json::array({ { { "table", "commandes_salle" }, { "id", "l9" } } }) },
    };
}

inline json paiement(std::string const& op, json lignes, json versions)
{
    return json { { "op_uuid", op }, { "motif", "ENCAISSEMENT" }, { "details", "mode=Espèces;montant=5000" },
        { "lignes", std::move(lignes) }, { "versions", std::move(versions) } };
}

// The server with the dining-room lines, a cashier who may write and a reader who may not.
struct SalleAvecComptes : ::testing::Test {
    EtatEssai e;
    std::string caissier, lecteur;
    void SetUp() override
    {
        appliquer(e.etat, instantane_salle());
        caissier = connecter(e.etat, "caissier2", "aaaa", "bbbb");
        lecteur = connecter(e.etat, "lecteur", "ffff");
    }
};

} // namespace essai

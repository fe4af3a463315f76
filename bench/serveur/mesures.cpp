// Measures of the collaboration server that wrk cannot take: the time to apply a snapshot of 20 000
// records (maj_snapshot_wifi: parse and apply), and the answer time of a request while 200 idle
// connections are held open. Prints the figures; asserts nothing.

#include "collaboration/commandes_wifi.hpp"
#include "plateforme/sockets.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kalumo::collaboration;
using Horloge = std::chrono::steady_clock;

namespace {

// Builds a snapshot text with `nombre` records, dealt round-robin over the module tables, plus one
// account and an empty list of deletion traces.
std::string instantane(std::size_t nombre)
{
    json tables = json::object();
    for (std::size_t i = 0; i < nombre; ++i) {
        auto const* table = TABLES_MODULES[i % std::size(TABLES_MODULES)];
        char id[64];
        // Each id has the 8-4-4-4-12 lower-hex shape: the record number, fixed middle groups, then
        // the number times 7919. For i = 1 this gives "00000001-4d2c-4b7a-9e1f-000000001eef".
        std::snprintf(id, sizeof id, "%08zx-4d2c-4b7a-9e1f-%012zx", i, i * 7919);
        // Indexing a missing table gives a null value, which push_back turns into an array, so
        // each table is created on its first record.
        tables[table].push_back(json {
            { "id", id },
            { "numero", "CMD-2026-" + std::to_string(1000 + i) },
            { "libelle", "Poulet braisé, alloco et sauce piment n° " + std::to_string(i) },
            { "categorie", "Plats" },
            { "montant", 3500 + (i % 40) * 250 },
            { "quantite", i % 12 },
            { "statut", "Servie" },
            { "date", "13/12/2026" },
            { "version_enregistrement", 1 + i % 5 },
            { "op_uuid", id },
            { "cree_le", "2026-12-13T10:00:00.000Z" },
            { "modifie_le", "2026-12-13T11:00:00.000Z" },
            { "est_exemple", false },
            { "est_formation", false },
        });
    }
    // The account the load benchmark logs in with.
    json comptes = json::array({ { { "id", "banc-1" }, { "identifiant", "banc" }, { "nom_complet", "Banc d'essai" },
        { "role", "gestionnaire" }, { "actif", true }, { "sel_hex", "00" }, { "pin_hash_hex", "1234abcd" } } });
    // dump() with no indent gives compact text, which is the form the server reads.
    return json { { "app_nom", "KALUMO Sobalo" }, { "structure", { { "nomOrganisme", "Maquis" } } }, { "comptes", comptes },
        { "tables", tables }, { "tombstones", json::array() } }
        .dump();
}

// Milliseconds elapsed since `debut`, as a fraction, so sub-millisecond answers still show.
double ms_depuis(Horloge::time_point debut)
{
    return std::chrono::duration<double, std::milli>(Horloge::now() - debut).count();
}

} // namespace

int main(int argc, char** argv)
{
    // `--instantane N FICHIER` writes a snapshot of N records for the load benchmark and stops.
    if (argc == 4 && std::string(argv[1]) == "--instantane") {
        auto texte = instantane(std::stoul(argv[2]));
        auto* fichier = std::fopen(argv[3], "wb");
        // Exits with 1 if the file cannot be opened or fewer bytes than the text holds were
        // written.
        if (!fichier || std::fwrite(texte.data(), 1, texte.size(), fichier) != texte.size())
            return 1;
        std::fclose(fichier);
        return 0;
    }
    auto texte = instantane(20'000);
    WifiRuntime runtime;
    std::vector<double> durees;
    // Seven runs on the same runtime, so every run after the first applies over the state the
    // previous run left.
    for (int i = 0; i < 7; ++i) {
        auto debut = Horloge::now();
        auto resultat = maj_snapshot_wifi(runtime, texte);
        durees.push_back(ms_depuis(debut));
        // The duration is recorded before the check, so a failed run still leaves its time in
        // `durees` before the exit.
        if (!resultat)
            return 1;
    }
    std::sort(durees.begin(), durees.end());
    // With 7 sorted durations, index 7 / 2 = 3 is the median.
    std::printf("instantane_20000_fiches: %.1f Mo, mediane %.1f ms, min %.1f ms, max %.1f ms\n",
        double(texte.size()) / 1e6, durees[durees.size() / 2], durees.front(), durees.back());

    auto demarre = demarrer_serveur_wifi(runtime, {}, 0, "", "127.0.0.1");
    if (!demarre)
        return 1;
    // The port actually listened on is read from the JSON text that demarrer_serveur_wifi returns.
    auto port = json::parse(demarre.valeur())["port"].get<std::uint16_t>();
    std::vector<kalumo::plateforme::Socket> inactives;
    for (int i = 0; i < 200; ++i) {
        auto c = kalumo::plateforme::connecter_tcp("127.0.0.1", port);
        if (!c)
            return 1;
        // The request line is sent without the blank line that ends a head, so each of these 200
        // connections stays in the middle of a head and sends nothing more.
        c.valeur().ecrire_tout("GET /api/wifi/info HTTP/1.1\r\n", Horloge::now() + std::chrono::seconds(1));
        inactives.push_back(std::move(c).valeur());
    }
    std::vector<double> reponses;
    for (int i = 0; i < 20; ++i) {
        auto debut = Horloge::now();
        auto client = kalumo::plateforme::connecter_tcp("127.0.0.1", port);
        client.valeur().ecrire_tout("GET /api/wifi/info HTTP/1.1\r\n\r\n", Horloge::now() + std::chrono::seconds(1));
        char tampon[4096];
        bool recu = false;
        // Reads until the server closes (0 bytes), a read fails, or 5 s pass, and notes whether
        // any byte came back.
        while (auto lus = client.valeur().lire_avant(tampon, sizeof tampon, Horloge::now() + std::chrono::seconds(5))) {
            if (lus.valeur() == 0)
                break;
            recu = true;
        }
        // A connection that got no answer scores -1, which sorts first, so the printed verdict
        // checks front() against 0.
        reponses.push_back(recu ? ms_depuis(debut) : -1);
    }
    std::sort(reponses.begin(), reponses.end());
    // With 20 sorted times, index 10 is taken as the median.
    std::printf("reponse_avec_200_connexions_inactives: mediane %.2f ms, max %.2f ms (%s)\n", reponses[reponses.size() / 2],
        reponses.back(), reponses.front() >= 0 && reponses.back() < 1000 ? "sous 1 s" : "AU-DELA DE 1 s");
    (void)arreter_serveur_wifi(runtime);
    return 0;
}

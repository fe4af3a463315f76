// The collaboration server alone (`--serveur-wifi`) with a small in-memory asset store, for the
// command-line test and the load benchmark.

#include "collaboration/commandes_wifi.hpp"

#include <map>

int main(int argc, char** argv)
{
    static std::map<std::string, std::string, std::less<>> const fichiers = {
        { "/index.html",
            "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>KALUMO Sobalo</title></head>"
            "<body><div id=\"root\"></div></body></html>" },
        { "/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>" },
    };
    return kalumo::collaboration::executer_serveur_wifi_seul(argc, argv, [](std::string_view chemin) -> std::optional<std::string> {
        auto it = fichiers.find(chemin);
        if (it == fichiers.end())
            return std::nullopt;
        return it->second;
    });
}

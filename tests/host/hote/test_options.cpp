/*
 * Tests lire_options, which turns command-line arguments into a mode, a port and whether to launch
 * the browser, or into an exact French error text. With no arguments the mode is automatic and the
 * browser is launched.
 */
#include "options.hpp"

#include <gtest/gtest.h>

using namespace kalumo;

TEST(Options, ReadsTheModesOfTheExecutable)
{
    auto const defaut = lire_options({});
    ASSERT_TRUE(defaut.ok());
    EXPECT_EQ(defaut.valeur().mode, Mode::Automatique);
    EXPECT_TRUE(defaut.valeur().lancer_navigateur);

    auto const navigateur = lire_options({ "--navigateur", "--port", "0", "--pas-de-lancement" });
    ASSERT_TRUE(navigateur.ok());
    EXPECT_EQ(navigateur.valeur().mode, Mode::Navigateur);
    EXPECT_EQ(navigateur.valeur().port, 0);
    EXPECT_FALSE(navigateur.valeur().lancer_navigateur);

    // Both ends of the port range are accepted, 0 and 65535.
    EXPECT_EQ(lire_options({ "--navigateur", "--port", "65535" }).valeur().port, 65535);
    // --automation selects the window mode.
    EXPECT_EQ(lire_options({ "--automation" }).valeur().mode, Mode::Fenetre);
    EXPECT_EQ(lire_options({ "--aide" }).valeur().mode, Mode::Aide);
}

TEST(Options, RefusesWhatItDoesNotKnow)
{
    struct {
        std::vector<std::string> arguments;
        char const* erreur;
    } const cas[] = {
        { { "--port" }, "L'option --port attend un numéro de port." },
        { { "--port", "70000" }, "Port invalide : « 70000 » (un port va de 0 à 65535)." },
        { { "--port", "-1" }, "Port invalide : « -1 » (un port va de 0 à 65535)." },
        { { "--port", "80a" }, "Port invalide : « 80a » (un port va de 0 à 65535)." },
        { { "--port", "" }, "Port invalide : «  » (un port va de 0 à 65535)." },
        { { "--fenetre-magique" },
            "Option inconnue : « --fenetre-magique ». Lancez « kalumo-sobalo --aide » pour la liste des "
            "options." },
    };
    // A missing value, a port that is out of range, negative, not numeric or empty, and an unknown
    // option each give their own message, with the rejected text between guillemets.
    for (auto const& c : cas) {
        auto const lu = lire_options(c.arguments);
        ASSERT_FALSE(lu.ok()) << c.erreur;
        EXPECT_EQ(lu.erreur(), c.erreur);
    }
}

/*
 * Checks decoder_base64 in three ways: against a table of inputs and their expected bytes, against
 * inputs it must refuse, and through a round trip of all 256 byte values that the test encodes
 * itself. The table covers whitespace and line breaks being skipped, missing padding being
 * accepted, decoding stopping at the first "=", and the "+" and "/" characters.
 */
#include "commandes/base64.hpp"

#include <gtest/gtest.h>

using kalumo::commandes::decoder_base64;

TEST(Base64, DecodesWhatTheInterfaceSends)
{
    struct {
        char const* entree;
        std::string attendu;
    } const cas[] = {
        { "", "" },
        { "S0FMVU1P", "KALUMO" },
        { "S0FM\r\nVU1P", "KALUMO" },
        { " S0\tFM\fVU\n1P\r", "KALUMO" },
        { "TWE=", "Ma" },
        { "TWE", "Ma" },
        { "TQ==", "M" },
        { "TQ", "M" },
        { "TWFm", "Maf" },
        { "TWFmZ", "Maf" }, // a lone final character carries fewer than 8 bits
        { "TQ==ignored!!", "M" }, // decoding stops at the first "="
        { "=", "" },
        { "+/+/", "\xfb\xff\xbf" },
        { "AAE=", std::string("\x00\x01", 2) },
    };
    for (auto const& c : cas) {
        auto const resultat = decoder_base64(c.entree);
        ASSERT_TRUE(resultat.ok()) << "entree : " << c.entree;
        EXPECT_EQ(resultat.valeur(), c.attendu) << "entree : " << c.entree;
    }
}

TEST(Base64, RefusesCharactersOutsideTheStandardAlphabet)
{
    // The table above shows space, tab, form feed, CR and LF being skipped, but a vertical tab is
    // refused, as are "-", "_" and non-ASCII bytes.
    for (std::string_view entree : { "ab-c", "ab_c", "TWE*", "TW\vE", "TWé=", "-", "_w==" }) {
        auto const resultat = decoder_base64(entree);
        ASSERT_FALSE(resultat.ok()) << "entree : " << entree;
        EXPECT_EQ(resultat.erreur(), "Caractère base64 invalide");
    }
    // Built with an explicit length of 4, so the NUL byte reaches the decoder instead of ending
    // the literal.
    EXPECT_FALSE(decoder_base64(std::string_view("TW\0E", 4)).ok());
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::string octets;
    for (int i = 0; i < 256; ++i)
        octets.push_back(static_cast<char>(i));
    static char const* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string texte;
    // 256 = 85 × 3 + 1, so the last block holds a single byte and ends with "==".
    for (size_t i = 0; i < octets.size(); i += 3) {
        unsigned bloc = static_cast<unsigned char>(octets[i]) << 16;
        if (i + 1 < octets.size())
            bloc |= static_cast<unsigned char>(octets[i + 1]) << 8;
        if (i + 2 < octets.size())
            bloc |= static_cast<unsigned char>(octets[i + 2]);
        texte += alphabet[(bloc >> 18) & 63];
        texte += alphabet[(bloc >> 12) & 63];
        texte += i + 1 < octets.size() ? alphabet[(bloc >> 6) & 63] : '=';
        texte += i + 2 < octets.size() ? alphabet[bloc & 63] : '=';
        // Breaks the text after every 57 bytes, which is 19 blocks or 76 characters, so the
        // decoder meets line breaks in the middle of the stream.
        if (i % 57 == 54)
            texte += "\r\n";
    }
    auto const resultat = decoder_base64(texte);
    ASSERT_TRUE(resultat.ok());
    EXPECT_EQ(resultat.valeur(), octets);
}

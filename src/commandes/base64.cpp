/*
 * Decodes Base64 bit by bit. Each alphabet character adds six bits to an accumulator, and a byte
 * is emitted as soon as eight bits are pending, so characters are never grouped in fours.
 */
#include "commandes/base64.hpp"

namespace kalumo::commandes {

namespace {

    int valeur_sextet(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    bool est_blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

Resultat<std::string> decoder_base64(std::string_view texte)
{
    std::string octets;
    octets.reserve(texte.size() / 4 * 3 + 3);
    unsigned accumulateur = 0;
    int bits = 0;
    for (char const c : texte) {
        if (est_blanc(c))
            continue;
        if (c == '=')
            break;
        int const v = valeur_sextet(c);
        if (v < 0)
            return echec(std::string(ERREUR_BASE64));
        // The 24-bit mask keeps the shift from overflowing, and at most 13 bits are ever pending.
        // Example "TWE=": T=19 and W=22 give 12 bits, which emits 0x4D and leaves 4. E=4 brings
        // that to 10 bits, which emits 0x61 and leaves 2. The "=" then stops decoding and those 2
        // bits are dropped.
        accumulateur = ((accumulateur << 6) | static_cast<unsigned>(v)) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            octets.push_back(static_cast<char>((accumulateur >> bits) & 0xFFu));
        }
    }
    return octets;
}

} // namespace kalumo::commandes

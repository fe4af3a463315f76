// The request reader: head parsing, percent-decoding, lengths, tokens, and the same request read in
// random pieces.

#include "collaboration/http/requete.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace kalumo::http;

namespace {

// Serves `octets` in the pieces given by `coupes` (sizes), then reports a close.
SourceOctets source_en_morceaux(std::string const& octets, std::vector<std::size_t> coupes)
{
    // The lambda is not mutable and may be copied, so its progress lives behind shared pointers
    // that every copy advances together.
    auto position = std::make_shared<std::size_t>(0);
    auto indice = std::make_shared<std::size_t>(0);
    // The Phase argument is ignored, so pieces come the same way for the head and the body.
    return [=](char* tampon, std::size_t max, Phase) -> std::optional<std::size_t> {
        // Once every byte has been served, returning 0 stands for the peer closing.
        if (*position >= octets.size())
            return 0;
        // Once the listed cuts run out, the rest comes in one piece, so an empty coupes serves
        // everything at once, still capped by max.
        auto taille = *indice < coupes.size() ? coupes[(*indice)++] : octets.size();
        // A cut larger than max or than what is left is shortened, not carried over. For example,
        // with cuts {10, 3} and max 4, the calls return 4 then 3.
        taille = std::min({ taille, max, octets.size() - *position });
        std::copy_n(octets.data() + *position, taille, tampon);
        *position += taille;
        return taille;
    };
}

// 1 << 20 is 1,048,576 bytes.
constexpr std::size_t CORPS_MAX = 1 << 20;

Lecture lire(std::string const& octets, std::size_t corps_max = CORPS_MAX)
{
    return lire_requete(source_en_morceaux(octets, {}), corps_max);
}

std::optional<Requete> lire_tout(std::string const& octets)
{
    auto lecture = lire(octets);
    // Malformed, closed and too-large reads all become nullopt here.
    if (lecture.etat != EtatLecture::requete)
        return std::nullopt;
    return std::move(lecture.requete);
}

} // namespace

// The method is upper-cased and the query is kept raw. The path is percent-decoded with '+' as a
// space, so "/a%20b+c%41" becomes "/a b cA". Bad escapes such as %zz or a trailing %4 stay as
// written, and decoded bytes that are not UTF-8 are replaced. Repeated spaces, a missing version
// and a request line ending in a bare LF are all accepted.
TEST(Requete, LigneDeRequeteEtChemin)
{
    struct Cas {
        char const* octets;
        char const* methode;
        char const* chemin;
        char const* requete;
    } cas[] = {
        { "GET / HTTP/1.1\r\n\r\n", "GET", "/", "" },
        { "get /api/wifi/info HTTP/1.1\r\n\r\n", "GET", "/api/wifi/info", "" },
        { "Post /a?b=c&d HTTP/1.0\r\n\r\n", "POST", "/a", "b=c&d" },
        { "GET /rejoindre-equipe?invite=123456 HTTP/1.1\r\n\r\n", "GET", "/rejoindre-equipe", "invite=123456" },
        { "GET /a%20b+c%41 HTTP/1.1\r\n\r\n", "GET", "/a b cA", "" },
        { "GET /%zz%4 HTTP/1.1\r\n\r\n", "GET", "/%zz%4", "" },
        { "GET /caf%C3%A9 HTTP/1.1\r\n\r\n", "GET", "/caf\xC3\xA9", "" },
        { "GET /x%FFy HTTP/1.1\r\n\r\n", "GET", "/x\xEF\xBF\xBDy", "" },
        { "GET /q?x%20y HTTP/1.1\r\n\r\n", "GET", "/q", "x%20y" },
        { "GET   /espaces   HTTP/1.1\r\n\r\n", "GET", "/espaces", "" },
        { "GET /sans-version\r\n\r\n", "GET", "/sans-version", "" },
        { "GET /lf-seul\n\r\n\r\n", "GET", "/lf-seul", "" },
    };
    for (auto const& c : cas) {
        auto requete = lire_tout(c.octets);
        ASSERT_TRUE(requete) << c.octets;
        EXPECT_EQ(requete->methode, c.methode) << c.octets;
        EXPECT_EQ(requete->chemin, c.chemin) << c.octets;
        EXPECT_EQ(requete->requete, c.requete) << c.octets;
    }
}

// A missing target, an empty request line, and a Content-Length that is non-numeric, negative or
// empty are malformee. A stream that closes before the blank line ending the head, or sends
// nothing at all, is fermee.
TEST(Requete, MalformeeOuFermee)
{
    struct Cas {
        char const* octets;
        EtatLecture etat;
    } cas[] = {
        { "GET\r\n\r\n", EtatLecture::malformee }, // no target
        { "\r\n\r\n", EtatLecture::malformee }, // empty request line
        { "POST /x HTTP/1.1\r\nContent-Length: 12a\r\n\r\n{}", EtatLecture::malformee },
        { "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", EtatLecture::malformee },
        { "POST /x HTTP/1.1\r\nContent-Length:\r\n\r\n", EtatLecture::malformee },
        { "GET / HTTP/1.1\r\nHost: x\r\n", EtatLecture::fermee }, // head never ends
        { "", EtatLecture::fermee },
    };
    for (auto const& c : cas)
        EXPECT_EQ(lire(c.octets).etat, c.etat) << c.octets;
}

// lire_longueur trims spaces and allows one leading '+'. Any other character, or no digits at all,
// gives nullopt. A value beyond SIZE_MAX saturates to SIZE_MAX rather than wrapping, so it can
// never slip under a body limit.
TEST(Requete, LongueurAnnoncee)
{
    struct Cas {
        char const* valeur;
        std::optional<std::size_t> attendue;
    } cas[] = {
        { "0", 0 },
        { "12", 12 },
        { "+12", 12 },
        { " 7 ", 7 },
        { "12a", std::nullopt },
        { "-1", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "4194305", 4194305 },
        { "184467440737095516160", SIZE_MAX }, // overflow: larger than any limit
        { "18446744073709551615", SIZE_MAX },
    };
    for (auto const& c : cas)
        EXPECT_EQ(lire_longueur(c.valeur), c.attendue) << c.valeur;
}

// Only "Bearer" or "bearer" followed by a space is taken, so "BEARER" and "Bearerabc" fail. Spaces
// around the token are trimmed. Another scheme or an empty token yields "".
TEST(Requete, JetonBearer)
{
    struct Cas {
        char const* valeur;
        char const* jeton;
    } cas[] = {
        { "Bearer abc", "abc" },
        { "bearer abc", "abc" },
        { "Bearer    abc  ", "abc" },
        { "Basic YWxhZGRpbg==", "" },
        { "Bearer", "" },
        { "Bearer ", "" },
        { "BEARER abc", "" },
        { "Bearerabc", "" },
    };
    for (auto const& c : cas)
        EXPECT_EQ(lire_jeton(c.valeur), c.jeton) << c.valeur;
}

// The line without a colon is dropped, leaving four headers. The lookup still finds the
// Authorization header despite the spaces around its name, and it returns the value trimmed.
TEST(Requete, EnTetesLusEtIgnores)
{
    auto requete = lire_tout("POST /api/wifi/mutate HTTP/1.1\r\n"
                             "X-Autre: valeur\r\n"
                             "ligne sans deux-points\r\n"
                             "  AUTHORIZATION :  Bearer premier\r\n"
                             "authorization: Basic zzz\r\n"
                             "content-LENGTH: 5\r\n"
                             "\r\n"
                             "abcdefgh");
    ASSERT_TRUE(requete);
    EXPECT_EQ(requete->jeton, "premier"); // a non-bearer value does not erase the token
    EXPECT_EQ(requete->longueur, 5u);
    EXPECT_EQ(requete->corps, "abcde"); // bytes beyond the length are dropped
    // Every header is kept as sent, found by name without case.
    ASSERT_EQ(requete->entetes.size(), 4u);
    EXPECT_EQ(requete->entetes[0], (std::pair<std::string, std::string>("X-Autre", "valeur")));
    EXPECT_EQ(requete->entete("x-AUTRE"), "valeur");
    EXPECT_EQ(requete->entete("Authorization"), "Bearer premier"); // the first of its name
    EXPECT_EQ(requete->entete("absent"), std::nullopt);
}

TEST(Requete, CorpsCoupeOuTropLong)
{
    // A body cut short is never handed on.
    EXPECT_EQ(lire("POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\":").etat, EtatLecture::fermee);
    // The limit, at it and one past it; nothing of a body too long is read.
    auto const avec_corps = [](std::size_t taille) {
        return "POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(taille) + "\r\n\r\n" + std::string(taille, 'c');
    };
    // A body exactly at corps_max is accepted: the limit is inclusive.
    auto juste = lire(avec_corps(100), 100);
    ASSERT_EQ(juste.etat, EtatLecture::requete);
    EXPECT_EQ(juste.requete.corps, std::string(100, 'c'));
    EXPECT_EQ(lire(avec_corps(101), 100).etat, EtatLecture::corps_trop_grand);
    // An overflowing length saturates to SIZE_MAX and is refused as too large, not as malformed.
    EXPECT_EQ(lire("POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n").etat,
        EtatLecture::corps_trop_grand);
}

// lire_entete parses only the head. au_dela is true when bytes beyond the head and its announced
// body have already arrived, such as a second pipelined request or one byte past a 2-byte body.
TEST(Requete, OctetsAuDelaDeLaRequete)
{
    struct Cas {
        char const* octets;
        bool au_dela;
    } cas[] = {
        { "GET / HTTP/1.1\r\n\r\n", false },
        { "GET / HTTP/1.1\r\n\r\nGET /deux HTTP/1.1\r\n\r\n", true },
        { "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", false },
        { "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}x", true },
        { "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\n{}", false }, // the rest comes later
    };
    for (auto const& c : cas) {
        // With no cuts everything arrives in one read, so any trailing bytes are already buffered
        // when the head is parsed.
        auto lecture = lire_entete(source_en_morceaux(c.octets, {}));
        ASSERT_EQ(lecture.etat, EtatLecture::requete) << c.octets;
        EXPECT_EQ(lecture.au_dela, c.au_dela) << c.octets;
    }
}

TEST(Requete, TailleMaximaleDeLEntete)
{
    // This builds a head of exactly taille bytes by padding one header value. The prefix is 19
    // bytes and the ending 4, so the padding is taille − 23.
    auto tete_de_taille = [](std::size_t taille) {
        std::string debut = "GET / HTTP/1.1\r\nX: ";
        std::string fin = "\r\n\r\n";
        return debut + std::string(taille - debut.size() - fin.size(), 'a') + fin;
    };
    EXPECT_EQ(lire(tete_de_taille(TAILLE_MAX_ENTETE)).etat, EtatLecture::requete);
    EXPECT_EQ(lire(tete_de_taille(TAILLE_MAX_ENTETE + 1)).etat, EtatLecture::entete_trop_grande);
    // This head never ends and the source then closes, yet the result is entete_trop_grande and
    // not fermee: the size limit trips before the close is seen.
    EXPECT_EQ(lire("GET / HTTP/1.1\r\nX: " + std::string(200'000, 'a')).etat, EtatLecture::entete_trop_grande);
}

// Every third trial uses 1–8 byte pieces so that cuts land inside CRLF pairs, header names and the
// token. The others use pieces of up to 5000 bytes. Every split must give the same fields.
TEST(Requete, MorceauxAleatoiresDonnentLaMemeRequete)
{
    std::string corps(10'000, 'z');
    corps[0] = '{';
    std::string octets = "PoSt /api/wifi/mutate?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + std::string(64, 'f') + "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
    // A fixed seed makes every trial reproducible.
    std::mt19937 hasard(20261213);
    for (int essai = 0; essai < 300; ++essai) {
        std::vector<std::size_t> coupes;
        std::size_t total = 0;
        // The cuts may add up to more than the input, and the source drops the excess by capping
        // at what is left.
        while (total < octets.size()) {
            std::size_t taille = std::uniform_int_distribution<std::size_t>(1, essai % 3 == 0 ? 8 : 5000)(hasard);
            coupes.push_back(taille);
            total += taille;
        }
        auto lecture = lire_requete(source_en_morceaux(octets, coupes), CORPS_MAX);
        ASSERT_EQ(lecture.etat, EtatLecture::requete) << "essai " << essai;
        auto* requete = &lecture.requete;
        EXPECT_EQ(requete->methode, "POST");
        EXPECT_EQ(requete->chemin, "/api/wifi/mutate");
        EXPECT_EQ(requete->requete, "x=1");
        EXPECT_EQ(requete->jeton, std::string(64, 'f'));
        EXPECT_EQ(requete->corps, corps) << "essai " << essai;
    }
}

// Valid sequences pass unchanged. A truncated lead byte gives one replacement sequence, while the
// encoded surrogate and the overlong pair give one per byte, three and two.
TEST(Requete, Utf8Remplace)
{
    struct Cas {
        std::string entree;
        std::string sortie;
    } cas[] = {
        { "abc", "abc" },
        { "\xC3\xA9", "\xC3\xA9" },
        { "\xC3", "\xEF\xBF\xBD" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }, // a surrogate is not UTF-8
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" }, // overlong
    };
    for (auto const& c : cas)
        EXPECT_EQ(utf8_remplace(c.entree), c.sortie);
}

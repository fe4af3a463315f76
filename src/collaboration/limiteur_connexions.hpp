#pragma once

// The limits on guessing from the restaurant's network: failed logins per identifier and per client
// address, wrong invitation codes per address. Pure bookkeeping over a clock the caller passes; the
// routes of identites.cpp decide with it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kalumo::collaboration {

// Failed attempts are counted per identifier and per client address. An identifier is blocked after
// ECHECS_AVANT_BLOCAGE failures, an address after ECHECS_ADRESSE_AVANT_BLOCAGE (on any identifiers),
// an address that gave wrong invitation codes after ECHECS_INVITATION_AVANT_BLOCAGE; each new block
// doubles the wait, from PREMIER_BLOCAGE_MS up to BLOCAGE_MAX_MS. An address forgets its failures
// after OUBLI_ADRESSE_MS without a new one.
inline constexpr int ECHECS_AVANT_BLOCAGE = 5;
inline constexpr int ECHECS_ADRESSE_AVANT_BLOCAGE = 20;
inline constexpr int ECHECS_INVITATION_AVANT_BLOCAGE = 10;
inline constexpr std::int64_t PREMIER_BLOCAGE_MS = 60'000;
inline constexpr std::int64_t BLOCAGE_MAX_MS = 15 * 60'000;
inline constexpr std::int64_t OUBLI_ADRESSE_MS = 15 * 60'000;
// Entries kept per table; beyond, the one whose last failure is the oldest is forgotten.
inline constexpr std::size_t ENTREES_SUIVIES_MAX = 10'000;
// Keys are cut to this many bytes: a long identifier from outside cannot make the table large.
inline constexpr std::size_t TAILLE_CLE_MAX = 128;

// Failures per key (an identifier or an address) in a table of bounded size that never stops tracking.
class CompteurEchecs {
public:
    CompteurEchecs(int echecs_avant_blocage, std::int64_t oubli_ms)
        : m_seuil(echecs_avant_blocage)
        , m_oubli_ms(oubli_ms)
    {
    }
    // Milliseconds still to wait for this key; 0 when it may try now.
    std::int64_t attente_ms(std::string_view cle, std::int64_t maintenant) const;
    // True when the key has failures still counted.
    bool a_echoue(std::string_view cle, std::int64_t maintenant) const;
    void noter_echec(std::string_view cle, std::int64_t maintenant);
    void oublier(std::string_view cle);
    std::size_t taille() const { return m_entrees.size(); }

private:
    struct Entree {
        int echecs = 0;
        std::int64_t blocage_ms = 0;
        std::int64_t bloque_jusqua_ms = 0;
        std::int64_t dernier_echec_ms = 0;
        std::list<std::string>::iterator place; // in m_ordre
    };
    Entree const* trouver(std::string_view cle, std::int64_t maintenant) const;
    int m_seuil;
    std::int64_t m_oubli_ms; // 0: never forgotten by time
    std::unordered_map<std::string, Entree> m_entrees;
    std::list<std::string> m_ordre; // least recently failed first
};

// The decision for a login or an invitation code, and the failures that follow.
class LimiteurConnexions {
public:
    enum class Motif { aucun, identifiant, adresse };
    struct Attente {
        Motif motif = Motif::aucun;
        std::int64_t ms = 0;
    };
    // Whether `adresse` may try `identifiant` now. A blocked identifier still lets an address try
    // when that address has no failure counted: a colleague on their own phone is not locked out by
    // the device that made the identifier block.
    Attente attente(std::string const& identifiant, std::string const& adresse, std::int64_t maintenant) const;
    void noter_echec(std::string const& identifiant, std::string const& adresse, std::int64_t maintenant);
    // A success clears the identifier's count unless it is blocked now (the failing devices stay out).
    void noter_succes(std::string const& identifiant, std::int64_t maintenant);

    // Wrong invitation codes, per address.
    std::int64_t attente_invitation_ms(std::string const& adresse, std::int64_t maintenant) const;
    void noter_invitation_erronee(std::string const& adresse, std::int64_t maintenant);

    std::size_t identifiants_suivis() const { return m_identifiants.taille(); }

private:
    CompteurEchecs m_identifiants { ECHECS_AVANT_BLOCAGE, 0 };
    CompteurEchecs m_adresses { ECHECS_ADRESSE_AVANT_BLOCAGE, OUBLI_ADRESSE_MS };
    CompteurEchecs m_invitations { ECHECS_INVITATION_AVANT_BLOCAGE, OUBLI_ADRESSE_MS };
};

} // namespace kalumo::collaboration

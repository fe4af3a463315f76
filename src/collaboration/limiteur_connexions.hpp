#pragma once

// The limits on guessing from the restaurant's network: failed logins per identifier and per client
// address, wrong invitation codes per address. Pure bookkeeping over a clock the caller passes; the
// routes of identites.cpp decide with it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kalumo::collaboration {

// Failed logins are counted per address on each identifier (the pair), per address on all identifiers,
// and per account on all addresses. A pair is blocked after ECHECS_AVANT_BLOCAGE failures, an address
// after ECHECS_ADRESSE_AVANT_BLOCAGE, an address that gave wrong invitation codes after
// ECHECS_INVITATION_AVANT_BLOCAGE; each new block doubles the wait, from PREMIER_BLOCAGE_MS up to
// BLOCAGE_MAX_MS. An address forgets its failures after OUBLI_ADRESSE_MS without a new one.
inline constexpr int ECHECS_AVANT_BLOCAGE = 5;
inline constexpr int ECHECS_ADRESSE_AVANT_BLOCAGE = 20;
inline constexpr int ECHECS_INVITATION_AVANT_BLOCAGE = 10;
inline constexpr std::int64_t PREMIER_BLOCAGE_MS = 60'000;
inline constexpr std::int64_t BLOCAGE_MAX_MS = 15 * 60'000;
inline constexpr std::int64_t OUBLI_ADRESSE_MS = 15 * 60'000;
// Failures on one account from all addresses together: after ECHECS_IDENTIFIANT_MAX within
// FENETRE_IDENTIFIANT_MS, only the addresses that already logged in to it may still try.
inline constexpr int ECHECS_IDENTIFIANT_MAX = 30;
inline constexpr std::int64_t FENETRE_IDENTIFIANT_MS = 60 * 60'000;
// Entries kept per table; beyond, the one whose last failure is the oldest is forgotten.
inline constexpr std::size_t ENTREES_SUIVIES_MAX = 10'000;
// Keys are cut to this many bytes: a long identifier from outside cannot make the table large.
inline constexpr std::size_t TAILLE_CLE_MAX = 128;

// Failures per key (a device on an identifier, an address) in a table of bounded size that never stops
// tracking.
class CompteurEchecs {
public:
    CompteurEchecs(int echecs_avant_blocage, std::int64_t oubli_ms)
        : m_seuil(echecs_avant_blocage)
        , m_oubli_ms(oubli_ms)
    {
    }
    // Milliseconds still to wait for this key; 0 when it may try now.
    std::int64_t attente_ms(std::string_view cle, std::int64_t maintenant) const;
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

// The failures of each account from all addresses within the last FENETRE_IDENTIFIANT_MS.
class FenetreEchecs {
public:
    // Milliseconds until the account drops under ECHECS_IDENTIFIANT_MAX failures; 0 when it is under.
    std::int64_t attente_ms(std::string_view cle, std::int64_t maintenant) const;
    void noter_echec(std::string_view cle, std::int64_t maintenant);

private:
    std::unordered_map<std::string, std::deque<std::int64_t>> m_echecs; // the latest, oldest first
};

// Texts seen once, the oldest forgotten beyond ENTREES_SUIVIES_MAX.
class EnsembleBorne {
public:
    bool contient(std::string const& cle) const { return m_cles.contains(cle); }
    void ajouter(std::string const& cle);

private:
    std::unordered_map<std::string, char> m_cles;
    std::deque<std::string> m_ordre;
};

// The decision for a login or an invitation code, and the failures that follow.
class LimiteurConnexions {
public:
    enum class Motif { aucun, identifiant, adresse };
    // Whether the identifier names an account: only accounts are counted on all addresses together,
    // so that made-up identifiers cannot crowd them out of the table.
    enum class Compte { inconnu, existant };
    struct Attente {
        Motif motif = Motif::aucun;
        std::int64_t ms = 0;
    };
    // Whether `adresse` may try `identifiant` now. Each address has its own budget on the identifier:
    // a colleague on their own phone is not locked out by the device that failed. An account that
    // failed ECHECS_IDENTIFIANT_MAX times within the window from all addresses together is closed to
    // every address that never logged in to it until the window passes, so that a guesser who takes
    // a new address for each guess gets no more tries than that.
    Attente attente(std::string const& identifiant, std::string const& adresse, std::int64_t maintenant) const;
    void noter_echec(std::string const& identifiant, std::string const& adresse, Compte compte, std::int64_t maintenant);
    // A success clears the address's count on the identifier, and the address is known to it from now on.
    void noter_succes(std::string const& identifiant, std::string const& adresse);

    // Wrong invitation codes, per address.
    std::int64_t attente_invitation_ms(std::string const& adresse, std::int64_t maintenant) const;
    void noter_invitation_erronee(std::string const& adresse, std::int64_t maintenant);

    std::size_t paires_suivies() const { return m_paires.taille(); }

private:
    CompteurEchecs m_paires { ECHECS_AVANT_BLOCAGE, 0 };
    CompteurEchecs m_adresses { ECHECS_ADRESSE_AVANT_BLOCAGE, OUBLI_ADRESSE_MS };
    CompteurEchecs m_invitations { ECHECS_INVITATION_AVANT_BLOCAGE, OUBLI_ADRESSE_MS };
    FenetreEchecs m_comptes;
    EnsembleBorne m_connues; // the pairs that logged in
};

} // namespace kalumo::collaboration

// Failed logins and wrong invitation codes, counted per identifier and per client address.

#include "collaboration/limiteur_connexions.hpp"

#include <algorithm>
#include <iterator>

namespace kalumo::collaboration {

namespace {
// Two keys with the same first TAILLE_CLE_MAX bytes share one entry.
std::string_view cle_bornee(std::string_view cle)
{
    return cle.substr(0, TAILLE_CLE_MAX);
}
} // namespace

// An entry counts as absent once its block is over and m_oubli_ms have passed since its last
// failure. With m_oubli_ms at 0 (the pairs), time never forgets it; only oublier or eviction do.
CompteurEchecs::Entree const* CompteurEchecs::trouver(std::string_view cle, std::int64_t maintenant) const
{
    auto it = m_entrees.find(std::string(cle_bornee(cle)));
    if (it == m_entrees.end())
        return nullptr;
    auto const& entree = it->second;
    bool oubliee = m_oubli_ms > 0 && entree.bloque_jusqua_ms <= maintenant
        && maintenant - entree.dernier_echec_ms >= m_oubli_ms;
    return oubliee ? nullptr : &entree;
}

std::int64_t CompteurEchecs::attente_ms(std::string_view cle, std::int64_t maintenant) const
{
    auto const* entree = trouver(cle, maintenant);
    if (!entree || entree->bloque_jusqua_ms <= maintenant)
        return 0;
    return entree->bloque_jusqua_ms - maintenant;
}

void CompteurEchecs::noter_echec(std::string_view cle_entiere, std::int64_t maintenant)
{
    std::string cle(cle_bornee(cle_entiere));
    auto it = m_entrees.find(cle);
    if (it == m_entrees.end()) {
        // A new key in a full table first evicts the key whose last failure is the oldest: the
        // front of m_ordre.
        if (m_entrees.size() >= ENTREES_SUIVIES_MAX) {
            m_entrees.erase(m_ordre.front());
            m_ordre.pop_front();
        }
        m_ordre.push_back(cle);
        it = m_entrees.emplace(cle, Entree {}).first;
        it->second.place = std::prev(m_ordre.end());
    } else {
        // splice moves the key to the back without copying it, so the iterator stored in place
        // stays valid.
        m_ordre.splice(m_ordre.end(), m_ordre, it->second.place);
    }
    auto& entree = it->second;
    // An entry that time has forgotten but that is still in the map starts over, keeping only its
    // place in m_ordre.
    if (!trouver(cle, maintenant))
        entree = Entree { 0, 0, 0, 0, entree.place }; // forgotten by time: counts again from zero
    entree.dernier_echec_ms = maintenant;
    // Every failure from the threshold on blocks again with a doubled wait, counted from now. With
    // 5 for the pairs, the 5th failure gives 60 s, then 120, 240, 480, then 900 s, since 960 is
    // cut to BLOCAGE_MAX_MS.
    if (++entree.echecs < m_seuil)
        return;
    entree.blocage_ms = entree.blocage_ms == 0 ? PREMIER_BLOCAGE_MS : std::min(entree.blocage_ms * 2, BLOCAGE_MAX_MS);
    entree.bloque_jusqua_ms = maintenant + entree.blocage_ms;
}

void CompteurEchecs::oublier(std::string_view cle)
{
    auto it = m_entrees.find(std::string(cle_bornee(cle)));
    if (it == m_entrees.end())
        return;
    m_ordre.erase(it->second.place);
    m_entrees.erase(it);
}

// A block only once the deque holds ECHECS_IDENTIFIANT_MAX failures; the wait lasts until the
// oldest leaves the window. Old entries are dropped only when a failure is noted, so the front may
// be past already, hence the max with 0.
std::int64_t FenetreEchecs::attente_ms(std::string_view cle, std::int64_t maintenant) const
{
    auto it = m_echecs.find(std::string(cle_bornee(cle)));
    if (it == m_echecs.end() || it->second.size() < static_cast<std::size_t>(ECHECS_IDENTIFIANT_MAX))
        return 0;
    return std::max<std::int64_t>(0, it->second.front() + FENETRE_IDENTIFIANT_MS - maintenant);
}

void FenetreEchecs::noter_echec(std::string_view cle, std::int64_t maintenant)
{
    // A new key in a full table first drops the accounts whose latest failure has left the window.
    // If the table is still full, one entry at the map's begin goes, whatever its age.
    if (m_echecs.size() >= ENTREES_SUIVIES_MAX && !m_echecs.contains(std::string(cle_bornee(cle))))
        std::erase_if(m_echecs,
            [&](auto const& entree) { return entree.second.back() + FENETRE_IDENTIFIANT_MS <= maintenant; });
    if (m_echecs.size() >= ENTREES_SUIVIES_MAX)
        m_echecs.erase(m_echecs.begin());
    auto& echecs = m_echecs[std::string(cle_bornee(cle))];
    echecs.push_back(maintenant);
    // Keeps at most ECHECS_IDENTIFIANT_MAX failures, all within the window.
    while (echecs.size() > static_cast<std::size_t>(ECHECS_IDENTIFIANT_MAX)
        || echecs.front() + FENETRE_IDENTIFIANT_MS <= maintenant)
        echecs.pop_front();
}

void EnsembleBorne::ajouter(std::string const& cle)
{
    // A key already present changes nothing, not even its age; past the limit, the first one added
    // is forgotten.
    if (!m_cles.emplace(cle, 0).second)
        return;
    m_ordre.push_back(cle);
    if (m_ordre.size() > ENTREES_SUIVIES_MAX) {
        m_cles.erase(m_ordre.front());
        m_ordre.pop_front();
    }
}

namespace {
// The address first: it is short, so cutting the key to TAILLE_CLE_MAX never drops it.
std::string paire(std::string const& identifiant, std::string const& adresse)
{
    return adresse + '\n' + identifiant;
}
} // namespace

LimiteurConnexions::Attente LimiteurConnexions::attente(
    std::string const& identifiant, std::string const& adresse, std::int64_t maintenant) const
{
    // The address's own block is checked first, then the pair's. The account-wide block applies
    // only to pairs that never logged in.
    if (auto ms = m_adresses.attente_ms(adresse, maintenant); ms > 0)
        return { Motif::adresse, ms };
    auto const cle = paire(identifiant, adresse);
    if (auto ms = m_paires.attente_ms(cle, maintenant); ms > 0)
        return { Motif::identifiant, ms };
    if (auto ms = m_comptes.attente_ms(identifiant, maintenant); ms > 0 && !m_connues.contient(cle))
        return { Motif::identifiant, ms };
    return {};
}

void LimiteurConnexions::noter_echec(
    std::string const& identifiant, std::string const& adresse, Compte compte, std::int64_t maintenant)
{
    m_paires.noter_echec(paire(identifiant, adresse), maintenant);
    m_adresses.noter_echec(adresse, maintenant);
    // Failures on unknown identifiers are not counted per account, but they still count for the
    // pair and the address.
    if (compte == Compte::existant)
        m_comptes.noter_echec(identifiant, maintenant);
}

void LimiteurConnexions::noter_succes(std::string const& identifiant, std::string const& adresse)
{
    auto cle = paire(identifiant, adresse);
    // A success clears only the pair: the address's failures and the account's window stay.
    m_paires.oublier(cle);
    m_connues.ajouter(cle);
}

std::int64_t LimiteurConnexions::attente_invitation_ms(std::string const& adresse, std::int64_t maintenant) const
{
    return m_invitations.attente_ms(adresse, maintenant);
}

void LimiteurConnexions::noter_invitation_erronee(std::string const& adresse, std::int64_t maintenant)
{
    m_invitations.noter_echec(adresse, maintenant);
}
} // namespace kalumo::collaboration

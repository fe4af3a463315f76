#include "collaboration/preparateur_instantane.hpp"

#include "collaboration/routes.hpp"

#include <utility>

namespace kalumo::collaboration {

namespace {

    bool sessions_ouvertes(EtatServeurWifi const& etat)
    {
        if (!etat.sessions.is_array())
            return false;
        auto const maintenant = etat.horloge();
        for (auto const& session : etat.sessions)
            if (session_active(session, maintenant))
                return true;
        return false;
    }

    bool pret(CacheInstantane const& cache, std::uint64_t revision)
    {
        return cache.revision_colonnes == revision && cache.debut_colonnes_gzip.has_value();
    }

    struct Forme {
        std::string debut;
        std::optional<http::DebutGzip> gzip;
    };

} // namespace

PreparateurInstantane::PreparateurInstantane(EtatVerrouille& etat)
    : m_etat(etat)
    , m_fil([this] { boucle(); })
{
}

PreparateurInstantane::~PreparateurInstantane()
{
    {
        std::lock_guard garde(m_verrou);
        m_fin = true;
    }
    m_condition.notify_all();
    m_fil.join();
}

void PreparateurInstantane::signaler(MotifPreparation motif)
{
    {
        std::lock_guard garde(m_verrou);
        m_signale = true;
        m_telephone = m_telephone || motif == MotifPreparation::telephone;
    }
    m_condition.notify_all();
}

void PreparateurInstantane::boucle()
{
    std::unique_lock garde(m_verrou);
    for (;;) {
        m_condition.wait(garde, [&] { return m_fin || m_signale; });
        // Revisions come in bursts (a phone's changes, the main device's publish): wait for the last.
        // A phone about to log in does not wait.
        while (!m_fin && m_signale && !m_telephone) {
            m_signale = false;
            m_condition.wait_for(garde, DELAI_PREPARATION, [&] { return m_fin || m_signale; });
        }
        if (m_fin)
            return;
        m_signale = false;
        auto motif
            = std::exchange(m_telephone, false) ? MotifPreparation::telephone : MotifPreparation::revision;
        garde.unlock();
        preparer(motif);
        garde.lock();
    }
}

void PreparateurInstantane::preparer(MotifPreparation motif)
{
    // The form the interface's phones ask for (with the read-only stores) always; the other once a
    // phone asked for it.
    bool voulues[2] = {};
    std::uint64_t revision = 0;
    Tables copie;
    {
        std::lock_guard garde(m_etat.verrou);
        auto const& etat = m_etat.donnees;
        if (motif == MotifPreparation::revision && !sessions_ouvertes(etat))
            return;
        revision = etat.revision;
        voulues[0] = etat.cache.colonnes_demandees && !pret(etat.cache, revision);
        voulues[1] = !pret(etat.cache_lecture_seule, revision);
        if (!voulues[0] && !voulues[1])
            return;
        // A copy of the records' texts (a few milliseconds): the columns are built without the lock.
        for (auto const& [nom, lignes] : etat.tables)
            if (table_visible(nom, voulues[1]))
                copie.emplace(nom, lignes);
    }
    Forme formes[2];
    for (int avec : { 0, 1 })
        if (voulues[avec]) {
            formes[avec].debut = debut_colonnes(copie, avec == 1);
            formes[avec].gzip = http::commencer_gzip(formes[avec].debut);
        }
    std::lock_guard garde(m_etat.verrou);
    auto& etat = m_etat.donnees;
    // A newer revision came meanwhile: its own signal prepares it.
    if (etat.revision != revision)
        return;
    for (int avec : { 0, 1 })
        if (voulues[avec])
            garder_colonnes(avec ? etat.cache_lecture_seule : etat.cache, revision,
                std::move(formes[avec].debut), std::move(formes[avec].gzip));
}

} // namespace kalumo::collaboration

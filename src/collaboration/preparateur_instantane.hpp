#pragma once

// Keeps ready, on its own thread, the answer a phone gets at its first load: every record in columns
// (texte_colonnes) and the gzip start of that text. Building it takes a few hundred milliseconds for a
// big restaurant; done on the phone's request, it was most of the wait between its login and its data.
//
//   PreparateurInstantane preparateur { etat };   // EtatVerrouille: the state and its lock
//   preparateur.signaler(MotifPreparation::revision);
//
// It prepares after a new revision once no other came for DELAI_PREPARATION (the newest wins), while
// phones hold open sessions, and at once when a phone is about to log in. A form is kept only if the
// revision did not move while it was built; a phone that asks before it is ready gets the answer built
// on its request, as before, so no answer is ever older than the state it is read from.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kalumo::collaboration {

struct EtatVerrouille;

enum class MotifPreparation {
    revision, // the records may have changed
    telephone, // a phone asked for its salt or joined: its first load follows its login
};

inline constexpr std::chrono::milliseconds DELAI_PREPARATION { 150 };

class PreparateurInstantane {
public:
    explicit PreparateurInstantane(EtatVerrouille& etat);
    // Ends the preparation under way, then stops.
    ~PreparateurInstantane();
    PreparateurInstantane(PreparateurInstantane const&) = delete;
    PreparateurInstantane& operator=(PreparateurInstantane const&) = delete;
    void signaler(MotifPreparation motif);

private:
    void boucle();
    void preparer(MotifPreparation motif);
    EtatVerrouille& m_etat;
    std::mutex m_verrou;
    std::condition_variable m_condition;
    bool m_signale = false;
    bool m_telephone = false;
    bool m_fin = false;
    std::thread m_fil;
};

} // namespace kalumo::collaboration

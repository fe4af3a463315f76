#pragma once

// The end-of-run requests of the system (SIGINT and SIGTERM here), taken by one waiting thread
// instead of interrupting whichever thread runs.
//
//   kalumo::plateforme::bloquer_signaux_fin();       // first thing in main, before any thread
//   kalumo::plateforme::attendre_signal_fin();       // true: a request came
//   kalumo::plateforme::attendre_signal_fin(&fini);  // false within 100 ms once `fini` is set

#include <atomic>

namespace kalumo::plateforme {

// Blocks the two signals in the calling thread and in every thread it starts afterwards, so that they
// never end the process in the middle of a thread's work; one that a library's own thread receives
// anyway is kept for attendre_signal_fin.
void bloquer_signaux_fin();

// Waits for one of them; with `arret`, gives up (false) within 100 ms once `*arret` is true.
bool attendre_signal_fin(std::atomic<bool> const* arret = nullptr);

} // namespace kalumo::plateforme

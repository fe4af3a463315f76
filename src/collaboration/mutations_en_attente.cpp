// The collaborators' accepted changes waiting for the main device: the operations already applied
// and the pull that hands the changes over.

#include "collaboration/etat_serveur.hpp"
#include "collaboration/http/reponse.hpp"

namespace kalumo::collaboration {

void noter_operation(EtatServeurWifi& etat, std::string const& op_uuid)
{
    etat.applied_op_uuids.push_back(op_uuid);
    ++etat.applied_compte[op_uuid];
}

void ajouter_mutation(EtatServeurWifi& etat, json mutation)
{
    if (!etat.mutations_texte.empty())
        etat.mutations_texte += ',';
    etat.mutations_texte += http::json_compact(mutation);
    etat.mutations.push_back(std::move(mutation));
}

bool operation_connue(EtatServeurWifi const& etat, std::string const& op_uuid)
{
    return etat.applied_compte.contains(op_uuid);
}

void limiter_operations(EtatServeurWifi& etat)
{
    while (etat.applied_op_uuids.size() > OPERATIONS_RETENUES) {
        auto it = etat.applied_compte.find(etat.applied_op_uuids.front());
        if (it != etat.applied_compte.end() && --it->second == 0)
            etat.applied_compte.erase(it);
        etat.applied_op_uuids.pop_front();
    }
}

std::string tirer_mutations(EtatServeurWifi& etat)
{
    json resultat {
        { "comptes_maj", etat.comptes_maj ? etat.comptes : json(nullptr) },
        { "invitations_maj", etat.invitations_maj ? etat.invitations : json(nullptr) },
        { "mutations", std::move(etat.mutations) },
        { "revision", etat.revision },
        { "sessions", sessions_actives(etat, etat.horloge()) },
    };
    bool change = !resultat["mutations"].empty() || etat.comptes_maj || etat.invitations_maj;
    etat.mutations = json::array();
    etat.mutations_texte.clear();
    etat.comptes_maj = false;
    etat.invitations_maj = false;
    // What the main device now holds leaves the state file, so that a restart does not hand it out twice.
    if (change)
        demander_ecriture(etat);
    return http::json_compact(resultat);
}

} // namespace kalumo::collaboration

#include "collaboration/http/serveur_http.hpp"

#include "collaboration/http/compression.hpp"

#include "plateforme/sockets.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kalumo::http {

namespace pf = kalumo::plateforme;

// What the worker threads share.
struct ServeurHttp::Partage {
    Gestionnaire gestionnaire;
    OptionsServeur options;
    std::shared_ptr<std::atomic<bool>> actif;
    // Set when the server stops: every connection's waits end, and the workers with them.
    std::atomic<bool> arret { false };
    // Every worker waits for its next connection on it; closed once they are all joined.
    pf::Socket ecoute;

    mutable std::mutex verrou;
    std::unordered_map<std::uint64_t, std::thread> fils; // the workers, by number
    std::vector<std::uint64_t> finis; // workers that ended and wait to be joined
    std::uint64_t suivant = 0;
    std::size_t libres = 0; // workers waiting for a connection, or about to
    std::size_t en_cours = 0; // connections not yet ended
    std::unordered_map<std::string, std::size_t> par_adresse; // connections not yet ended, by peer
};

namespace {

Reponse erreur_lecture(EtatLecture etat)
{
    switch (etat) {
    case EtatLecture::entete_trop_grande:
        return reponse_erreur(431, "Requête refusée : en-têtes trop volumineux.");
    case EtatLecture::corps_trop_grand:
        return reponse_erreur(413, "Requête refusée : contenu trop volumineux.");
    default:
        return reponse_erreur(400, "Requête invalide.");
    }
}

// What is read and dropped of a body left unread after the answer: none when the client announced
// more than VIDANGE_MAX, since no honest client of this server sends that much.
std::size_t vidange(Requete const& requete)
{
    return requete.longueur > VIDANGE_MAX ? 0 : VIDANGE_MAX;
}

// Writes the answer. `a_vidanger` (see Socket::terminer) when the client may have sent more than
// was read; none when the request was read to its end and nothing came after it: the connection is
// then closed at once, without asking the system for unread bytes (a call to wine's server under
// wine).
void envoyer(pf::Socket& connexion, Reponse const& reponse, bool avec_corps, OptionsServeur const& options,
    std::optional<std::size_t> a_vidanger = VIDANGE_MAX)
{
    auto tete = tete_reponse(reponse);
    auto echeance = pf::Horloge::now() + options.delai_reponse;
    bool ecrite = false;
    if (!avec_corps) {
        ecrite = connexion.ecrire_tout(tete, options.delai_inactivite, echeance);
    } else if (reponse.corps.size() < 16 * 1024) {
        // One write for small answers: fewer packets, and the client sees the whole answer at once.
        tete += reponse.corps;
        ecrite = connexion.ecrire_tout(tete, options.delai_inactivite, echeance);
    } else if (connexion.ecrire_tout(tete, options.delai_inactivite, echeance)) {
        ecrite = connexion.ecrire_tout(reponse.corps, options.delai_inactivite, echeance);
    }
    if (ecrite && a_vidanger)
        connexion.terminer(pf::Horloge::now() + DELAI_FERMETURE, *a_vidanger);
}

void traiter_connexion(ServeurHttp::Partage& partage, pf::Socket& connexion, std::string adresse,
    pf::Horloge::time_point accepte_le)
{
    auto const& options = partage.options;
    auto echeance_entete = accepte_le + options.delai_entete;
    auto debut_corps = pf::Horloge::time_point {};
    SourceOctets source = [&](char* tampon, std::size_t max, Phase phase) -> std::optional<std::size_t> {
        auto echeance = echeance_entete;
        if (phase == Phase::corps) {
            auto maintenant = pf::Horloge::now();
            if (debut_corps == pf::Horloge::time_point {})
                debut_corps = maintenant;
            echeance = std::min(maintenant + options.delai_inactivite, debut_corps + options.delai_corps);
        }
        auto lus = connexion.lire_avant(tampon, max, echeance);
        if (!lus)
            return std::nullopt;
        return lus.valeur();
    };

    auto lecture = lire_entete(source);
    if (lecture.etat == EtatLecture::fermee)
        return;
    if (lecture.etat != EtatLecture::requete)
        return envoyer(connexion, erreur_lecture(lecture.etat), true, options);
    auto& requete = lecture.requete;
    requete.adresse_client = std::move(adresse);
    bool const avec_corps = requete.methode != "HEAD";
    std::optional<std::size_t> a_vidanger = VIDANGE_MAX;
    Reponse reponse;
    try {
        Examen examen { std::nullopt, options.corps_max };
        if (partage.gestionnaire.examiner)
            examen = partage.gestionnaire.examiner(requete);
        if (examen.refus)
            return envoyer(connexion, *examen.refus, avec_corps, options, vidange(requete));
        auto etat = lire_corps(source, requete, examen.corps_max);
        if (etat == EtatLecture::fermee)
            return;
        if (etat != EtatLecture::requete)
            return envoyer(connexion, erreur_lecture(etat), true, options, vidange(requete));
        if (!lecture.au_dela)
            a_vidanger = std::nullopt;
        reponse = partage.gestionnaire.traiter(requete);
        if (options.compresser && avec_corps && accepte_gzip(requete))
            compresser_reponse(reponse);
    } catch (...) {
        reponse = reponse_texte(500, "Internal Server Error");
    }
    envoyer(connexion, reponse, avec_corps, options, a_vidanger);
}

// Takes the workers that ended out of the table, to be joined outside the lock; under the lock.
std::vector<std::thread> fils_finis(ServeurHttp::Partage& partage)
{
    std::vector<std::thread> finis;
    for (auto numero : partage.finis) {
        if (auto it = partage.fils.find(numero); it != partage.fils.end()) {
            finis.push_back(std::move(it->second));
            partage.fils.erase(it);
        }
    }
    partage.finis.clear();
    return finis;
}

// Forgets a connection that ended; under the lock.
void liberer(ServeurHttp::Partage& partage, std::string const& adresse)
{
    --partage.en_cours;
    if (auto it = partage.par_adresse.find(adresse); it != partage.par_adresse.end() && --it->second == 0)
        partage.par_adresse.erase(it);
}

void travailler(ServeurHttp::Partage& partage, std::uint64_t numero);

// Starts a worker, which goes to wait for a connection at once; under the lock. Throws
// std::system_error when no thread can be started.
void lancer_fil(ServeurHttp::Partage& partage)
{
    auto numero = partage.suivant;
    partage.fils.emplace(numero, std::thread(travailler, std::ref(partage), numero));
    ++partage.suivant;
    ++partage.libres;
}

// Takes an accepted connection for this worker, or refuses it (false: it is closed); under the lock.
// The worker that takes the last waiting place starts another, so that a new connection never waits
// for a busy one.
bool prendre(ServeurHttp::Partage& partage, std::string const& adresse)
{
    if (partage.arret.load())
        return false;
    if (partage.en_cours >= partage.options.connexions_max)
        return false; // too many at once: this one is closed now, the others go on
    auto const par_adresse_max = partage.options.connexions_par_adresse;
    if (auto it = partage.par_adresse.find(adresse);
        par_adresse_max > 0 && it != partage.par_adresse.end() && it->second >= par_adresse_max)
        return false; // one device holds its share: the others keep theirs
    ++partage.en_cours;
    ++partage.par_adresse[adresse];
    if (--partage.libres == 0) {
        try {
            lancer_fil(partage);
        } catch (std::system_error const&) {
            // No thread to spare: this worker comes back to the listener once its connection ends.
        }
    }
    return true;
}

// A worker: waits on the listener for a connection, serves it from start to end, then waits for the
// next one, until the listener stops or nothing came for `delai_fil_inactif` while another worker
// waits and more than FILS_GARDES remain. No thread hands connections over: each is taken by the
// thread that serves it.
void travailler(ServeurHttp::Partage& partage, std::uint64_t numero)
{
    auto attend_depuis = pf::Horloge::now();
    std::vector<std::thread> a_joindre;
    for (;;) {
        for (auto& fil : a_joindre)
            fil.join();
        a_joindre.clear();
        if (!partage.actif->load() || partage.arret.load()) {
            std::lock_guard garde(partage.verrou);
            --partage.libres;
            return;
        }
        auto accept = pf::accepter(partage.ecoute);
        if (accept.etat != pf::EtatAccept::connexion) {
            // A failing listener (no descriptor left, say) is tried again a little later.
            if (accept.etat == pf::EtatAccept::erreur)
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            if (pf::Horloge::now() - attend_depuis < partage.options.delai_fil_inactif)
                continue;
            std::lock_guard garde(partage.verrou);
            if (partage.libres > 1 && partage.fils.size() - partage.finis.size() > FILS_GARDES) {
                --partage.libres;
                partage.finis.push_back(numero);
                return;
            }
            attend_depuis = pf::Horloge::now();
            continue;
        }
        auto const accepte_le = pf::Horloge::now();
        auto const adresse = accept.adresse_distante;
        {
            std::lock_guard garde(partage.verrou);
            if (!prendre(partage, adresse))
                continue;
            a_joindre = fils_finis(partage);
        }
        accept.connexion.surveiller(&partage.arret);
        traiter_connexion(partage, accept.connexion, std::move(accept.adresse_distante), accepte_le);
        {
            // Counted as waiting before the close that lets its client go: a client that comes back
            // at once finds this worker instead of starting one more.
            std::lock_guard garde(partage.verrou);
            liberer(partage, adresse);
            ++partage.libres;
        }
        accept.connexion.fermer();
        attend_depuis = pf::Horloge::now();
    }
}

} // namespace

std::size_t connexions_max_pour(std::size_t limite_fichiers)
{
    return std::clamp(limite_fichiers / DIVISEUR_LIMITE_FICHIERS, CONNEXIONS_MIN, CONNEXIONS_MAX);
}

Resultat<std::unique_ptr<ServeurHttp>> ServeurHttp::demarrer(
    OptionsServeur const& options, Gestionnaire gestionnaire, std::shared_ptr<std::atomic<bool>> actif)
{
    return demarrer_sur_port(
        options, [&gestionnaire](std::uint16_t) { return std::move(gestionnaire); }, std::move(actif));
}

Resultat<std::unique_ptr<ServeurHttp>> ServeurHttp::demarrer_sur_port(OptionsServeur const& options,
    std::function<Gestionnaire(std::uint16_t port)> const& preparer, std::shared_ptr<std::atomic<bool>> actif)
{
    std::optional<pf::Socket> ecoute;
    std::uint32_t fin = std::min<std::uint32_t>(std::uint32_t(options.port) + options.ports_essayes, 65536);
    for (std::uint32_t port = options.port; port < fin && options.port != 0; ++port) {
        auto essai = pf::ecouter_tcp(options.adresse, static_cast<std::uint16_t>(port));
        if (essai) {
            ecoute = std::move(essai).valeur();
            break;
        }
    }
    if (!ecoute) {
        auto essai = pf::ecouter_tcp(options.adresse, 0);
        if (!essai)
            return echec(options.message_ouverture + essai.erreur());
        ecoute = std::move(essai).valeur();
    }
    auto port = ecoute->port_local();
    if (!port)
        return echec(MESSAGE_ADRESSE_LOCALE + port.erreur());
    if (auto pret = pf::preparer_acceptations(*ecoute); !pret)
        return echec(MESSAGE_CONFIGURATION_SOCKET + pret.erreur());

    std::unique_ptr<ServeurHttp> serveur(new ServeurHttp());
    serveur->m_port = port.valeur();
    auto partage = std::make_shared<Partage>();
    partage->gestionnaire = preparer(port.valeur());
    partage->options = options;
    if (partage->options.connexions_max == 0)
        partage->options.connexions_max = connexions_max_pour(pf::limite_fichiers_ouverts());
    partage->actif = actif ? std::move(actif) : std::make_shared<std::atomic<bool>>(false);
    serveur->m_connexions_max = partage->options.connexions_max;
    serveur->m_partage = partage;
    partage->ecoute = std::move(*ecoute);
    partage->actif->store(true);
    std::lock_guard garde(partage->verrou);
    lancer_fil(*partage);
    return serveur;
}

std::size_t ServeurHttp::connexions() const
{
    std::lock_guard garde(m_partage->verrou);
    return m_partage->en_cours;
}

std::size_t ServeurHttp::fils_demarres() const
{
    std::lock_guard garde(m_partage->verrou);
    return m_partage->suivant;
}

std::size_t ServeurHttp::fils() const
{
    std::lock_guard garde(m_partage->verrou);
    return m_partage->fils.size() - m_partage->finis.size();
}

void ServeurHttp::arreter()
{
    // Once stopped, the flag may already belong to a newer listener that shares it: leave it alone.
    if (!m_partage || !m_partage->ecoute.valide())
        return;
    m_partage->actif->store(false);
    std::unordered_map<std::uint64_t, std::thread> fils;
    {
        std::lock_guard garde(m_partage->verrou);
        m_partage->arret.store(true);
        fils.swap(m_partage->fils);
        m_partage->finis.clear();
    }
    for (auto& [numero, fil] : fils)
        fil.join();
    m_partage->ecoute.fermer();
}

ServeurHttp::~ServeurHttp()
{
    arreter();
}

} // namespace kalumo::http

#include "collaboration/http/serveur_http.hpp"

#include "collaboration/http/compression.hpp"

#include "plateforme/sockets.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace kalumo::http {

namespace pf = kalumo::plateforme;

// A connection accepted and not yet taken by a worker.
struct Attente {
    pf::Socket connexion;
    std::string adresse;
    pf::Horloge::time_point accepte_le;
};

// What the accept loop and the worker threads share.
struct ServeurHttp::Partage {
    Gestionnaire gestionnaire;
    OptionsServeur options;
    std::shared_ptr<std::atomic<bool>> actif;
    // Set when the server stops: every connection's waits end, and the workers with them.
    std::atomic<bool> arret { false };

    mutable std::mutex verrou;
    std::condition_variable travail; // a connection waits in `file`, or the server stops
    std::deque<Attente> file;
    std::unordered_map<std::uint64_t, std::thread> fils; // the workers, by number
    std::vector<std::uint64_t> finis; // workers that ended and wait to be joined
    std::uint64_t suivant = 0;
    std::size_t libres = 0; // workers waiting for a connection
    std::size_t en_cours = 0; // connections not yet ended, waiting ones included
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

void envoyer(pf::Socket& connexion, Reponse const& reponse, bool avec_corps, OptionsServeur const& options,
    std::size_t a_vidanger = VIDANGE_MAX)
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
    if (ecrite)
        connexion.terminer(pf::Horloge::now() + DELAI_FERMETURE, a_vidanger);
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
        reponse = partage.gestionnaire.traiter(requete);
        if (options.compresser && avec_corps && accepte_gzip(requete))
            compresser_reponse(reponse);
    } catch (...) {
        reponse = reponse_texte(500, "Internal Server Error");
    }
    envoyer(connexion, reponse, avec_corps, options);
}

// Joins the workers that ended.
void recolter(ServeurHttp::Partage& partage)
{
    std::vector<std::thread> a_joindre;
    {
        std::lock_guard garde(partage.verrou);
        for (auto numero : partage.finis) {
            auto it = partage.fils.find(numero);
            if (it != partage.fils.end()) {
                a_joindre.push_back(std::move(it->second));
                partage.fils.erase(it);
            }
        }
        partage.finis.clear();
    }
    for (auto& fil : a_joindre)
        fil.join();
}

// Forgets a connection that ended; under the lock.
void liberer(ServeurHttp::Partage& partage, std::string const& adresse)
{
    --partage.en_cours;
    if (auto it = partage.par_adresse.find(adresse); it != partage.par_adresse.end() && --it->second == 0)
        partage.par_adresse.erase(it);
}

// A worker: serves the waiting connections one after the other, until the server stops or nothing
// came for `delai_fil_inactif` while enough other workers remain.
void travailler(ServeurHttp::Partage& partage, std::uint64_t numero)
{
    std::unique_lock verrou(partage.verrou);
    for (;;) {
        ++partage.libres;
        bool const pret = partage.travail.wait_for(verrou, partage.options.delai_fil_inactif,
            [&] { return !partage.file.empty() || partage.arret.load(); });
        --partage.libres;
        if (partage.arret.load())
            return;
        if (!pret) {
            if (partage.fils.size() - partage.finis.size() > FILS_GARDES) {
                partage.finis.push_back(numero);
                return;
            }
            continue;
        }
        auto attente = std::move(partage.file.front());
        partage.file.pop_front();
        verrou.unlock();
        attente.connexion.surveiller(&partage.arret);
        traiter_connexion(partage, attente.connexion, attente.adresse, attente.accepte_le);
        attente.connexion.fermer();
        verrou.lock();
        liberer(partage, attente.adresse);
    }
}

enum class Remise { reveil, nouveau_fil, impossible };

// Queues an accepted connection for a waiting worker (to wake once the lock is released), or starts
// a new worker when every one is busy. Under the lock; `impossible` when no thread could be started,
// the connection being then closed.
Remise confier(ServeurHttp::Partage& partage, Attente attente)
{
    partage.file.push_back(std::move(attente));
    if (partage.file.size() <= partage.libres)
        return Remise::reveil;
    auto numero = partage.suivant;
    try {
        partage.fils.emplace(numero, std::thread(travailler, std::ref(partage), numero));
    } catch (std::system_error const&) {
        partage.file.pop_back();
        return Remise::impossible;
    }
    ++partage.suivant;
    return Remise::nouveau_fil;
}

void boucle_ecoute(std::shared_ptr<ServeurHttp::Partage> partage, pf::Socket ecoute)
{
    while (partage->actif->load()) {
        auto accept = pf::accepter(ecoute);
        if (accept.etat == pf::EtatAccept::vide) {
            recolter(*partage);
            pf::attendre_connexion(ecoute, INTERVALLE_ACCEPT);
            continue;
        }
        if (accept.etat == pf::EtatAccept::erreur) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            continue;
        }
        auto accepte_le = pf::Horloge::now();
        auto remise = Remise::impossible;
        {
            std::lock_guard garde(partage->verrou);
            if (partage->en_cours >= partage->options.connexions_max)
                continue; // too many at once: this one is closed now, the others go on
            auto const par_adresse_max = partage->options.connexions_par_adresse;
            auto& par_adresse = partage->par_adresse[accept.adresse_distante];
            if (par_adresse_max > 0 && par_adresse >= par_adresse_max)
                continue; // one device holds its share: the others keep theirs
            auto adresse = accept.adresse_distante;
            remise = confier(*partage, Attente { std::move(accept.connexion), std::move(accept.adresse_distante), accepte_le });
            if (remise != Remise::impossible) {
                ++partage->en_cours;
                ++par_adresse;
            } else if (par_adresse == 0) {
                partage->par_adresse.erase(adresse);
            }
        }
        // Woken outside the lock, the worker does not wait for it at once.
        if (remise == Remise::reveil)
            partage->travail.notify_one();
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
    if (auto mode = ecoute->mettre_non_bloquant(); !mode)
        return echec(MESSAGE_CONFIGURATION_SOCKET + mode.erreur());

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
    partage->actif->store(true);
    serveur->m_ecoute = std::thread(boucle_ecoute, partage, std::move(*ecoute));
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
    // Once joined, the flag may already belong to a newer listener that shares it: leave it alone.
    if (!m_ecoute.joinable())
        return;
    m_partage->actif->store(false);
    m_ecoute.join();
    std::unordered_map<std::uint64_t, std::thread> fils;
    std::deque<Attente> en_attente;
    {
        std::lock_guard garde(m_partage->verrou);
        m_partage->arret.store(true);
        fils.swap(m_partage->fils);
        m_partage->finis.clear();
        en_attente.swap(m_partage->file);
        for (auto const& attente : en_attente)
            liberer(*m_partage, attente.adresse);
    }
    m_partage->travail.notify_all();
    en_attente.clear();
    for (auto& [numero, fil] : fils)
        fil.join();
}

ServeurHttp::~ServeurHttp()
{
    arreter();
}

} // namespace kalumo::http

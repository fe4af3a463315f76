/*
 * Sends tickets through the Windows print spooler and lists its printers. Listing calls
 * EnumPrintersW twice, first for the buffer size, then to fill it with level-4 entries whose names
 * are converted to UTF-8. Printing opens the printer by name, starts a RAW document and one page,
 * writes the bytes in chunks, then ends page and document whether or not writing succeeded;
 * Imprimante closes the handle on every return. Device files are refused here.
 */
#include "plateforme/imprimantes.hpp"
#include "plateforme/systeme_windows.hpp"

#include <windows.h>

#include <winspool.h>

#include <algorithm>
#include <memory>

namespace kalumo::plateforme {

namespace {

    // Holds a printer handle that OpenPrinterW fills through adresse(); ClosePrinter runs only if
    // a handle was set.
    class Imprimante {
    public:
        ~Imprimante()
        {
            if (m_poignee)
                ::ClosePrinter(m_poignee);
        }
        HANDLE* adresse() { return &m_poignee; }
        HANDLE poignee() const { return m_poignee; }

    private:
        HANDLE m_poignee = nullptr;
    };

} // namespace

Resultat<std::vector<std::string>> lister_imprimantes_systeme()
{
    DWORD const drapeaux = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD taille = 0;
    DWORD nombre = 0;
    ::EnumPrintersW(drapeaux, nullptr, 4, nullptr, 0, &taille, &nombre);
    std::vector<std::string> noms;
    if (taille == 0)
        return noms;
    auto tampon = std::make_unique<BYTE[]>(taille);
    if (!::EnumPrintersW(drapeaux, nullptr, 4, tampon.get(), taille, &taille, &nombre))
        return echec("Liste des imprimantes de Windows impossible : " + message_systeme(::GetLastError()));
    // Level 4 puts one PRINTER_INFO_4W per printer at the start of the buffer, nombre of them.
    auto const* infos = reinterpret_cast<PRINTER_INFO_4W const*>(tampon.get());
    for (DWORD i = 0; i < nombre; ++i)
        noms.push_back(texte_utf8_large(infos[i].pPrinterName));
    return noms;
}

Resultat<Rien> envoyer_file_systeme(std::string const& nom, std::string_view octets)
{
    auto nom_large = texte_large(nom);
    Imprimante imprimante;
    if (!::OpenPrinterW(nom_large.data(), imprimante.adresse(), nullptr))
        return echec("L'imprimante « " + nom + " » n'est pas installée dans Windows ("
            + message_systeme(::GetLastError()) + ") : choisissez-la dans la liste des imprimantes installées.");
    // RAW: the spooler hands the bytes to the printer as they are, without its driver's rendering.
    std::wstring document = L"KALUMO Sobalo";
    std::wstring type = L"RAW";
    DOC_INFO_1W info { document.data(), nullptr, type.data() };
    if (::StartDocPrinterW(imprimante.poignee(), 1, reinterpret_cast<BYTE*>(&info)) == 0)
        return echec("L'imprimante « " + nom + " » refuse le ticket : " + message_systeme(::GetLastError()));
    // ecrit records success; if StartPagePrinter fails nothing is written, yet page and document
    // are still ended.
    bool ecrit = ::StartPagePrinter(imprimante.poignee()) != 0;
    std::size_t envoyes = 0;
    while (ecrit && envoyes < octets.size()) {
        DWORD fait = 0;
        DWORD const morceau = static_cast<DWORD>(std::min<std::size_t>(octets.size() - envoyes, 1 << 20));
        // A call that writes 0 bytes counts as failure, so the loop cannot spin without progress.
        ecrit = ::WritePrinter(imprimante.poignee(), const_cast<char*>(octets.data() + envoyes), morceau, &fait) != 0
            && fait > 0;
        envoyes += fait;
    }
    // The error is read before EndPagePrinter and EndDocPrinter, which could overwrite it.
    auto const code = ::GetLastError();
    ::EndPagePrinter(imprimante.poignee());
    ::EndDocPrinter(imprimante.poignee());
    if (!ecrit)
        return echec("L'impression sur « " + nom + " » a été interrompue : " + message_systeme(code));
    return Rien {};
}

Resultat<Rien> envoyer_peripherique(std::string const& chemin, std::string_view)
{
    return echec("Sous Windows, choisissez l'imprimante installée plutôt qu'un fichier (« " + chemin + " »).");
}

} // namespace kalumo::plateforme

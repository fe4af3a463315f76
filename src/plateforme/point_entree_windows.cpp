// Windows hands the command line over in UTF-16 (wmain, linked with -municode); the program reads its
// arguments in UTF-8, so that a path such as C:\Users\Aïcha\instantané.json arrives whole.
//
// The executable is a graphical program (-mwindows): a double-click opens no black console window.
// What it prints still reaches whoever asked for it:
// - an output already given to it (a file or a pipe: the tests, `> journal.txt`) is kept as it is;
// - started from a command prompt, it writes into that prompt's console (`--serveur-wifi`, `--aide`)
//   and stops on its Ctrl+C;
// - started from the Explorer, its standard output goes nowhere, and its first error or instruction
//   (Edge missing, port taken) opens a console of its own. When the program then ends in failure, that
//   console waits for Enter so that the message can be read.

#include "plateforme/systeme_windows.hpp"
#include "principal.hpp"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <vector>

namespace {

bool sortie_donnee(DWORD quelle)
{
    auto const poignee = ::GetStdHandle(quelle);
    return poignee != nullptr && poignee != INVALID_HANDLE_VALUE;
}

// The console opened for the first error: std::cerr writes through it from its first character on.
class ConsoleALaDemande : public std::streambuf {
public:
    bool ouverte() const { return m_ouverte; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        char const caractere = traits_type::to_char_type(c);
        return xsputn(&caractere, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(char const* texte, std::streamsize taille) override
    {
        std::call_once(m_ouverture, [this] {
            if (::AllocConsole() == 0)
                return;
            ::SetConsoleTitleW(L"KALUMO Sobalo");
            ::SetConsoleOutputCP(CP_UTF8);
            m_ouverte = std::freopen("CONOUT$", "w", stderr) != nullptr;
        });
        if (!m_ouverte)
            return taille;
        return static_cast<std::streamsize>(std::fwrite(texte, 1, static_cast<size_t>(taille), stderr));
    }

    int sync() override { return m_ouverte ? std::fflush(stderr) : 0; }

private:
    std::once_flag m_ouverture;
    bool m_ouverte = false;
};

ConsoleALaDemande console_erreurs;

// Connects standard output and error as the header says, before anything is written.
void raccorder_sorties()
{
    bool const sortie = sortie_donnee(STD_OUTPUT_HANDLE);
    bool const erreurs = sortie_donnee(STD_ERROR_HANDLE);
    // Joined to the prompt's console even when the output goes to a file, so that Ctrl+C there stops
    // the program.
    if (::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        ::SetConsoleOutputCP(CP_UTF8);
        if (!sortie)
            (void)std::freopen("CONOUT$", "w", stdout);
        if (!erreurs)
            (void)std::freopen("CONOUT$", "w", stderr);
        return;
    }
    if (!erreurs)
        std::cerr.rdbuf(&console_erreurs);
}

void attendre_lecture()
{
    std::cerr << "\nAppuyez sur Entrée pour fermer cette fenêtre." << std::flush;
    auto const entree = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (entree == INVALID_HANDLE_VALUE)
        return;
    ::FlushConsoleInputBuffer(entree);
    wchar_t lu[16];
    DWORD nombre = 0;
    (void)::ReadConsoleW(entree, lu, 16, &nombre, nullptr);
    ::CloseHandle(entree);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // What the program prints is UTF-8 (French messages, paths).
    ::SetConsoleOutputCP(CP_UTF8);
    raccorder_sorties();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(kalumo::plateforme::texte_utf8_large(argv[i]));
    std::vector<char*> pointeurs;
    for (auto& argument : arguments)
        pointeurs.push_back(argument.data());
    pointeurs.push_back(nullptr);
    int const code = kalumo::principal(argc, pointeurs.data());
    if (code != 0 && console_erreurs.ouverte())
        attendre_lecture();
    return code;
}

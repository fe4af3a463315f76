// Windows hands the command line over in UTF-16 (wmain, linked with -municode); the program reads its
// arguments in UTF-8, so that a path such as C:\Users\Aïcha\instantané.json arrives whole.

#include "plateforme/systeme_windows.hpp"
#include "principal.hpp"

#include <windows.h>

#include <vector>

int wmain(int argc, wchar_t** argv)
{
    // What the program prints is UTF-8 (French messages, paths).
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(kalumo::plateforme::texte_utf8_large(argv[i]));
    std::vector<char*> pointeurs;
    for (auto& argument : arguments)
        pointeurs.push_back(argument.data());
    pointeurs.push_back(nullptr);
    return kalumo::principal(argc, pointeurs.data());
}

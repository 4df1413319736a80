// The build's generator of the manual page and the bash completion script
// from the option table; not installed.

#include <iostream>

#include "cli/documents.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pemtic-docs MANPAGE COMPLETION\n";
        return 2;
    }
    if (auto written = pemtic::cli::writeDocuments(argv[1], argv[2]); !written) {
        std::cerr << "pemtic-docs: " << written.error().message() << "\n";
        return 1;
    }
    return 0;
}

#include <iostream>

// Placeholder entry until the command-line front end lands: it prints the banner line and exits.
int main()
{
    std::cout << "Vexel(R) Quillon 2.3.1" << std::endl;
    return 0;
}

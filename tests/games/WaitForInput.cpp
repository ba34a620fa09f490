// A program that runs until its standard input closes: the tests copy it
// into a fake game folder and start it there as the game would be.

#include <cstdio>

int main() {
    char byte = 0;
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
    return 0;
}

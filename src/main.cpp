// winshow: plays a text-mode screen show ("install.win") on an emulated PC.
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) { return winshow_main(std::vector<std::string>(argv, argv + argc)); }

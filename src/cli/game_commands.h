// The command-line modes on a game folder, each without a window. Each takes
// the arguments after its option, writes messages to stderr and returns the
// exit status: 0 done, 1 the game or a file could not be read or written,
// 2 wrong arguments.
#pragma once

#include <string>
#include <vector>

namespace cli {

int listCommand(const std::vector<std::string>& args);     // GAMEDIR
int extractCommand(const std::vector<std::string>& args);  // GAMEDIR --output DIR
int insertCommand(const std::vector<std::string>& args);   // GAMEDIR FILE...
int compactCommand(const std::vector<std::string>& args);  // GAMEDIR

}  // namespace cli

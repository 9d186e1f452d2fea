// Helpers shared by the tests: temporary directories, running the program,
// resetting the editor's state.
#pragma once

#include <string>

namespace testutil {

// A fresh directory under the system's temporary directory, removed with
// its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

struct Run {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // stdout and stderr together
};
// Runs a shell command line.
Run run(const std::string& command);

std::string tandrel();  // the program's path
std::string quote(const std::string& s);

// Resets every module's state to that of a freshly started program.
void resetAll();

}  // namespace testutil

// Runs a tool function with an argument vector (argv[0] is the tool's name).
#pragma once

#include <string>
#include <vector>

inline int RunTool(int (*tool)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return tool(static_cast<int>(copies.size()), argv.data());
}

// "--list-plugins [/L:<path>...]": loads the plug-in libraries as start-up would (only the
// named ones when "/L:" is given, else the plug-in folders) and prints them as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumetra::app {

// The exit status when the arguments ask for the list; nothing otherwise.
std::optional<int> RunPluginList(const std::vector<std::string>& args,
                                 const std::string& program_path = {});

// A named library the loader refused: it never joins the loaded list.
struct RefusedLibrary {
  std::string path;
  int32_t result = 0;
  std::string error;
};

// The JSON description of every loaded library: its path and load result, its effects
// (signature, name, version, flags, inputs, fields) and its input and output formats; then
// each refused one with its result, the loader's message and empty lists.
std::string PluginListJson(const std::vector<RefusedLibrary>& refused = {});

}  // namespace lumetra::app

// The XM modules that Debian's game packages install (heroes-sound-tracks, pekka-kana-2-data,
// flobopuyo), for tests over real-world files.
#pragma once

#include <string>
#include <vector>

// Their paths, sorted; empty when none of the packages is installed.
std::vector<std::string> installed_modules();
// A test name for one of them: its folder and file name, alphanumerics only.
std::string installed_module_test_name(const std::string& path);

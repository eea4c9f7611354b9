// Test helper: the JSON lines of a file (otg-host's events file), one value
// a line (Json: nlohmann::json or nlohmann::ordered_json).
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunHost.h"

namespace hosttest {

template <class Json = nlohmann::json>
std::vector<Json> jsonLines(const std::string& path) {
    std::vector<Json> lines;
    std::istringstream in(slurp(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(Json::parse(line));
    return lines;
}

}  // namespace hosttest

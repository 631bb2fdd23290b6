// The include rules of the source tree: folders stack one way, and no two files
// reach each other through their includes.
//
// From the top: visit/ (and main.cpp), horoscope/, terminal/, session/, platform/.
// A file may include headers of its own folder and of folders below it. Inside
// platform/, the common pieces never include the Linux services or the fake ones,
// and those two never include each other. A unit is a header with its source file
// (x.h and x.cpp); no unit may reach itself through the includes of its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = SIDERIX_SOURCE_DIR;

// The layer of a path inside the tree (higher is further up); -1 outside the layers.
int layer_of(const std::string& path) {
    static const std::vector<std::pair<std::string, int>> layers = {
        {"main.cpp", 5}, {"visit/", 5},          {"horoscope/", 4},     {"terminal/", 3},
        {"session/", 2}, {"platform/linux/", 1}, {"platform/fake/", 1}, {"platform/", 0},
    };
    for (const auto& [prefix, layer] : layers)
        if (path.compare(0, prefix.size(), prefix) == 0)
            return layer;
    return -1;
}

// platform/linux/ and platform/fake/ are siblings: each may use platform/, not the other.
bool siblings(const std::string& from, const std::string& to) {
    auto in_linux = [](const std::string& path) { return path.starts_with("platform/linux/"); };
    return layer_of(from) == 1 && layer_of(to) == 1 && in_linux(from) != in_linux(to);
}

// The header a line names in `#include "..."`, or "" for any other line.
std::string quoted_include(const std::string& line) {
    std::size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#')
        return "";
    std::size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0)
        return "";
    std::size_t open = line.find_first_not_of(" \t", word + 7);
    if (open == std::string::npos || line[open] != '"')
        return "";
    std::size_t close = line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

struct Include {
    std::string from;  // a file, relative to the source tree
    std::string to;    // the header it names
};

std::vector<Include> scan_includes() {
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(source_dir)) {
        std::string rel = fs::relative(entry.path(), source_dir).generic_string();
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") || layer_of(rel) < 0)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::string header = quoted_include(line);
            if (!header.empty())
                found.push_back({rel, header});
        }
    }
    return found;
}

std::string unit_of(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

TEST(IncludeRules, NoFolderIncludesAHeaderOfAFolderAboveIt) {
    std::vector<Include> includes = scan_includes();
    ASSERT_GT(includes.size(), 100u) << "the scan found too few includes in " << source_dir;
    std::map<std::pair<std::string, std::string>, int> by_folder;
    std::vector<std::string> broken;
    for (const Include& inc : includes) {
        ++by_folder[{folder_of(inc.from), folder_of(inc.to)}];
        if (layer_of(inc.to) < 0)
            broken.push_back(inc.from + " includes " + inc.to + ", which is outside the layers");
        else if (layer_of(inc.to) > layer_of(inc.from) || siblings(inc.from, inc.to))
            broken.push_back(inc.from + " includes " + inc.to);
    }
    std::cout << "Includes by folder (from -> to: count):\n";
    for (const auto& [pair, count] : by_folder)
        std::cout << "  " << pair.first << " -> " << pair.second << ": " << count << "\n";
    std::ostringstream report;
    for (const std::string& b : broken) report << "  " << b << "\n";
    EXPECT_TRUE(broken.empty()) << "includes that climb a layer:\n" << report.str();
}

TEST(IncludeRules, NoUnitReachesItselfThroughItsIncludes) {
    std::map<std::string, std::set<std::string>> edges;
    for (const Include& inc : scan_includes())
        if (unit_of(inc.from) != unit_of(inc.to))
            edges[unit_of(inc.from)].insert(unit_of(inc.to));
    // Depth-first search; a unit met again while still on the path closes a circle.
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> circles;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string& next : edges[unit]) {
            if (state[next] == 1) {
                std::string circle;
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
                    circle += *it + " -> ";
                circles.push_back(circle + next);
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[unit] = 2;
    };
    for (const auto& [unit, targets] : edges)
        if (state[unit] == 0)
            visit(unit);
    std::ostringstream report;
    for (const std::string& c : circles) report << "  " << c << "\n";
    EXPECT_TRUE(circles.empty()) << "include circles:\n" << report.str();
}

}  // namespace

/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * front_panel.h -- the main window as the tests expect it, from the rows of
 * tests/front_panel.tsv (see there), for the C++ tests and the benchmarks.
 * Keeps to C++11 and the standard library: the benchmark floor builds on
 * every toolkit release and for Windows.
 */
#ifndef ONDIVOX_FRONT_PANEL_H
#define ONDIVOX_FRONT_PANEL_H

#include <cstdlib>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace frontpanel {

struct Window {
    std::string name;
    std::string className;
    int id; // -1: the toolkit assigns one
    std::string text;
    int x, y, w, h; // a w and h of -1: the toolkit's default size
    long style;
    std::string role;
};

static const int kColumns = 10;

/* The frame, then its controls in creation order; none when a row lacks a
 * column, so that a damaged file fails every check made with it. */
inline std::vector<Window> Read(std::istream &in)
{
    std::vector<Window> windows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        std::istringstream row(line);
        std::vector<std::string> f;
        std::string field;
        while (std::getline(row, field, '\t')) {
            f.push_back(field);
        }
        if (f.size() != static_cast<size_t>(kColumns)) {
            return std::vector<Window>();
        }
        Window window = {f[0],
                         f[1],
                         atoi(f[2].c_str()),
                         f[3],
                         atoi(f[4].c_str()),
                         atoi(f[5].c_str()),
                         atoi(f[6].c_str()),
                         atoi(f[7].c_str()),
                         strtol(f[8].c_str(), NULL, 0),
                         f[9]};
        windows.push_back(window);
    }
    return windows;
}

inline std::vector<Window> Read(const char *text)
{
    std::istringstream in(text);
    return Read(in);
}

/* The window with this role, or NULL. */
inline const Window *Find(const std::vector<Window> &windows, const std::string &role)
{
    for (size_t i = 0; i < windows.size(); i++) {
        if (windows[i].role == role) {
            return &windows[i];
        }
    }
    return NULL;
}

} // namespace frontpanel

#endif

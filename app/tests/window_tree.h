// The real program's window tree as its automation dump gives it: finding windows,
// their places on the screen, and the slider of a labelled row; and a shell command
// for xdotool.
#pragma once

#include <rapidjson/document.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace window_tree {

using Json = rapidjson::Value;

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The first window of the tree (depth first) for which `match` holds.
inline const Json* FindWindow(const Json& node, const std::function<bool(const Json&)>& match) {
    if (!node.IsObject()) return nullptr;
    if (match(node)) return &node;
    if (node.HasMember("children"))
        for (const Json& child : node["children"].GetArray())
            if (const Json* found = FindWindow(child, match)) return found;
    return nullptr;
}

inline bool ClassEndsWith(const Json& w, const std::string& name) {
    const std::string c = w["class"].GetString();
    return c.size() >= name.size() && c.compare(c.size() - name.size(), name.size(), name) == 0;
}

inline int ScreenX(const Json& w) { return w["screen"][0].GetInt(); }
inline int ScreenY(const Json& w) { return w["screen"][1].GetInt(); }
inline int Width(const Json& w) { return w["screen"][2].GetInt(); }
inline int Height(const Json& w) { return w["screen"][3].GetInt(); }

// The visible control of class `cls` in the row labelled `label`: the one nearest the
// label's line.
inline const Json* ControlOfRow(const Json& tree, const std::string& label, const std::string& cls) {
    const Json* text = FindWindow(tree, [&](const Json& w) {
        return ClassEndsWith(w, "CLabel") && w["visible"].GetBool() && label == w["text"].GetString();
    });
    if (!text) return nullptr;
    const int line = ScreenY(*text) + Height(*text) / 2;
    const Json* best = nullptr;
    int best_distance = 1 << 30;
    FindWindow(tree, [&](const Json& w) {
        if (ClassEndsWith(w, cls) && w["visible"].GetBool()) {
            const int d = std::abs(ScreenY(w) + Height(w) / 2 - line);
            if (d < best_distance) best = &w, best_distance = d;
        }
        return false;
    });
    return best_distance < 40 ? best : nullptr;
}

inline const Json* SliderOfRow(const Json& tree, const std::string& label) {
    return ControlOfRow(tree, label, "CSlider");
}

}  // namespace window_tree

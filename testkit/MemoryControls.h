#pragma once

// The type list and run log in memory, as the window's controls behave.

#include <functional>
#include <string>
#include <vector>

#include "RunLog.h"
#include "TypeList.h"

namespace korvel::test {

class MemoryTypeList : public TypeList {
public:
    std::vector<std::string> items;
    int selected = -1;
    std::string typed;
    std::function<void(const std::string&)> onCall; // sees "clear", "add", "selectFirst"

    void clear() override;
    void add(const std::string& name) override;
    void selectFirst() override;
    std::string text() const override { return typed; }
};

class MemoryRunLog : public RunLog {
public:
    std::vector<std::string> lines;
    void append(const std::string& line) override { lines.push_back(line); }
};

} // namespace korvel::test

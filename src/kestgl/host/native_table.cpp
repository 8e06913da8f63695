#include "host/native_table.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

struct GroupTables {
    std::vector<const char*> names;
    std::vector<Word> words;
    std::vector<int> counts;
    std::vector<const char*> types;
};

std::vector<std::unique_ptr<GroupTables>> gGroupTables;

}  // namespace

std::vector<NativeRow> composeRows(std::span<const char* const> order,
                                   std::initializer_list<NativeRows> families) {
    std::unordered_map<std::string_view, const NativeRow*> byName;
    for (NativeRows family : families) {
        for (const NativeRow& row : family) byName.emplace(row.name, &row);
    }
    std::vector<NativeRow> rows;
    rows.reserve(byName.size());
    for (const char* name : order) {
        auto it = byName.find(name);
        if (it == byName.end()) continue;
        rows.push_back(*it->second);
        byName.erase(it);
    }
    for (NativeRows family : families) {
        for (const NativeRow& row : family) {
            if (byName.erase(row.name)) rows.push_back(row);
        }
    }
    return rows;
}

std::vector<NativeRow> composeRows(std::initializer_list<NativeRows> families) {
    std::vector<NativeRow> rows;
    for (NativeRows family : families) rows.insert(rows.end(), family.begin(), family.end());
    return rows;
}

int registerNativeGroup(Machine* m, const char* group, std::span<const NativeRow> rows) {
    auto tables = std::make_unique<GroupTables>();
    for (const NativeRow& r : rows) {
        tables->names.push_back(r.name);
        tables->words.push_back(r.fn ? reinterpret_cast<Word>(r.fn) : r.word);
        tables->counts.push_back(r.argc);
        tables->types.push_back(r.type);
    }
    const int result = Host().HostRegisterNatives(m, group, static_cast<int>(rows.size()),
                                                  tables->names.data(), tables->words.data(),
                                                  tables->counts.data(), tables->types.data());
    gGroupTables.push_back(std::move(tables));
    return result;
}

void releaseNativeGroups() { gGroupTables.clear(); }

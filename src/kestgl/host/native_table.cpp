/*
 * Merges the families' rows into one ordered list, turns such a list into the parallel arrays
 * handed to the machine, and later finds summaries by group and name. Each registration leaves its
 * arrays in gGroupTables, which the lookup reads and releaseNativeGroups empties. After that
 * release no summary is found until a group is registered again.
 */
#include "host/native_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Index i stands for the same row in all five vectors.
struct GroupTables {
    std::string group;
    std::vector<const char*> summaries;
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
        // emplace keeps the first row of a repeated name; later ones are dropped.
        for (const NativeRow& row : family) byName.emplace(row.name, &row);
    }
    std::vector<NativeRow> rows;
    rows.reserve(byName.size());
    // Order {b, x} over families {a, b} and {c} gives b, a, c: x is skipped, and erasing b keeps
    // the second pass from adding it again.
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

int registerNativeGroup(Machine* m, const char* group, std::span<const NativeRow> rows) {
    auto tables = std::make_unique<GroupTables>();
    tables->group = group;
    for (const NativeRow& r : rows) {
        tables->summaries.push_back(r.summary);
        tables->names.push_back(r.name);
        tables->words.push_back(r.fn ? reinterpret_cast<Word>(r.fn) : r.word);
        tables->counts.push_back(r.argc);
        tables->types.push_back(r.type);
    }
    const int result = Host().HostRegisterNatives(m, group, static_cast<int>(rows.size()),
                                                  tables->names.data(), tables->words.data(),
                                                  tables->counts.data(), tables->types.data());
    // Kept whatever the result; moving the pointer leaves the arrays at the addresses handed over.
    gGroupTables.push_back(std::move(tables));
    return result;
}

void releaseNativeGroups() { gGroupTables.clear(); }

const char* registeredSummary(const char* group, const char* name) {
    if (!group || !name) return nullptr;
    for (const auto& tables : gGroupTables) {
        // A group registered twice has two tables, so the search continues past one lacking the
        // name.
        if (tables->group != group) continue;
        for (std::size_t i = 0; i < tables->names.size(); i++) {
            if (std::strcmp(tables->names[i], name) == 0) return tables->summaries[i];
        }
    }
    return nullptr;
}

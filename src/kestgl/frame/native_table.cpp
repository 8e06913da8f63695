/*
 * Turns an array of rows into the four parallel arrays the host's registration call takes, and
 * keeps each set allocated until releaseNativeGroups drops them all at unload.
 */
#include "frame/native_table.h"

#include <memory>
#include <vector>

namespace {

struct GroupTables {
    std::vector<const char*> names;
    std::vector<Word> words;
    std::vector<int> counts;
    std::vector<const char*> types;
};

std::vector<std::unique_ptr<GroupTables>>& groupTables() {
    static std::vector<std::unique_ptr<GroupTables>> tables;
    return tables;
}

}  // namespace

int registerNativeGroup(Machine* m, const char* group, const NativeRow* rows, int count) {
    auto tables = std::make_unique<GroupTables>();
    for (int i = 0; i < count; i++) {
        const NativeRow& r = rows[i];
        tables->names.push_back(r.name);
        // A row with a function registers its address; one whose fn is null registers its stored
        // word.
        tables->words.push_back(r.fn ? reinterpret_cast<Word>(r.fn) : r.word);
        tables->counts.push_back(r.argc);
        tables->types.push_back(r.type);
    }
    int result = Host().HostRegisterNatives(m, group, count, tables->names.data(),
                                            tables->words.data(), tables->counts.data(),
                                            tables->types.data());
    // Moving the pointer hands over ownership and leaves the arrays at the addresses the host was
    // given.
    groupTables().push_back(std::move(tables));
    return result;
}

void releaseNativeGroups() { groupTables().clear(); }

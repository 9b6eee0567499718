// The list of checks: the families by name, the order they run in, and the names `--check` takes.
#include <algorithm>
#include <iterator>

#include "services/host.h"
#include "validate/checks.h"

namespace fxhost {
namespace validation {
namespace {

std::vector<std::string> WithheldCases() { return {"FX_NAME", "all"}; }

// The families in the order they run. The services a family of withheld services withholds
// follow from what the invoke check found; "FX_NAME" stands for any of them.
struct Family {
    const char* name;
    Check run;
    std::vector<std::string> (*cases)();  // null: the family is one check of its name
};

const Family families[] = {
    {"load", CheckLoad, nullptr},
    {"exports", CheckExports, nullptr},
    {"handshake", CheckHandshake, nullptr},
    {"init", CheckInit, nullptr},
    {"enumerate", CheckEnumerate, nullptr},
    {"enumerate-stable", CheckEnumerateStable, nullptr},
    {"terminate", CheckTerminate, nullptr},
    {"load-unload-cycles", CheckCycles, nullptr},
    {"invoke", CheckInvoke, nullptr},
    {"out-of-order", CheckOutOfOrder, OutOfOrderCases},
    {"selection", CheckSelection, SelectionCases},
    {"withheld", CheckWithheld, WithheldCases},
    {"older-host", CheckOlderHost, OlderHostCases},
    {"repeated", CheckRepeated, nullptr},
};

const Family* const withheld = std::find_if(std::begin(families), std::end(families),
                                            [](const Family& f) { return f.run == CheckWithheld; });

// The checks of the families from `first` to `last`; with `families`, each family's own name
// before its cases.
std::vector<std::string> ChecksOf(const Family* first, const Family* last, bool withFamilies) {
    std::vector<std::string> names;
    for (const Family* family = first; family != last; ++family) {
        if (!family->cases || withFamilies) names.push_back(family->name);
        if (family->cases)
            for (const std::string& name : family->cases()) names.push_back(family->name + ("/" + name));
    }
    return names;
}

}  // namespace

// The checks a run over real scores starts in processes of their own; they are not among
// those `--check` names.
const Family corpusFamilies[] = {
    {"score-items", CheckScoreItems, nullptr},
    {"score", CheckScoreCase, nullptr},
};

Check FamilyCheck(const std::string& family) {
    for (const Family& known : families)
        if (family == known.name) return known.run;
    for (const Family& known : corpusFamilies)
        if (family == known.name) return known.run;
    return nullptr;
}

std::vector<std::string> ChecksBefore() { return ChecksOf(std::begin(families), withheld, false); }

std::vector<std::string> ChecksAfter() { return ChecksOf(withheld + 1, std::end(families), false); }

}  // namespace validation

std::vector<std::string> KnownChecks() {
    return validation::ChecksOf(std::begin(validation::families), std::end(validation::families), true);
}

bool IsKnownCheck(const std::string& name) {
    const std::string prefix = std::string(validation::withheld->name) + "/";
    if (name.rfind(prefix, 0) == 0)
        return name == prefix + "all" || Host().Service(name.substr(prefix.size())) != nullptr;
    const std::vector<std::string> known = KnownChecks();
    return std::find(known.begin(), known.end(), name) != known.end();
}

}  // namespace fxhost

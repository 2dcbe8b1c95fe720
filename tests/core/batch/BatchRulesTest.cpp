// The rules that choose every set's target at once, as the batch box and
// korvel-convert --into --rule apply them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ShapeTypes.h"
#include "batch/BatchPlan.h"

using namespace korvel;
using batch::Rule;
using Kind = batch::RuleChoice::Kind;

namespace {

// What a rule makes of a source: a type name to write, "=" for left alone, "" for
// no target.
struct Case {
    const char* source;
    const char* first;
    const char* plain;
    const char* withZ;
    const char* withM;
};

const Case kCases[] = {
    {"SHPT_POINT", "=", "=", "SHPT_POINTZ", "SHPT_POINTM"},
    {"SHPT_POINTZ", "SHPT_POINT", "SHPT_POINT", "=", "SHPT_POINTM"},
    {"SHPT_POINTM", "SHPT_POINT", "SHPT_POINT", "SHPT_POINTZ", "="},
    {"SHPT_ARC", "=", "=", "SHPT_ARCZ", "SHPT_ARCM"},
    {"SHPT_ARCZ", "SHPT_ARC", "SHPT_ARC", "=", "SHPT_ARCM"},
    {"SHPT_ARCM", "SHPT_ARC", "SHPT_ARC", "SHPT_ARCZ", "="},
    // 2-D keeps a polygon a polygon; the first entry of its list is a line.
    {"SHPT_POLYGON", "SHPT_ARC", "=", "SHPT_POLYGONZ", "SHPT_POLYGONM"},
    {"SHPT_POLYGONZ", "SHPT_ARC", "SHPT_POLYGON", "=", "SHPT_POLYGONM"},
    {"SHPT_POLYGONM", "SHPT_ARC", "SHPT_POLYGON", "SHPT_POLYGONZ", "="},
    {"SHPT_MULTIPOINT", "=", "=", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"},
    {"SHPT_MULTIPOINTZ", "SHPT_MULTIPOINT", "SHPT_MULTIPOINT", "=", "SHPT_MULTIPOINTM"},
    {"SHPT_MULTIPOINTM", "SHPT_MULTIPOINT", "SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "="},
    // A multipatch's kind is the polygon.
    {"SHPT_MULTIPATCH", "SHPT_ARC", "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"},
    // The null type's list holds only itself.
    {"SHPT_NULL", "=", "", "", ""},
    // A code without a name has no list.
    {"", "", "", "", ""},
};

} // namespace

TEST(BatchRules, EachRuleChoosesWithinTheSourcesKind) {
    // Every named type has its row: a type added later needs one.
    std::vector<std::string> covered;
    for (const Case& c : kCases)
        if (ShapeTypeCode(c.source))
            covered.emplace_back(c.source);
    std::vector<std::string> named = InitialTypeNames();
    named.emplace_back("SHPT_NULL");
    std::sort(covered.begin(), covered.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(covered, named);

    for (const Case& c : kCases) {
        const std::pair<Rule, const char*> expected[] = {
            {Rule::FirstOfKind, c.first}, {Rule::Plain, c.plain}, {Rule::WithZ, c.withZ}, {Rule::WithM, c.withM}};
        for (const auto& [rule, target] : expected) {
            SCOPED_TRACE(std::string(c.source) + " by " + batch::NameOf(rule).key);
            const batch::RuleChoice choice = batch::ChooseByRule(c.source, rule);
            const std::string want = target;
            if (want == "=") {
                EXPECT_EQ(choice.kind, Kind::LeftAlone);
                EXPECT_EQ(choice.target, c.source);
                EXPECT_EQ(choice.reason.rfind("変換不要（既に " + std::string(c.source) + "（", 0), 0u)
                    << choice.reason;
            } else if (want.empty()) {
                EXPECT_EQ(choice.kind, Kind::NoTarget);
                EXPECT_EQ(choice.target, "");
                EXPECT_NE(choice.reason, "");
            } else {
                EXPECT_EQ(choice.kind, Kind::Convert);
                EXPECT_EQ(choice.target, want);
                EXPECT_EQ(choice.reason, "");
            }
        }
    }
}

TEST(BatchRules, RulesAreNamedAsTheCommandLineNamesThem) {
    std::vector<std::string> keys;
    for (const batch::RuleName& name : batch::Rules()) {
        keys.push_back(name.key);
        EXPECT_EQ(batch::RuleByKey(name.key), name.rule);
        EXPECT_EQ(batch::NameOf(name.rule).key, std::string(name.key));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"first", "2d", "z", "m"}));
    for (const char* unknown : {"", "2D", "plain", "Z", "first "})
        EXPECT_EQ(batch::RuleByKey(unknown), std::nullopt) << unknown;
}

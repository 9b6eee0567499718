// Alerts as the host sees them (caption, text, style, answer) and host menu commands.
#include <functional>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

// A host menu-command service that never runs the command.
fxword FXCALL RefuseMenuItem(fxword, fxword) { return 0; }

using Alert = std::function<void(FCUI&, const char* text, const char* caption)>;

// A row pairs one alert call with what the host must record for it. A null caption leaves the
// choice to the alert method, and shownCaption then holds the default it must fall back on.
struct AlertCase {
    const char* name;
    Alert show;
    const char* caption;
    const char* shownCaption;
    std::uint32_t style;
};

// These wrappers give the four alert methods one signature so that one test body can run them all.
// The answer of AlertYesNo is dropped here; YesNoAnswers checks it.
const Alert error = [](FCUI& ui, const char* text, const char* caption) { ui.AlertError(text, caption); };
const Alert yesNo = [](FCUI& ui, const char* text, const char* caption) { ui.AlertYesNo(text, caption); };
const Alert neutral = [](FCUI& ui, const char* text, const char* caption) { ui.AlertNeutral(text, caption); };
const Alert info = [](FCUI& ui, const char* text, const char* caption) { ui.AlertInfo(text, caption); };

// Without a caption the kinds differ: the yes/no alert falls back on "Error" just as the error
// alert does, while the neutral one shows an empty caption.
const AlertCase alertCases[] = {
    {"ErrorWithCaption", error, "Velk Measure Spacing Error", "Velk Measure Spacing Error", 0x10},
    {"ErrorDefaultCaption", error, nullptr, "Error", 0x10},
    {"YesNoWithCaption", yesNo, "Question", "Question", 0x04},
    {"YesNoDefaultCaption", yesNo, nullptr, "Error", 0x04},
    {"NeutralWithCaption", neutral, "Note", "Note", 0x00},
    {"NeutralDefaultCaptionIsEmpty", neutral, nullptr, "", 0x00},
    {"InfoWithCaption", info, "About", "About", 0x40},
    {"InfoDefaultCaption", info, nullptr, "Information", 0x40},
};

class Alerts : public HostTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(Alerts, ShowOneMessageBoxWithItsCaptionAndStyle) {
    FCUI ui(nullptr);
    GetParam().show(ui, "Something happened.", GetParam().caption);
    // Asserted, not just expected, because the next line indexes the first alert.
    ASSERT_EQ(host.Alerts().size(), 1u);
    const fxhost::Alert& alert = host.Alerts()[0];
    EXPECT_EQ(alert.text, "Something happened.");
    EXPECT_EQ(alert.caption, GetParam().shownCaption);
    EXPECT_EQ(alert.style, GetParam().style);
    EXPECT_FALSE(alert.throughHost);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Alerts, ::testing::ValuesIn(alertCases), CaseName());

struct AnswerCase {
    const char* name;
    int boxAnswer;
    int result;
};

// Yes gives 0 and No gives 1. The other answers listed give 2, among them 0, with which a message
// box reports that it failed.
const AnswerCase answerCases[] = {
    {"Yes", IDYES, 0}, {"No", IDNO, 1}, {"Ok", IDOK, 2}, {"Cancel", 2, 2}, {"BoxFailed", 0, 2},
};

class YesNoAnswers : public HostTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(YesNoAnswers, MapTheMessageBoxAnswer) {
    host.AnswerMessageBoxesWith(GetParam().boxAnswer);
    FCUI ui(nullptr);
    EXPECT_EQ(ui.AlertYesNo("Go on?", "Question"), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Answers, YesNoAnswers, ::testing::ValuesIn(answerCases), CaseName());

using MenuCommands = HostTest;

TEST_F(MenuCommands, NoteSpacingRunsHostItem12106Once) {
    UseDocument(2);
    std::vector<std::int32_t> ran;
    // The callback holds ran by reference, so it may run only while this test body is active.
    host.afterMenuCommand = [&](fxhost::Host&, std::int32_t item) { ran.push_back(item); };
    FCUI ui(nullptr);

    EXPECT_TRUE(ui.MenuCommand(FCUI::MENUCMD_NOTESPACING));
    ASSERT_EQ(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls()[0].service, "FX_ExecuteMenuItem");
    EXPECT_EQ(host.Calls()[0].arguments, (std::vector<fxword>{12106, 0x0F000200}));
    // The recorded call shows what was asked of the host; ran shows that the item was carried out,
    // and once.
    EXPECT_EQ(ran, (std::vector<std::int32_t>{12106}));
}

TEST_F(MenuCommands, UnknownCommandAsksNothing) {
    FCUI ui(nullptr);
    // A value that MenuCommand does not map to a host item must be turned down before the host
    // service is called.
    EXPECT_FALSE(ui.MenuCommand(static_cast<FCUI::MENU_COMMANDS>(1)));
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(MenuCommands, HostWithoutMenuCommandsAnswersFalseAndShowsNothing) {
    UseDocument(2);
    host.Withhold("FX_ExecuteMenuItem");
    FCUI ui(nullptr);
    EXPECT_FALSE(ui.MenuCommand(FCUI::MENUCMD_NOTESPACING));
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(host.Alerts().empty());
}

TEST_F(MenuCommands, CommandTheHostDoesNotRunAnswersFalse) {
    UseDocument(2);
    // Here the service exists but returns 0, unlike the withheld one above, and MenuCommand must
    // pass that on as false.
    host.Implement("FX_ExecuteMenuItem", AsProc(&RefuseMenuItem));
    FCUI ui(nullptr);
    EXPECT_FALSE(ui.MenuCommand(FCUI::MENUCMD_NOTESPACING));
}

}  // namespace

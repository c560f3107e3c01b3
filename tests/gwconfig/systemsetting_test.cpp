// Guards the System Setting dialog's model: four or five tabs by the UPS
// type and the settings file's view switch (the UPS server's last), the saving order, a refusal
// that stops the chain after the pages before it have sent (as does a group
// the channel does not take), and Cancel after a link test.
#include "gwconfig/systemsettingmodel.h"

#include <gtest/gtest.h>

#include "groupfixture.h"

namespace {

using gwtest::Snapshot;
using gwtest::Text;

TEST(SystemSettingTabs, FourOrFiveByTheUpsTypeTheServerLast) {
    using T = SettingTab;
    const std::vector<T> common{T::kBase, T::kShutdown, T::kCrisis};
    EXPECT_EQ(SystemSettingTabs(1, false),
              (std::vector<T>{T::kBase, T::kShutdown, T::kCrisis, T::kNetwork}));
    std::vector<T> polarity = common;
    polarity.insert(polarity.end(), {T::kPolarity, T::kNetwork});
    EXPECT_EQ(SystemSettingTabs(1, true), polarity);
    std::vector<T> history = common;
    history.insert(history.end(), {T::kHistory, T::kNetwork});
    EXPECT_EQ(SystemSettingTabs(0, true), history);
    EXPECT_EQ(SystemSettingTabs(0, false), history);
    EXPECT_EQ(SettingTabLabel(T::kHistory), 32828u);
}

TEST(SystemSettingSave, PagesSaveInTabOrderAndARefusalStopsTheChain) {
    CSystemSettingModel model(0, true, BasePageFacts());
    model.Load(Snapshot("1025=1 1026=301 1050=0 1107=0 1043=30 1544=0 1547=5"));
    model.Shutdown().saveFiles = true;
    model.History().SetRecord(true);
    std::vector<COvfDataGroup> sent;
    auto send = [&](const COvfDataGroup& g) {
        sent.push_back(g);
        return true;
    };
    CSystemSettingModel::Outcome outcome = model.Save(send);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(
        Text(sent),
        "1050=1 267=1 | 1108=0 1113=0 1110=0 1111=0 1109=0 1112=0 1118=0 1104=0 1106=0 1105=0 "
        "1114=0 268=1 | 1544=1 1547=5 1553=7 270=1");

    // The crisis page refuses: shutdown has sent, history has not.
    sent.clear();
    model.Crisis().RowOf(CCrisisPageModel::RowKind::kAcFailure).on = true;
    model.Crisis().RowOf(CCrisisPageModel::RowKind::kAcFailure).delay = "x";
    outcome = model.Save(send);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.refusedBy, SettingTab::kCrisis);
    EXPECT_EQ(outcome.refusal, "Please enter an integer between 1 and 999.");
    EXPECT_EQ(Text(sent), "1050=1 267=1");
}

TEST(SystemSettingSave, AGroupTheChannelDoesNotTakeStopsTheChainAndIsNotCalledSaved) {
    CSystemSettingModel model(0, true, BasePageFacts());
    model.Load(Snapshot("1025=1 1026=301 1050=0 1107=0 1043=30 1544=0 1547=5"));
    model.Shutdown().saveFiles = true;
    model.History().SetRecord(true);
    std::vector<COvfDataGroup> sent;
    // The channel takes the shutdown page's group, then no more.
    CSystemSettingModel::Outcome outcome = model.Save([&](const COvfDataGroup& g) {
        sent.push_back(g);
        return sent.size() <= 1;
    });
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.refusedBy, SettingTab::kCrisis);
    EXPECT_EQ(outcome.refusal,
              "The settings of this page could not be handed to the service, so neither it nor "
              "the pages after it were saved. Check that the service runs, then press OK again.");
    EXPECT_EQ(Text(sent),
              "1050=1 267=1 | 1108=0 1113=0 1110=0 1111=0 1109=0 1112=0 1118=0 1104=0 1106=0 "
              "1105=0 1114=0 268=1")
        << "nothing is tried after the group refused";
}

TEST(SystemSettingSave, PolarityFollowsTheBasePagesLinkAndCancelUndoesATest) {
    CSystemSettingModel model(1, true, BasePageFacts());
    model.Load(Snapshot("1025=1 1026=301"));
    EXPECT_TRUE(model.HasTab(SettingTab::kPolarity));
    EXPECT_FALSE(model.HasTab(SettingTab::kHistory));
    EXPECT_TRUE(model.PolarityEnabled());
    model.Base().SetRemote(true);
    EXPECT_FALSE(model.PolarityEnabled());

    std::vector<COvfDataGroup> sent;
    auto send = [&](const COvfDataGroup& g) {
        sent.push_back(g);
        return true;
    };
    model.Cancel(send);
    EXPECT_TRUE(sent.empty());
    model.Base().TestStarted();
    model.Cancel(send);
    EXPECT_EQ(Text(sent), "257=1");
}

}  // namespace
